// Signature files: the bytes an append leaves on the message, failures that
// leave it as it was, the questions and messages, and the selection list
// of a menu file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "taglines/signature_file.h"
#include "taglines/signatures.h"
#include "taglines_fixture.h"

namespace {

using SignatureTest = TaglinesTest;

TEST_F(SignatureTest, AppendsGiveExactlyTheseBytes) {
  const std::string plain = "-- \r\nBob\r\n";
  struct Case {
    const char* What;
    std::string Message;
    // Whether the last appended line keeps its line end. Without it exactly one line end goes: a
    // signature ending in "Bob\r\n\r\n" still leaves "Bob\r\n".
    bool LastEnter;
    // Bytes of the signature file. @D, @T, @P and @V are replaced, @@ gives one @, and an unknown
    // @X or a lone @ stays as it is.
    std::string Signature;
    std::string Expected;
  };
  // The signature starts on a line of its own, so "Hi" first gets a line end; an empty message
  // needs none, and an empty signature adds none. Line ends follow the message, whichever kind the
  // signature file uses. A 0x1A is dropped only as the last byte; inside the text it stays. A tag
  // counts only at the very start of a line.
  const Case cases[] = {
      {"ends in CR LF", "Hi\r\n", true, plain, "Hi\r\n-- \r\nBob\r\n"},
      {"ends in CR LF, no last enter", "Hi\r\n", false, plain, "Hi\r\n-- \r\nBob"},
      {"no line end at the end", "Hi", true, plain, "Hi\r\n-- \r\nBob\r\n"},
      {"no line end, no last enter", "Hi", false, plain, "Hi\r\n-- \r\nBob"},
      {"0x1A at the end", "Hi\r\n\x1A", true, plain, "Hi\r\n-- \r\nBob\r\n"},
      {"0x1A, no last enter", "Hi\r\n\x1A", false, plain, "Hi\r\n-- \r\nBob"},
      {"0x1A after a last line without end", "Hi\x1A", true, plain, "Hi\r\n-- \r\nBob\r\n"},
      {"0x1A inside stays", "a\x1A\r\nb\r\n", true, plain, "a\x1A\r\nb\r\n-- \r\nBob\r\n"},
      {"empty message", "", true, plain, "-- \r\nBob\r\n"},
      {"empty message, no last enter", "", false, plain, "-- \r\nBob"},
      {"LF message", "Hi\nthere\n", true, plain, "Hi\nthere\n-- \nBob\n"},
      {"LF message without end, no last enter", "Hi\nthere", false, plain,
       "Hi\nthere\n-- \nBob"},
      {"LF signature into a CR LF message", "Hi\r\n", true, "-- \nBob", "Hi\r\n-- \r\nBob\r\n"},
      {"tag lines are never appended", "Hi\r\n", true,
       "[comment] x\r\n-- \r\n[ALTSIG]other.sig Other\r\nBob\r\n", "Hi\r\n-- \r\nBob\r\n"},
      {"a comment after the last line, no last enter", "Hi\r\n", false,
       "-- \r\nBob\r\n[COMMENT]end\r\n", "Hi\r\n-- \r\nBob"},
      {"an empty last line, no last enter", "Hi\r\n", false, "-- \r\nBob\r\n\r\n",
       "Hi\r\n-- \r\nBob\r\n"},
      {"macros", "Hi\r\n", true, "Bob @D @T @P @V @@F @X @\r\n",
       "Hi\r\nBob 1995-03-07 9:05:07 Orvenix 1.22a @F @X @\r\n"},
      {"tags after a blank are text", "Hi\r\n", true, " [ALTSIG]x\r\n", "Hi\r\n [ALTSIG]x\r\n"},
      {"an empty signature changes nothing", "Hi", true, "", "Hi"},
  };
  for (const Case& c : cases) {
    WriteFile(Message(), c.Message);
    WriteFile(Path("A.SIG"), c.Signature);
    Config.SetLastEnterInSig(c.LastEnter);
    // An empty signature counts as success too, although the message stays the same.
    EXPECT_TRUE(AppendSignatureFile(Path("A.SIG"), Message())) << c.What;
    EXPECT_EQ(Reply(), c.Expected) << c.What;
  }
}

TEST_F(SignatureTest, AFailedAppendLeavesTheMessageAsItWas) {
  WriteFile(Path("A.SIG"), "-- \r\nBob\r\n");
  // The second text shows that a dropped 0x1A is put back after a failure, the third that an empty
  // message ends up empty again.
  for (const std::string original : {"Hi\r\n", "Hi\r\n\x1A", ""}) {
    WriteFile(Message(), original);
    // The disk fills after three bytes of the signature.
    Mach2.FileRoom = int64_t(original.size()) + 3;
    EXPECT_FALSE(AppendSignatureFile(Path("A.SIG"), Message()));
    // Takes the limit away, so that the failures below come from their own causes and not from a
    // full disk.
    Mach2.FileRoom = -1;
    EXPECT_EQ(Reply(), original);
  }
  // The signature cannot be read.
  WriteFile(Message(), "Hi\r\n");
  Mach2.FailReadsOf = Path("A.SIG");
  EXPECT_FALSE(AppendSignatureFile(Path("A.SIG"), Message()));
  EXPECT_EQ(Reply(), "Hi\r\n");
  Mach2.FailReadsOf.clear();
  // No signature file, a directory, a message that is missing.
  EXPECT_FALSE(AppendSignatureFile(Path("NONE.SIG"), Message()));
  EXPECT_FALSE(AppendSignatureFile(Dir, Message()));
  // The tagline selector makes a message that is missing; a signature append refuses and must not
  // leave a new file behind.
  EXPECT_FALSE(AppendSignatureFile(Path("A.SIG"), Path("NOREPLY")));
  EXPECT_FALSE(Exists(Path("NOREPLY")));
  EXPECT_EQ(Reply(), "Hi\r\n");
}

TEST_F(SignatureTest, AMessageThatIsALinkOrReadOnlyIsNotWritten) {
  WriteFile(Path("MY.SIG"), "-- \r\nBob\r\n");
  WriteFile(Path("target"), "Hi\r\n");
  // The message has to go first, since symlink fails when the name is already taken.
  ASSERT_EQ(unlink(Message().c_str()), 0);
  ASSERT_EQ(symlink(Path("target").c_str(), Message().c_str()), 0);
  std::string box;
  Grab(box, 12);
  Key(' ');
  AppendSignature(false);
  EXPECT_TRUE(Has(box, "Error adding signature to your message!")) << box;
  // The file behind the link is what a write through it would have changed, so that is the one
  // compared.
  EXPECT_EQ(ReadFile(Path("target")), "Hi\r\n");
  EXPECT_FALSE(::Run.SignatureOnMessage);

  // Removes the link itself. Without this, WriteFile would follow it and write into the target
  // instead of making a regular message.
  ASSERT_EQ(unlink(Message().c_str()), 0);
  WriteFile(Message(), "Hi\r\n");
  ASSERT_EQ(chmod(Message().c_str(), 0400), 0);
  // The key closes the error box that the read-only message brings up as well.
  Key(' ');
  AppendSignature(false);
  EXPECT_EQ(Reply(), "Hi\r\n");
  EXPECT_FALSE(::Run.SignatureOnMessage);
  EXPECT_TRUE(Mach2.ScriptDone());
}

TEST_F(SignatureTest, APlainSignatureIsAppendedAtOnceAndOnlyOnce) {
  WriteFile(Path("MY.SIG"), "-- \r\nBob\r\n");
  // No step is queued: a signature file without tag lines needs no choice and goes straight onto
  // the message.
  AppendSignature(false);
  EXPECT_EQ(Reply(), "Hi\r\n-- \r\nBob\r\n");
  EXPECT_TRUE(::Run.SignatureOnMessage);
  // On the message now: the automatic addition does nothing, on request
  // the question comes first, No by default.
  AppendSignature(false);
  std::string question;
  Grab(question, 11);
  Key(13);
  AppendSignature(true);
  EXPECT_TRUE(Has(question, "Warning! There is a signature on the message, add again? No"))
      << question;
  EXPECT_EQ(Reply(), "Hi\r\n-- \r\nBob\r\n");
  // Y answers at once, without Enter. The second copy goes below the first and does not replace
  // it.
  Key('Y');
  AppendSignature(true);
  EXPECT_EQ(Reply(), "Hi\r\n-- \r\nBob\r\n-- \r\nBob\r\n");
  EXPECT_TRUE(Mach2.ScriptDone());
}

TEST_F(SignatureTest, AMissingSignatureFileIsNamed) {
  std::string box;
  // MY.SIG is not written in this test, so the box has to give its full path.
  Grab(box, 12);
  Key(' ');
  AppendSignature(false);
  EXPECT_TRUE(Has(box, "Can not find \"" + Path("MY.SIG") + "\"")) << box;
  EXPECT_EQ(Reply(), "Hi\r\n");
  EXPECT_FALSE(::Run.SignatureOnMessage);
}

// The list: window at column 3, row 3; its title on row 4, the entries
// from row 6 on, text from column 5.
TEST_F(SignatureTest, AMenuFileShowsItsListAndAppendsTheChoice) {
  // The tag lines make this file a menu. Its plain line is neither listed nor appended, and a tag
  // may be in either case. That leaves three entries, on rows 6 to 8.
  WriteFile(Path("MY.SIG"),
            "[COMMENT]Pick one\r\n"
            "plain text is never appended\r\n"
            "[ALTSIG]" + Path("WORK.SIG") + " Work signature   \r\n"
            "[altsig]" + Path("HOME.SIG") + "\r\n");
  WriteFile(Path("WORK.SIG"), "Bob at work\r\n");
  // A chosen file is appended directly, even with a tag line in it: no second list opens, and the
  // tag line is left out.
  WriteFile(Path("HOME.SIG"), "[COMMENT]x\r\nBob at home\r\n");
  std::string title, rows[4];
  uint8_t bar = 0, comment = 0, alt = 0;
  Grab(title, 4);
  for (int i = 0; i < 4; ++i) Grab(rows[i], 6 + i);
  GrabAttr(bar, 5, 6);
  GrabAttr(alt, 5, 7);
  Key(13);  // on the comment: nothing
  Ext(ScanEnd);
  // Read after End, because the bar covers the comment's own colour while the cursor is on it.
  GrabAttr(comment, 5, 6);
  Key(' ');
  AppendSignature(false);
  EXPECT_TRUE(Has(title, "Please select signature file")) << title;
  EXPECT_EQ(rows[0].substr(3, 11), " Pick one  ");
  EXPECT_EQ(rows[1].substr(3, 17), " Work signature  ");
  EXPECT_EQ(rows[2].substr(3, 2 + Path("HOME.SIG").size()), " " + Path("HOME.SIG") + " ");
  // Row 9 is already the frame, so the window is only as high as its three entries need.
  EXPECT_TRUE(Has(rows[3], "\xC4\xC4\xC4")) << rows[3];  // the bottom frame
  EXPECT_EQ(bar, 0x70);
  EXPECT_EQ(alt, 0x1B);
  EXPECT_EQ(comment, 0x1E);
  EXPECT_EQ(Reply(), "Hi\r\nBob at home\r\n");
  EXPECT_TRUE(::Run.SignatureOnMessage);
  EXPECT_TRUE(Mach2.ScriptDone());
}

TEST_F(SignatureTest, EscOrACommentOnlyListChangesNothing) {
  // A comment alone is enough to make the file a list, so "Bob" is not appended. Enter and Space
  // do nothing on the comment, and Esc is the way out.
  WriteFile(Path("MY.SIG"), "[COMMENT]Only a comment\r\n-- \r\nBob\r\n");
  std::string row;
  Grab(row, 6);
  Key(13);
  Key(' ');
  Key(27);
  AppendSignature(true);
  EXPECT_TRUE(Has(row, " Only a comment")) << row;
  EXPECT_EQ(Reply(), "Hi\r\n");
  EXPECT_FALSE(::Run.SignatureOnMessage);
  EXPECT_TRUE(Mach2.ScriptDone());
}

TEST_F(SignatureTest, AnAlternativeThatCannotBeReadIsAnError) {
  // The first link names a file that is not there. In the second a blank follows the tag directly,
  // so its file name is empty and the rest is the title.
  WriteFile(Path("MY.SIG"), "[ALTSIG]" + Path("GONE.SIG") + " Gone\r\n[ALTSIG] Empty name\r\n");
  std::string box1, box2;
  Key(13);
  Grab(box1, 12);
  Key(' ');
  AppendSignature(false);
  // A second run on the same menu. The failure before it left the flag clear, so the list opens
  // again and Down reaches the entry without a name.
  Ext(ScanDown);
  Key(13);
  Grab(box2, 12);
  Key(' ');
  AppendSignature(false);
  for (auto* box : {&box1, &box2})
    EXPECT_TRUE(Has(*box, "Error adding signature to your message!")) << *box;
  EXPECT_EQ(Reply(), "Hi\r\n");
  EXPECT_FALSE(::Run.SignatureOnMessage);
}

TEST_F(SignatureTest, ThirtyAlternativesScrollInSixteenRows) {
  std::string menu;
  // Each file holds its own number, so the reply tells which entry was really chosen.
  for (int i = 1; i <= 30; ++i) {
    menu += "[ALTSIG]" + Path("S" + std::to_string(i)) + " Title " + std::to_string(i) + "\r\n";
    WriteFile(Path("S" + std::to_string(i)), "sig " + std::to_string(i) + "\r\n");
  }
  WriteFile(Path("MY.SIG"), menu);
  std::string last, first, frame;
  uint8_t lastBar = 0;
  Grab(frame, 22);
  // Sixteen rows, 6 to 21, show entries 15 to 30 after End, with the bar on the last of them.
  Ext(ScanEnd);
  Grab(last, 21);
  GrabAttr(lastBar, 5, 21);
  Ext(ScanPgUp);  // 15 up: entry 15, on row 1
  Grab(first, 6);
  Key(13);
  AppendSignature(false);
  EXPECT_EQ(frame.substr(2, 2), "\xC0\xC4");  // window rows 3..18 list, 19 its frame
  EXPECT_TRUE(Has(last, " Title 30 ")) << last;
  EXPECT_EQ(lastBar, 0x70);
  EXPECT_TRUE(Has(first, " Title 15 ")) << first;
  EXPECT_EQ(Reply(), "Hi\r\nsig 15\r\n");
}

TEST_F(SignatureTest, TheListFollowsThePointerAndAClickChooses) {
  WriteFile(Path("MY.SIG"), "[ALTSIG]" + Path("A") + " First\r\n[ALTSIG]" + Path("B") +
                                " Second\r\n[ALTSIG]" + Path("C") + " Third\r\n");
  WriteFile(Path("A"), "a\r\n");
  WriteFile(Path("B"), "b\r\n");
  WriteFile(Path("C"), "c\r\n");
  Mach2.MouseAttached = true;
  MousePresent = true;
  uint8_t onThird = 0;
  Settle();
  Mach2.QueueMouseTo(20 * 8, 7 * 8);  // over "Third"
  // y = 56 is cell 7 counted from 0, thus row 8. The colour is read before the pointer moves on,
  // so it shows that the bar follows the pointer without a click.
  GrabAttr(onThird, 5, 8);
  Mach2.QueueMouseTo(20 * 8, 6 * 8);  // over "Second"
  // The click picks the entry under the pointer now, "Second", and not the one the bar was on
  // before.
  Mach2.QueueMouseButtons(MouseLeft);
  Mach2.QueueMouseButtons(0);
  AppendSignature(false);
  EXPECT_EQ(onThird, 0x70);
  EXPECT_EQ(Reply(), "Hi\r\nb\r\n");
}

}  // namespace
