// The utility menu, reached from the main menu on REPLY.ASC (worked on as
// REPLY.TMP), with the scripted machine playing PGP.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../control/screen_fixture.h"

namespace {

const char Armour[] = "-----BEGIN PGP MESSAGE-----\nhQEMA\n-----END PGP MESSAGE-----\n";

class UtilityTest : public ScreenTest {
 protected:
  // The utility menu's item n (from the main menu or within the utility menu).
  void Item(int n) {
    Settle();
    Rec.QueueExtKey(ScanHome);
    for (int i = 1; i < n; ++i) Rec.QueueExtKey(ScanDown);
    Rec.QueueKey(13);
  }
  // Into the utility menu, item n, and nothing else.
  void Open() {
    Start();
    Choose(15);
  }
  // Out of the utility menu and quit, saving.
  void Leave() {
    Settle();
    Rec.QueueKey(27);
    Quit();
  }
  // A path typed into a prompt that may hold an old value.
  void Retype(const std::string& text) {
    Settle();
    Rec.QueueKey(25);
    Type(text);
  }
  std::string Tmp() const { return Path("REPLY.TMP"); }
};

TEST_F(UtilityTest, DestroyWipesBothNamesAfterTheQuestionAndTheQuitHandsNothingBack) {
  Config.SetAlwaysCheckSpelling(true);
  std::string question;
  Open();
  Item(1);
  Grab(question, 11);
  Rec.QueueKey(27);  // Esc: No
  Rec.QueueCall([&] {
    EXPECT_EQ(Message(), Original);
    WriteFile(Asc(), "an old result\r\n");
  });
  Item(1);
  Settle();
  Rec.QueueKey('Y');
  Settle();
  Rec.QueueCall([&] { EXPECT_FALSE(Exists(Tmp()) || Exists(Asc())); });
  Leave();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(Has(question, "Do you wish to wipe your message? Yes")) << question;
  EXPECT_FALSE(Exists(Tmp()));
  EXPECT_FALSE(Exists(Asc()));
  EXPECT_TRUE(Calls.empty()) << "the spelling checker ran on the destroyed message";
}

TEST_F(UtilityTest, TheSameOrTheGivenNameAsksNothing) {
  std::string afterSame, afterGiven;
  Open();
  Item(2);
  Type("");  // the prompt holds the working name
  Grab(afterSame, 11);
  Item(2);
  Retype("REPLY.ASC");  // the given name, made absolute
  Grab(afterGiven, 11);
  Leave();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_FALSE(Has(afterSame, "Append")) << afterSame;
  EXPECT_FALSE(Has(afterGiven, "Append")) << afterGiven;
  EXPECT_EQ(::Run.MessageFile, Tmp());
  EXPECT_EQ(ReadFile(Asc()), Original);
}

TEST_F(UtilityTest, ANewNameIsWorkedOnUnderItsWorkingNameAndHandedBackWithNothingLost) {
  // NEW.ASC does not exist: answered No, NEW.TMP is made empty.  OTHER.ASC
  // exists (LF line ends): answered Yes, the old message follows its text.
  WriteFile(Path("OTHER.ASC"), "Kept\n");
  std::string question;
  Open();
  Item(2);
  Retype("NEW.ASC");
  Grab(question, 11);
  Rec.QueueKey(13);  // No, the default
  Settle();
  Rec.QueueCall([&] {
    EXPECT_EQ(::Run.MessageFile, Path("NEW.TMP"));
    EXPECT_EQ(::Run.GivenMessageFile, Path("NEW.ASC"));
    EXPECT_EQ(::Run.MessageName, "NEW");
    EXPECT_EQ(::Run.MessageExt, ".TMP");
    EXPECT_EQ(ReadFile(Path("NEW.TMP")), "");
    EXPECT_EQ(ReadFile(Tmp()), Original);
  });
  Item(2);
  Retype(Path("OTHER.ASC"));
  Settle();
  Rec.QueueKey('Y');
  Leave();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(Has(question, "Append old message to new file? No")) << question;
  // The file handed back is the last one switched to.
  EXPECT_EQ(ReadFile(Path("OTHER.ASC")), "Kept\n");
  EXPECT_FALSE(Exists(Path("OTHER.TMP")));
  // The earlier ones stay under their working names.
  EXPECT_EQ(ReadFile(Path("NEW.TMP")), "");
  EXPECT_FALSE(Exists(Path("NEW.ASC")));
  EXPECT_EQ(ReadFile(Tmp()), Original);
  EXPECT_FALSE(Exists(Asc()));
}

TEST_F(UtilityTest, AppendingTheOldMessageKeepsBothInTheNewFilesStyle) {
  WriteFile(Path("OTHER.ASC"), "Kept\n");
  Open();
  Item(2);
  Retype("OTHER.ASC");
  Settle();
  Rec.QueueKey('Y');
  Leave();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_EQ(ReadFile(Path("OTHER.ASC")), "Kept\nDear Jo,\nthe plan stands.\n");
  EXPECT_EQ(ReadFile(Tmp()), Original);
}

TEST_F(UtilityTest, ANameTheRunCannotUseLeavesItOnTheOldMessage) {
  std::filesystem::create_directories(Path("adir"));
  WriteFile(Path("BOTH.ASC"), "given\r\n");
  WriteFile(Path("BOTH.TMP"), "working\r\n");
  symlink(Path("OTHER.TXT").c_str(), Path("LINK.TXT").c_str());
  // Read-only files cannot take the old message.
  for (const char* name : {"RO.TXT", "RO.ASC"}) {
    WriteFile(Path(name), "read only\r\n");
    chmod(Path(name).c_str(), 0400);
  }
  const char NoQuestion = 0;
  const struct {
    std::string Typed;
    char Answer;
    std::string Box;
  } cases[] = {
      {"adir", NoQuestion, "Can not use: " + Path("adir")},
      {"BOTH.ASC", NoQuestion, "Can not use: " + Path("BOTH.ASC")},
      {"LINK.TXT", NoQuestion, "Can not use: " + Path("LINK.TXT")},
      {"nodir/X.TXT", 'N', "Unable to create: " + Path("nodir/X.TXT")},
      {"RO.TXT", 'Y', "Unable to copy file, file name not changed!"},
      {"RO.ASC", 'Y', "Unable to copy file, file name not changed!"},
  };
  std::vector<std::string> boxes;
  Open();
  for (const auto& c : cases) {
    Item(2);
    Retype(c.Typed);
    if (c.Answer != NoQuestion) {
      Settle();
      Rec.QueueKey(uint8_t(c.Answer));
    }
    Settle();
    Rec.QueueCall([&] {
      std::string rows;
      for (int y = 9; y <= 13; ++y) rows += Rec.RowText(y) + "\n";
      boxes.push_back(rows);
    });
    AnyKey();
  }
  Leave();
  EXPECT_EQ(RunScreen(), 0);
  ASSERT_EQ(boxes.size(), std::size(cases));
  for (size_t i = 0; i < boxes.size(); ++i)
    EXPECT_TRUE(Has(boxes[i], cases[i].Box.substr(0, 60))) << boxes[i];
  EXPECT_EQ(ReadFile(Path("BOTH.ASC")), "given\r\n");
  EXPECT_EQ(ReadFile(Path("BOTH.TMP")), "working\r\n");
  EXPECT_FALSE(Exists(Path("nodir")));
  EXPECT_EQ(ReadFile(Path("RO.TXT")), "read only\r\n");
  EXPECT_EQ(ReadFile(Path("RO.ASC")), "read only\r\n");
  EXPECT_FALSE(Exists(Path("RO.TMP")));
  EXPECT_EQ(ReadFile(Asc()), Original);
}

TEST_F(UtilityTest, ArmouringAFileAppendsItsArmourOnALineOfItsOwnAndWipesIt) {
  WriteFile(Path("KEY.TXT"), "key data\r\n");
  std::vector<std::string> boxes;
  auto box = [&](int y) {
    Settle();
    Rec.QueueCall([&, y] { boxes.push_back(Rec.RowText(y)); });
    AnyKey();
  };
  PlayPgp = [&](const ProgramCall& c) {
    if (ArgsOf(c) == std::vector<std::string>{"-a", Path("KEY.TXT")}) WriteFile(Path("KEY.ASC"), Armour);
    return 0;
  };
  Open();
  Rec.QueueCall([&] { WriteFile(Tmp(), "Dear Jo"); });  // no line end at its end
  Item(3);
  Type("KEY.ASC");
  box(12);
  Item(3);
  Retype("nosuch.txt");
  box(12);
  Item(3);
  Retype("KEY.TXT");
  Settle();
  Rec.QueueCall([&] {
    EXPECT_EQ(Message(), std::string("Dear Jo\r\n-----BEGIN PGP MESSAGE-----\r\nhQEMA\r\n") +
                             "-----END PGP MESSAGE-----\r\n");
    EXPECT_FALSE(Exists(Path("KEY.ASC")));
    // An armoured file that was there before and that PGP leaves alone is
    // not this run's result.
    WriteFile(Path("KEY.ASC"), "mine\r\n");
    PlayPgp = [](const ProgramCall&) { return 0; };
  });
  Item(3);
  Type("");  // the name is kept while the menu is open
  box(12);
  Leave();
  EXPECT_EQ(RunScreen(), 0);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(Has(boxes[0], "File can not have the extension .ASC")) << boxes[0];
  EXPECT_TRUE(Has(boxes[1], "The file " + Path("nosuch.txt") + " does not exist!")) << boxes[1];
  EXPECT_TRUE(Has(boxes[2], "Error! The file was not armoured!")) << boxes[2];
  EXPECT_EQ(PgpCalls().size(), 2u);
  EXPECT_EQ(ReadFile(Path("KEY.ASC")), "mine\r\n");
  EXPECT_EQ(ReadFile(Path("KEY.TXT")), "key data\r\n");
  EXPECT_EQ(ReadFile(Asc()), std::string("Dear Jo\r\n-----BEGIN PGP MESSAGE-----\r\nhQEMA\r\n") +
                                 "-----END PGP MESSAGE-----\r\n");
}

TEST_F(UtilityTest, ArmouringTheMessageReplacesItOnlyWithANewResult) {
  Config.SetAlwaysCheckSpelling(true);
  std::string box;
  PlayPgp = [&](const ProgramCall& c) {
    if (ArgsOf(c) == std::vector<std::string>{"-at", Tmp()}) WriteFile(Asc(), Armour);
    return 0;
  };
  Open();
  Rec.QueueCall([&] { ::Run.MessageDecrypted = true; });
  Item(4);
  Settle();
  Rec.QueueCall([&] {
    EXPECT_EQ(Message(), Armour);
    EXPECT_FALSE(Exists(Asc()));
    // Plain text armoured is still plain text.
    EXPECT_TRUE(::Run.MessageDecrypted);
    ::Run.MessageDecrypted = false;
    WriteFile(Tmp(), Original);
    WriteFile(Asc(), "an old result\r\n");
    PlayPgp = [](const ProgramCall&) { return 0; };
  });
  Item(4);
  Grab(box, 12);
  AnyKey();
  Settle();
  Rec.QueueCall([&] {
    EXPECT_EQ(Message(), Original);
    EXPECT_EQ(ReadFile(Asc()), "an old result\r\n");
  });
  Leave();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(Has(box, "Error! The file was not armoured!")) << box;
  std::vector<std::string> order;
  for (auto& c : Calls) order.push_back(c.Path.substr(c.Path.rfind('/') + 1));
  EXPECT_EQ(order, (std::vector<std::string>{"speller", "pgp", "pgp"}));
  EXPECT_EQ(ReadFile(Asc()), Original);
}

TEST_F(UtilityTest, TheInformationBoxesOpenFromTheMenu) {
  std::string debug, about;
  Open();
  Item(5);
  Grab(debug, 4);
  AnyKey();
  Item(8);
  Grab(about, 8);
  AnyKey();
  Leave();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(Has(debug, "Detailed debug information")) << debug;
  EXPECT_TRUE(Has(about, "Orvenix: PGP made easy")) << about;
}

}  // namespace
