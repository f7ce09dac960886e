// The tagline selector on the scripted machine: its list, keys, searches,
// random picks, other files, the hand-written tagline and the bytes it
// appends.  The window stands at column 3, row 3: list rows 4 to 18, text
// from column 5, help rows 20 to 22.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "taglines/selector.h"
#include "taglines_fixture.h"

namespace {

// Scan codes as the PC keyboard numbers them: F1 is 0x3B and F2 to F10 follow one by one, so F5 is
// 0x3F.
enum : uint8_t { F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F8 = 0x42, F9 = 0x43, F10 = 0x44 };

// A test queues its keys and screen grabs first, and Select then runs the selector through them.
// The grabbed strings are filled during that run, so they are checked after it and must stay in
// scope until then.
class SelectorTest : public TaglinesTest {
 protected:
  void Tags(const std::string& bytes) { WriteFile(Path("DEFAULT.TAG"), bytes); }
  void Select(bool interactive = false) {
    SelectTagline(Message(), interactive);
    // Fails when the selector closes before it has used the whole script, even if the message came
    // out right.
    EXPECT_TRUE(Mach2.ScriptDone()) << Mach2.ScriptLeft() << " steps left";
  }
};

// The letter that opens the box is also the first one of the search text. The search ignores case
// and matches inside a line, so W finds "Beta wave" by its second word, and "Why" after it.
TEST_F(SelectorTest, ALetterOpensTheSearchAndF5FindsTheNextMatch) {
  Tags("Alpha\r\nBeta wave\r\nGamma\r\nWhy\r\nZeta\r\n");
  std::string box;
  Key('w');
  Grab(box, 12);
  Key(13);  // to "Beta wave"
  Ext(F5);  // to "Why"
  Ext(F5);  // nothing below: stays, beeps
  Key(13);
  Select();
  EXPECT_TRUE(Has(box, "Search for: W ")) << box;
  EXPECT_EQ(Mach2.Beeps, 1);
  EXPECT_EQ(Reply(), "Hi\r\n\r\n... Why");
  EXPECT_TRUE(::Run.TaglineOnMessage);
}

TEST_F(SelectorTest, ANewSearchLooksAtTheFirstEntryAndAMissLeavesTheCursor) {
  Tags("Why not\r\nfoo\r\nbar\r\n");
  // With the cursor on the last entry, a search that went only downwards could not reach "Why
  // not"; finding it shows that a new text starts from the top.
  Ext(ScanEnd);
  Ext(F4);
  Type("zzz");  // no match: the cursor stays on "bar"
  Ext(F4);
  Settle();
  Mach2.QueueKey(25);  // Ctrl-Y clears the text offered
  Type("WHY");         // a new text: from the first entry on, which matches
  Key(13);
  Select();
  // The one beep belongs to the miss on "zzz"; the search that succeeds adds none.
  EXPECT_EQ(Mach2.Beeps, 1);
  EXPECT_EQ(Reply(), "Hi\r\n\r\n... Why not");

  WriteFile(Message(), "Hi\r\n");
  ::Run.TaglineOnMessage = false;
  // The same miss again, but followed by Enter: picking "bar" proves that the cursor did not move.
  Ext(ScanEnd);
  Ext(F4);
  Type("zzz");
  Key(13);
  Select();
  EXPECT_EQ(Reply(), "Hi\r\n\r\n... bar");
}

TEST_F(SelectorTest, TheTaglineAlwaysStartsALineAndEndsTheMessage) {
  struct Case {
    std::string Message, Tagline, Expected;
  };
  // In these cases one line end goes before the "... " of the tagline. After "Hi\r\n" it shows as
  // a blank line, after "Bob" it merely ends that line, and an empty message begins with it. It is
  // a bare LF when the message uses LF. A 0x1A at the end is dropped first. A tagline that already
  // begins with "... " is taken literally, so its @P stays, while in the others @@ gives one @.
  const Case cases[] = {
      {"Hi\r\n", "Why", "Hi\r\n\r\n... Why"},
      {"Hi\r\n", "... Why", "Hi\r\n\r\n... Why"},
      {"Hi\r\n", "Made by @P @V, @@ @D", "Hi\r\n\r\n... Made by Orvenix 1.22a, @ 1995-03-07"},
      {"Hi\r\n", "... @P stays", "Hi\r\n\r\n... @P stays"},
      {"Hi\r\n-- \r\nBob", "Why", "Hi\r\n-- \r\nBob\r\n... Why"},
      {"Hi\n", "Why", "Hi\n\n... Why"},
      {"Hi\r\n\x1A", "Why", "Hi\r\n\r\n... Why"},
      {"", "Why", "\r\n... Why"},
  };
  for (const Case& c : cases) {
    // Message and flag are set back in each round: with the flag still set from the last pick,
    // this call, which is no request, would add nothing.
    WriteFile(Message(), c.Message);
    Tags(c.Tagline + "\r\n");
    ::Run.TaglineOnMessage = false;
    Key(13);
    Select();
    EXPECT_EQ(Reply(), c.Expected) << c.Tagline;
  }
  // A message that is not there is made.
  std::filesystem::remove(Message());
  ::Run.TaglineOnMessage = false;
  Key(13);
  Select();
  EXPECT_EQ(Reply(), "\r\n... Why");
}

TEST_F(SelectorTest, WithATaglineOnTheMessageOnlyARequestAsksFirst) {
  Tags("Why\r\n");
  ::Run.TaglineOnMessage = true;
  // Not a request, and the flag is set: the selector returns without a question, so no step is
  // queued for it.
  Select(false);
  std::string question;
  Grab(question, 11);
  Key(13);  // No
  Select(true);
  EXPECT_TRUE(Has(question, "Warning! There is a tagline on the message, add again? No"))
      << question;
  EXPECT_EQ(Reply(), "Hi\r\n");
  // Y answers the question without Enter; the Enter after it picks the entry under the cursor.
  Key('Y');
  Key(13);
  Select(true);
  EXPECT_EQ(Reply(), "Hi\r\n\r\n... Why");
}

TEST_F(SelectorTest, TheListShowsEachKindAndScrolls) {
  std::string file = "[COMMENT]A comment\r\n[ALTLIST]" + Path("OTHER.TAG") +
                     " Other taglines  \r\n[ALTLIST]" + Path("BARE.TAG") + "\r\n" +
                     std::string(100, 'x') + "\r\n";
  // Four entries come before these, so "Tagline N" is entry N of 40. The list has 15 rows, hence
  // End shows entries 26 to 40 on rows 4 to 18.
  for (int i = 5; i <= 40; ++i) file += "Tagline " + std::to_string(i) + "\r\n";
  Tags(file);
  std::string rows[5], help[3], afterEnd[2], afterPgUp;
  uint8_t comment = 0, link = 0, bar = 0, plain = 0;
  for (int i = 0; i < 5; ++i) Grab(rows[i], 4 + i);
  for (int i = 0; i < 3; ++i) Grab(help[i], 20 + i);
  GrabAttr(bar, 5, 4);
  GrabAttr(link, 5, 5);
  GrabAttr(plain, 5, 7);
  // The bar covers the comment's own colour while the cursor stands on row 4, so that colour can
  // be read only after moving down.
  Ext(ScanDown);
  GrabAttr(comment, 5, 4);
  Ext(ScanEnd);
  Grab(afterEnd[0], 4);
  Grab(afterEnd[1], 18);
  Ext(ScanPgUp);  // 14 up: entry 26, on row 1
  Grab(afterPgUp, 4);
  Key(13);
  Select();
  // Index 3 of a grabbed row is column 4, the blank between the frame and the text at column 5.
  EXPECT_EQ(rows[0].substr(3, 13), " A comment   ");
  // A link shows the title that follows its path; the next one has no title and shows the path
  // itself.
  EXPECT_EQ(rows[1].substr(3, 17), " Other taglines  ");
  EXPECT_EQ(rows[2].substr(3, Path("BARE.TAG").size() + 2), " " + Path("BARE.TAG") + " ");
  // Cut to the window's width less four: 72 of the 100 characters.
  EXPECT_EQ(rows[3].substr(3, 75), " " + std::string(72, 'x') + " \xB3");
  EXPECT_EQ(rows[4].substr(3, 12), " Tagline 5  ");
  EXPECT_TRUE(Has(help[0], "F3  - Load alternate tagline file")) << help[0];
  EXPECT_TRUE(Has(help[0].substr(42), "F8  - Randomly go to tagline")) << help[0];
  EXPECT_TRUE(Has(help[1], "F4  - Search for a tagline")) << help[1];
  EXPECT_TRUE(Has(help[1], "F9  - Randomly select tagline")) << help[1];
  EXPECT_TRUE(Has(help[2], "F5  - Search again")) << help[2];
  EXPECT_TRUE(Has(help[2], "F10 - Enter manual tagline")) << help[2];
  EXPECT_EQ(bar, Colors.Slots[27]);
  EXPECT_EQ(comment, Colors.Slots[28]);
  EXPECT_EQ(link, Colors.Slots[29]);
  EXPECT_EQ(plain, Colors.Slots[26]);
  EXPECT_TRUE(Has(afterEnd[0], " Tagline 26 ")) << afterEnd[0];
  EXPECT_TRUE(Has(afterEnd[1], " Tagline 40 ")) << afterEnd[1];
  EXPECT_TRUE(Has(afterPgUp, " Tagline 26 ")) << afterPgUp;
  EXPECT_EQ(Reply(), "Hi\r\n\r\n... Tagline 26");
}

TEST_F(SelectorTest, AShortListStopsOnItsLastEntry) {
  Tags("one\r\ntwo\r\nthree\r\n");
  // Five steps down in a list of three stop on "three". Up then goes to "two", and PgDn, with less
  // than a page left, goes to the last entry again. Space picks as Enter does.
  Ext(ScanDown, 5);
  Ext(ScanUp);
  Ext(ScanPgDn);
  Key(' ');
  Select();
  EXPECT_EQ(Reply(), "Hi\r\n\r\n... three");
}

TEST_F(SelectorTest, RandomPicksLandOnTaglinesOnly) {
  // Only comments: F9 tries and adds nothing.
  Tags("[COMMENT]a\r\n[COMMENT]b\r\n[ALTLIST]c\r\n");
  // With no tagline to land on, both random keys must give up rather than go on drawing. The list
  // stays open after them, which is why Esc is needed to leave.
  Ext(F9);
  Ext(F8);
  Key(27);
  Select();
  EXPECT_EQ(Reply(), "Hi\r\n");
  EXPECT_FALSE(::Run.TaglineOnMessage);

  // Mostly taglines: F8 goes to one, F9 adds one, never a comment.
  const std::string file = "[COMMENT]c1\r\nA\r\n[COMMENT]c2\r\nB\r\nC\r\nD\r\n";
  Tags(file);
  const std::string added[] = {"Hi\r\n\r\n... A", "Hi\r\n\r\n... B", "Hi\r\n\r\n... C",
                               "Hi\r\n\r\n... D"};
  for (int round = 0; round < 8; ++round) {
    WriteFile(Message(), "Hi\r\n");
    ::Run.TaglineOnMessage = false;
    // Odd rounds use F9, which adds its pick and closes the list; even rounds use F8, which only
    // moves the cursor, so Enter has to follow.
    if (round % 2) {
      Ext(F9);
    } else {
      Ext(F8);
      Key(13);
    }
    Select();
    // The pick is random, so any of the four results is right. A comment or an unchanged message
    // is not among them and fails.
    EXPECT_NE(std::find(std::begin(added), std::end(added), Reply()), std::end(added)) << Reply();
  }
}

TEST_F(SelectorTest, AHandWrittenTaglineIsExpandedAndAnEmptyOneChangesNothing) {
  Tags("First\r\nSecond\r\n");
  std::string box;
  Ext(ScanDown);
  // F10 offers the entry under the cursor for editing, here "Second".
  Ext(F10);
  Grab(box, 11);
  Key(27);  // empties the line: nothing, the cursor still on "Second"
  Key(13);
  Select();
  EXPECT_TRUE(Has(box, "Tagline: Second")) << box;
  EXPECT_EQ(Reply(), "Hi\r\n\r\n... Second");

  WriteFile(Message(), "Hi\r\n");
  ::Run.TaglineOnMessage = false;
  Ext(F10);
  Settle();
  Mach2.QueueKey(25);  // Ctrl-Y clears the offered text
  // The accepted line is added and the selector closes, with no further pick from the list. Macros
  // are expanded as in a tagline from the file.
  Type("By @P");
  Select();
  EXPECT_EQ(Reply(), "Hi\r\n\r\n... By Orvenix");
}

TEST_F(SelectorTest, LinksAndF3LoadOtherFiles) {
  WriteFile(Path("OTHER.TAG"), "Other one\r\n[ALTLIST]" + Path("DEFAULT.TAG") + " Back\r\n");
  // A remark is not an entry, so this file exists but gives an empty list.
  WriteFile(Path("EMPTY.TAG"), ";nothing\r\n");
  std::filesystem::create_directory(Path("ADIR"));
  // Three links, tried in turn: a missing file, a directory and a real tagline file. The first two
  // bring up the same box, closed by a key, and the list stays as it was.
  Tags("[ALTLIST]" + Path("GONE.TAG") + " Gone\r\n[ALTLIST]" + Path("ADIR") + " A directory\r\n" +
       "[ALTLIST]" + Path("OTHER.TAG") + " Other\r\nHome one\r\n");
  std::string gone, directory, other, back, empty, box;
  Key(13);
  Grab(gone, 12);
  Key(' ');
  Ext(ScanDown);
  Key(13);
  Grab(directory, 12);
  Key(' ');
  Ext(ScanDown);
  Key(13);  // to OTHER.TAG
  Grab(other, 4);
  Ext(ScanDown);
  Key(13);  // back to DEFAULT.TAG, on its first entry
  Grab(back, 4);
  // F3 offers the path of the file now shown, which also proves that the link back changed the
  // current file.
  Ext(F3);
  Grab(box, 11);
  Settle();
  Mach2.QueueKey(25);
  Type(Path("NONE.TAG"));  // not there: nothing changes
  Ext(F3);
  Settle();
  Mach2.QueueKey(25);
  Type(Path("EMPTY.TAG"));  // an empty store: an empty list
  Grab(empty, 4);
  // Enter, F9 and Down have nothing to act on in an empty list and must leave it open, so that F3
  // can still load another file.
  Key(13);
  Ext(F9);
  Ext(ScanDown);
  Ext(F3);
  Settle();
  Mach2.QueueKey(25);
  Type(Path("OTHER.TAG"));
  Key(13);
  Select();
  EXPECT_TRUE(Has(gone, "Tagline file doesn't exist!")) << gone;
  EXPECT_TRUE(Has(directory, "Tagline file doesn't exist!")) << directory;
  EXPECT_TRUE(Has(other, " Other one ")) << other;
  EXPECT_TRUE(Has(back, " Gone ")) << back;
  EXPECT_TRUE(Has(box, "Alternate tagline file: " + Path("DEFAULT.TAG"))) << box;
  // The 74 characters are columns 4 to 77, the inside of the window.
  EXPECT_EQ(empty.substr(3, 74), std::string(74, ' '));
  EXPECT_EQ(Reply(), "Hi\r\n\r\n... Other one");
}

TEST_F(SelectorTest, AMissingOrEmptyTaglineFileAddsNothing) {
  std::string box;
  // DEFAULT.TAG has not been written yet, so the first run reports it and waits for a key.
  Grab(box, 12);
  Key(' ');
  Select();
  EXPECT_TRUE(Has(box, "You do not have a tagline file!")) << box;
  // Now the file exists, but a remark and an empty line give no entries. No step is queued for
  // this run.
  Tags(";only\r\n\r\n");
  Select();
  EXPECT_EQ(Reply(), "Hi\r\n");
  EXPECT_FALSE(::Run.TaglineOnMessage);
  // The screen is as it was before.
  EXPECT_EQ(Mach2.RowText(4), std::string(80, ' '));
}

TEST_F(SelectorTest, AReadErrorIsTakenAsNoTaglineFile) {
  // The error comes at the start, or after the first two lines.
  for (const int64_t from : {0, 10}) {
    Tags("one\r\ntwo\r\nthree\r\n");
    Mach2.FailReadsOf = Path("DEFAULT.TAG");
    // "one\r\n" and "two\r\n" take 5 bytes each, so offset 10 is where "three" begins. The two
    // entries already read must not be offered after the error.
    Mach2.FailReadsFrom = from;
    std::string box;
    Grab(box, 12);
    Key(' ');
    Select();
    EXPECT_TRUE(Has(box, "You do not have a tagline file!")) << from << ": " << box;
    EXPECT_EQ(Reply(), "Hi\r\n") << from;
    EXPECT_FALSE(::Run.TaglineOnMessage) << from;
  }
}

TEST_F(SelectorTest, LowMemoryKeepsWhatWasReadAndSaysSo) {
  Tags("one\r\ntwo\r\n");
  // 16383 bytes are below the limit, so reading stops before the first line and no entry is kept.
  // The one key queued closes the box.
  Mach2.FreeMemory = [] { return int64_t(16383); };
  std::string box;
  Grab(box, 13);
  Key(' ');
  Select();
  EXPECT_TRUE(Has(box, "I can't read the whole tagline file into conventional memory!")) << box;
  EXPECT_EQ(Reply(), "Hi\r\n");
}

TEST_F(SelectorTest, AFailedAppendIsShownAndLeavesTheMessage) {
  Tags("Why\r\n");
  WriteFile(Message(), "Hi\r\n\x1A");
  // The finished message would need 13 bytes, 4 for "Hi\r\n" and 9 for "\r\n... Why", so with room
  // for 7 the append breaks off partway.
  Mach2.FileRoom = 7;
  std::string box;
  Key(13);
  Grab(box, 12);
  Key(' ');
  Select();
  EXPECT_TRUE(Has(box, "Error adding tagline to your message!")) << box;
  // The final 0x1A, which a successful append drops, must be there again as well.
  EXPECT_EQ(Reply(), "Hi\r\n\x1A");
  EXPECT_FALSE(::Run.TaglineOnMessage);
}

TEST_F(SelectorTest, TheCursorFollowsThePointerAndAClickPicks) {
  Tags("one\r\ntwo\r\nthree\r\n");
  Mach2.MouseAttached = true;
  MousePresent = true;
  Settle();
  // Mouse positions count from 0 with 8 units to a cell: y = 40 is cell 5, which is row 6.
  Mach2.QueueMouseTo(30 * 8, 5 * 8);  // row 6: "three"
  Key(13);
  Select();
  EXPECT_EQ(Reply(), "Hi\r\n\r\n... three");

  WriteFile(Message(), "Hi\r\n");
  ::Run.TaglineOnMessage = false;
  Settle();
  Mach2.QueueMouseTo(30 * 8, 4 * 8);  // row 5: "two"
  // Press and release over an entry pick it without a key.
  Mach2.QueueMouseButtons(MouseLeft);
  Mach2.QueueMouseButtons(0);
  Select();
  EXPECT_EQ(Reply(), "Hi\r\n\r\n... two");

  WriteFile(Message(), "Hi\r\n");
  ::Run.TaglineOnMessage = false;
  Settle();
  // A right click leaves the list as Esc does, with nothing added.
  Mach2.QueueMouseButtons(MouseRight);
  Mach2.QueueMouseButtons(0);
  Select();
  EXPECT_EQ(Reply(), "Hi\r\n");
}

}  // namespace
