// The group list file read from and written to bytes, and the store's
// operations.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "groups/grouplist.h"
#include "recording_machine.h"

namespace {

// Friends with Alice and Bob, then a group without members.
const std::string FriendsFile = std::string("\x07" "Friends" "\x01\x05" "Alice" "\x01\x03" "Bob") +
                                '\0' + "\x05" "Empty" + '\0';

// The store as "Name:member,member|Name:" in order.
std::string StoreText() {
  std::string out;
  for (const Group* g = GroupStore.First; g; g = g->Next) {
    if (!out.empty()) out += "|";
    out += g->Name + ":";
    for (const GroupMember* m = g->Members; m; m = m->Next)
      out += (m == g->Members ? "" : ",") + m->UserId;
  }
  return out;
}

std::string Current() { return GroupStore.CurrentGroup ? GroupStore.CurrentGroup->Name : "-"; }

class GroupFileTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    InstallMachine(&Rec);
    File = Path("GRPLIST.CFG");
  }
  // Loads bytes through the file; the store as text.
  std::string Load(const std::string& bytes) {
    FreeGroups();
    WriteFile(File, bytes);
    EXPECT_TRUE(LoadGroups(File));
    return StoreText();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(Dir)) out.push_back(e.path().filename());
    return out;
  }

  RecordingMachine Rec;
  std::string File;
};

