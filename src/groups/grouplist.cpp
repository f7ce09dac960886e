/*
 * Holds the groups as a linked list in GroupStore, each group owning a linked list of its members.
 * LoadGroups reads the file whole and rebuilds the lists through AddGroup and AddGroupMember;
 * GroupFileBytes walks them to produce the same format for SaveGroups. CurrentGroup ties the calls
 * together: a group is found or added first, and the member functions then work on it.
 */
#include "groups/grouplist.h"

#include <cstdint>

#include "platform/machine.h"
#include "util/files.h"
#include "util/text.h"

GroupStoreRecord GroupStore;

namespace {

void FreeMembers(Group* g) {
  GroupMember* m = g->Members;
  while (m) {
    GroupMember* next = m->Next;
    delete m;
    m = next;
  }
  g->Members = g->LastMember = nullptr;
}

// Reads the whole file; false when it cannot be opened or read.  A file
// that is not there gives true and no bytes (missing).
bool ReadWhole(const std::string& file, std::string& bytes, bool& missing) {
  Machine& m = M();
  bytes.clear();
  missing = false;
  int h;
  int rc = m.FileOpen(file, OpenMode::Read, h);
  if (rc != DosOk) {
    // Only these two codes mean that no file is there; other failures to open give false.
    missing = rc == DosFileNotFound || rc == DosPathNotFound;
    return missing;
  }
  bool ok = true;
  char buffer[8192];
  for (;;) {
    long n = m.FileRead(h, buffer, sizeof buffer);
    // The bytes read before the failure are kept, and LoadGroups still parses them.
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, size_t(n));
  }
  m.FileClose(h);
  return ok;
}

// Loads the groups of the bytes into the store, up to where they stop
// being complete.
void ParseGroups(const std::string& b) {
  const size_t size = b.size();
  size_t pos = 0;
  while (pos < size) {
    // Bytes 3 "ABC" 1 2 "xy" 0 are read as group ABC at 0, a marker at 4, member xy at 5 and the
    // end mark at 8. The cast keeps lengths above 127 from turning negative.
    size_t n = uint8_t(b[pos]);
    if (pos + 1 + n > size) return;
    // Added before its members are read, because AddGroupMember appends to the group made last.
    AddGroup(b.substr(pos + 1, n));
    pos += 1 + n;
    for (;;) {
      if (pos >= size) return;
      uint8_t marker = uint8_t(b[pos++]);
      if (marker == 0) break;
      if (pos >= size) return;
      size_t len = uint8_t(b[pos]);
      if (pos + 1 + len > size) return;
      AddGroupMember(b.substr(pos + 1, len));
      pos += 1 + len;
    }
  }
}

}  // namespace

bool LoadGroups(const std::string& file) {
  if (file.empty()) return true;
  std::string bytes;
  bool missing;
  bool ok = ReadWhole(file, bytes, missing);
  ParseGroups(bytes);
  return ok;
}

std::string GroupFileBytes() {
  std::string out;
  for (const Group* g = GroupStore.First; g; g = g->Next) {
    // The length is stored in one byte, so name and length are cut together at 255.
    const std::string name = g->Name.substr(0, 255);
    out += char(uint8_t(name.size()));
    out += name;
    for (const GroupMember* m = g->Members; m; m = m->Next) {
      const std::string id = m->UserId.substr(0, 255);
      out += char(1);
      out += char(uint8_t(id.size()));
      out += id;
    }
    out += char(0);
  }
  return out;
}

bool SaveGroups(const std::string& file) {
  const std::string bytes = GroupFileBytes();
  return ReplaceFileContents(file, reinterpret_cast<const uint8_t*>(bytes.data()),
                             long(bytes.size()));
}

void FreeGroups() {
  Group* g = GroupStore.First;
  while (g) {
    Group* next = g->Next;
    FreeMembers(g);
    delete g;
    g = next;
  }
  // Clears First, Last and CurrentGroup, which would otherwise point to freed groups.
  GroupStore = GroupStoreRecord();
}

// Does not look for a group of the same name. FindGroup would only reach the first of two, so
// callers check beforehand.
void AddGroup(const std::string& name) {
  Group* g = new Group;
  g->Name = name.substr(0, 255);
  if (GroupStore.Last)
    GroupStore.Last->Next = g;
  else
    GroupStore.First = g;
  GroupStore.Last = g;
  GroupStore.CurrentGroup = g;
}

void AddGroupMember(const std::string& userId) {
  Group* g = GroupStore.CurrentGroup;
  if (!g) return;
  GroupMember* m = new GroupMember;
  m->UserId = userId.substr(0, 255);
  if (g->LastMember)
    g->LastMember->Next = m;
  else
    g->Members = m;
  g->LastMember = m;
}

bool FindGroup(const std::string& name) {
  const std::string wanted = UpperStr(name);
  for (Group* g = GroupStore.First; g; g = g->Next)
    if (UpperStr(g->Name) == wanted) {
      GroupStore.CurrentGroup = g;
      return true;
    }
  // Without this the member functions would go on working on the group found earlier.
  GroupStore.CurrentGroup = nullptr;
  return false;
}

void DeleteGroup() {
  Group* doomed = GroupStore.CurrentGroup;
  if (!doomed) return;
  Group* before = nullptr;
  // The links run forward only, so the group before is found by walking from the start. Deleting B
  // from A, B, C links A to C and makes A current.
  for (Group* g = GroupStore.First; g && g != doomed; g = g->Next) before = g;
  if (before)
    before->Next = doomed->Next;
  else
    GroupStore.First = doomed->Next;
  if (GroupStore.Last == doomed) GroupStore.Last = before;
  FreeMembers(doomed);
  delete doomed;
  GroupStore.CurrentGroup = before ? before : GroupStore.First;
}

bool EraseGroupMember(const std::string& userId) {
  Group* g = GroupStore.CurrentGroup;
  if (!g) return false;
  const std::string wanted = UpperStr(userId);
  GroupMember* before = nullptr;
  for (GroupMember* m = g->Members; m; before = m, m = m->Next) {
    // continue still runs the loop's step, so before follows one member behind.
    if (UpperStr(m->UserId) != wanted) continue;
    if (before)
      before->Next = m->Next;
    else
      g->Members = m->Next;
    // Erasing the last member moves the end back, or the next AddGroupMember would write through a
    // freed one.
    if (g->LastMember == m) g->LastMember = before;
    delete m;
    return true;
  }
  return false;
}

int GroupCount() {
  int n = 0;
  for (const Group* g = GroupStore.First; g; g = g->Next) ++n;
  return n;
}

int MemberCount() {
  int n = 0;
  if (GroupStore.CurrentGroup)
    for (const GroupMember* m = GroupStore.CurrentGroup->Members; m; m = m->Next) ++n;
  return n;
}

void ResetGroups() { FreeGroups(); }
