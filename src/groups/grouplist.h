// Recipient groups: the group list file and the store it is loaded into.
//
// The file is the groups one after another, no header, no padding; each
// group is a length byte and its name, then for every member a marker byte
// (1 on writing, any non-zero value on reading), a length byte and the user
// id, then a 0 byte.  A file of zero bytes holds no groups.
//
// Loading stops where the file ends in the middle of a group or member:
// what was read completely stands.  Saving writes a new file beside the old
// one and renames it into place, so the file is never lost or half-written.
#pragma once

#include <string>

struct GroupMember {
  std::string UserId;  // as the key prompt accepted it
  GroupMember* Next = nullptr;
};

struct Group {
  std::string Name;  // as it was typed
  GroupMember* Members = nullptr;
  GroupMember* LastMember = nullptr;
  Group* Next = nullptr;
};

// The groups in file order.  CurrentGroup is the group the last FindGroup
// found, AddGroup made or DeleteGroup left current; the member operations
// work on it.
struct GroupStoreRecord {
  Group* First = nullptr;
  Group* Last = nullptr;
  Group* CurrentGroup = nullptr;
};

extern GroupStoreRecord GroupStore;

// Reads the file into the store (after what it holds).  True when the file
// was read to its end, or is not there at all (an empty store); false when
// a file that is there could not be opened or read, the store then holding
// what was read before the failure.
bool LoadGroups(const std::string& file);
// Writes the whole store to the file: a new file (mode 0600) in the same
// directory, forced onto the disk, then renamed over the old one.  False,
// with the old file as it was, when any step fails or a link, a directory,
// anything but a file or a read-only file stands at the name.
bool SaveGroups(const std::string& file);
// The bytes SaveGroups writes.
std::string GroupFileBytes();
// Releases every group and member; the store is empty.
void FreeGroups();

// Appends a group without members; it becomes CurrentGroup.
void AddGroup(const std::string& name);
// Appends a member to CurrentGroup (nothing without one).
void AddGroupMember(const std::string& userId);
// True when a group has this name ignoring letter case (the whole name);
// CurrentGroup becomes that group, or none.
bool FindGroup(const std::string& name);
// Removes CurrentGroup with its members; the group before it becomes
// current, or the first group when it was the first.
void DeleteGroup();
// Removes the first member of CurrentGroup whose user id equals userId
// ignoring letter case; false when there is none.
bool EraseGroupMember(const std::string& userId);
int GroupCount();
// Members of CurrentGroup; 0 without one.
int MemberCount();

void ResetGroups();