TEST_F(GroupFileTest, FilesRoundTripByteForByte) {
  EXPECT_EQ(Load(FriendsFile), "Friends:Alice,Bob|Empty:");
  EXPECT_EQ(GroupCount(), 2);
  ASSERT_TRUE(SaveGroups(File));
  EXPECT_EQ(ReadFile(File), FriendsFile);

  // Marker bytes other than 1 are members all the same; saving writes 1.
  std::string marked = FriendsFile;
  marked[8] = '\x02';
  marked[15] = '\xFF';
  EXPECT_EQ(Load(marked), "Friends:Alice,Bob|Empty:");
  ASSERT_TRUE(SaveGroups(File));
  EXPECT_EQ(ReadFile(File), FriendsFile);

  // Zero bytes hold no groups, and no groups give zero bytes; names and
  // user ids of 0 and 255 bytes are kept.
  EXPECT_EQ(Load(""), "");
  ASSERT_TRUE(SaveGroups(File));
  EXPECT_EQ(ReadFile(File), "");
  const std::string longId(255, 'x');
  const std::string edges = std::string(1, '\0') + "\x01" + '\0' + '\0' + "\x01" "A" "\x01\xFF" +
                            longId + '\0';
  EXPECT_EQ(Load(edges), ":|A:" + longId);
  ASSERT_TRUE(SaveGroups(File));
  EXPECT_EQ(ReadFile(File), edges);
  struct stat st;
  ASSERT_EQ(stat(File.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(GroupFileTest, ATruncatedFileLoadsWhatIsComplete) {
  // Byte offsets of FriendsFile: name 0-7, Alice 8-14, Bob 15-19, end 20,
  // Empty 21-26, end 27.
  struct Range {
    size_t From, To;  // lengths of the cut file, both included
    std::string Store;
  };
  const Range ranges[] = {
      {0, 7, ""},
      {8, 14, "Friends:"},
      {15, 19, "Friends:Alice"},
      {20, 26, "Friends:Alice,Bob"},
      {27, 27, "Friends:Alice,Bob|Empty:"},
  };
  for (const Range& r : ranges)
    for (size_t n = r.From; n <= r.To; ++n)
      EXPECT_EQ(Load(FriendsFile.substr(0, n)), r.Store) << "cut at " << n;
}

TEST_F(GroupFileTest, MissingAndUnreadableFiles) {
  FreeGroups();
  EXPECT_TRUE(LoadGroups(Path("nosuch")));
  EXPECT_TRUE(LoadGroups(""));
  EXPECT_EQ(GroupCount(), 0);
  // Something that is there but cannot be read is not an empty file.
  std::filesystem::create_directory(Path("dir"));
  EXPECT_FALSE(LoadGroups(Path("dir")));
}

TEST_F(GroupFileTest, AFailedSaveLeavesTheOldFileWholeAndNothingBeside) {
  WriteFile(File, FriendsFile);
  ASSERT_EQ(Load(FriendsFile), "Friends:Alice,Bob|Empty:");
  AddGroup("New");

  Rec.WritesAllowed = 5;  // the disk fills up halfway
  EXPECT_FALSE(SaveGroups(File));
  Rec.WritesAllowed = -1;
  EXPECT_EQ(ReadFile(File), FriendsFile);
  EXPECT_EQ(Names(), std::vector<std::string>{"GRPLIST.CFG"});

  // A link, a directory or a missing directory at the name: refused, and
  // nothing behind the link is touched.
  WriteFile(Path("elsewhere"), "keep");
  ASSERT_EQ(unlink(File.c_str()), 0);
  ASSERT_EQ(symlink("elsewhere", File.c_str()), 0);
  EXPECT_FALSE(SaveGroups(File));
  EXPECT_EQ(ReadFile(Path("elsewhere")), "keep");
  std::filesystem::create_directory(Path("dir"));
  EXPECT_FALSE(SaveGroups(Path("dir")));
  EXPECT_FALSE(SaveGroups(Path("nosuch/GRPLIST.CFG")));
  EXPECT_FALSE(SaveGroups(""));

  // The save that works replaces the file in one rename.
  ASSERT_EQ(unlink(File.c_str()), 0);
  WriteFile(File, FriendsFile);
  Rec.Events.clear();
  ASSERT_TRUE(SaveGroups(File));
  EXPECT_EQ(ReadFile(File), FriendsFile + "\x03" "New" + '\0');
  // Forced onto the disk before it takes the old file's place.
  ASSERT_GE(Rec.Events.size(), 2u);
  const std::string& last = Rec.Events.back();
  EXPECT_EQ(last.substr(0, 17), "replace .orvenix-") << last;
  EXPECT_EQ(last.substr(last.size() - 12), " GRPLIST.CFG") << last;
  EXPECT_EQ(Rec.Events[Rec.Events.size() - 2], "sync");
}

class GroupStoreTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    Build();
  }
  // Friends (Alice, Jane Doe, alice), Work and Club, in a fresh store.
  static void Build() {
    FreeGroups();
    for (const char* name : {"Friends", "Work", "Club"}) AddGroup(name);
    FindGroup("friends");
    AddGroupMember("Alice");
    AddGroupMember("Jane Doe");
    AddGroupMember("alice");
  }
};

TEST_F(GroupStoreTest, FindGroupComparesWholeNamesIgnoringCase) {
  struct Case {
    std::string Name;
    bool Found;
    std::string Current;
  };
  const Case cases[] = {
      {"friends", true, "Friends"}, {"FRIENDS", true, "Friends"}, {"Friend", false, "-"},
      {"Friends ", false, "-"},     {"club", true, "Club"},       {"", false, "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindGroup(c.Name), c.Found) << c.Name;
    EXPECT_EQ(Current(), c.Current) << c.Name;
  }
  EXPECT_EQ(MemberCount(), 0);  // none current
  AddGroupMember("nobody");      // nowhere to go
  EXPECT_EQ(StoreText(), "Friends:Alice,Jane Doe,alice|Work:|Club:");
}

TEST_F(GroupStoreTest, DeleteGroupLeavesTheOneBeforeCurrent) {
  struct Case {
    std::string Deleted;
    std::string Store, Current;
  };
  const Case cases[] = {
      {"Friends", "Work:|Club:", "Work"},
      {"Work", "Friends:Alice,Jane Doe,alice|Club:", "Friends"},
      {"Club", "Friends:Alice,Jane Doe,alice|Work:", "Work"},
  };
  for (const Case& c : cases) {
    Build();
    ASSERT_TRUE(FindGroup(c.Deleted));
    DeleteGroup();
    EXPECT_EQ(StoreText(), c.Store) << c.Deleted;
    EXPECT_EQ(Current(), c.Current) << c.Deleted;
    AddGroup("Later");  // appended after the last one left
    EXPECT_EQ(StoreText(), c.Store + "|Later:") << c.Deleted;
  }
  // The last group of all, then nothing current.
  FreeGroups();
  AddGroup("Only");
  DeleteGroup();
  EXPECT_EQ(GroupCount(), 0);
  EXPECT_EQ(Current(), "-");
  DeleteGroup();
  AddGroup("Again");
  EXPECT_EQ(StoreText(), "Again:");
}

TEST_F(GroupStoreTest, EraseGroupMemberRemovesTheFirstEqualOne) {
  EXPECT_TRUE(EraseGroupMember("ALICE"));
  EXPECT_EQ(StoreText(), "Friends:Jane Doe,alice|Work:|Club:");
  EXPECT_FALSE(EraseGroupMember("Jane"));  // a part is not the user id
  EXPECT_TRUE(EraseGroupMember("alice"));  // the last one
  AddGroupMember("Bob");                   // appended after what is left
  EXPECT_EQ(StoreText(), "Friends:Jane Doe,Bob|Work:|Club:");
  EXPECT_EQ(MemberCount(), 2);
  ASSERT_TRUE(FindGroup("work"));
  EXPECT_FALSE(EraseGroupMember("Bob"));  // a group without members
  FindGroup("nosuch");
  EXPECT_FALSE(EraseGroupMember("Bob"));
  EXPECT_EQ(StoreText(), "Friends:Jane Doe,Bob|Work:|Club:");
}

}  // namespace
