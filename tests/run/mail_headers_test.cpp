// The mail header block: which messages have one, and how the body alone
// is worked on while the block waits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "run/mail_headers.h"
#include "run/message_files.h"
#include "../control/control_fixture.h"

namespace {

const std::string MuttHeaders =
    "From: Jane Doe <jane@example.org>\n"
    "To: Bob <bob@example.org>\n"
    "Cc: \n"
    "Bcc: \n"
    "Subject: Re: the plan\n"
    "Reply-To: \n"
    "\n";
const std::string Body = "Dear Bob,\n\nthe plan stands.\n";

TEST(MailHeaderLength, TellsAHeaderBlockFromABody) {
  struct Case {
    const char* Name;
    std::string Bytes;
    size_t Length;
  };
  const std::string crlf = "To: bob\r\nSubject: hi\r\n\r\n";
  const std::string folded = "subject: a long\n\tsubject\n References: <a@b>\nX-Mailer: m\n\n";
  const Case cases[] = {
      {"mutt's block", MuttHeaders + Body, MuttHeaders.size()},
      {"CR LF, empty body", crlf, crlf.size()},
      {"folded lines, any case", folded + "body\n", folded.size()},
      {"first field not one clients write first", "Note: tomorrow\n\nbody\n", 0},
      {"no empty line", "To: bob\nSubject: hi\n", 0},
      {"a line that is no header", "To: bob\nDear Bob,\n\nbody\n", 0},
      {"blank in a field name", "To: bob\nMy note: x\n\n", 0},
      {"mbox From line", "From bob Mon Jan  1\nTo: x\n\n", 0},
      {"starts empty", "\nTo: x\n\n", 0},
      {"continuation first", " To: x\n\n", 0},
      {"no colon", "To\n\n", 0},
      {"nothing", "", 0},
      {"a body beginning with a recipient line", "To: Bob\n\nDear Bob\n", 9},
  };
  for (const Case& c : cases) EXPECT_EQ(MailHeaderLength(c.Bytes), c.Length) << c.Name;
}

class MailHeadersTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    mkdir(Path("mail").c_str(), 0700);
    mkdir(Path("work").c_str(), 0700);
    ::Run.WorkDir = Path("work") + "/";
    ::Run.MessageFile = Path("mail/REPLY.TMP");
    WriteFile(::Run.MessageFile, MuttHeaders + Body);
  }
  std::string Message() const { return ReadFile(::Run.MessageFile); }
  bool NothingLeft() const {
    return std::filesystem::is_empty(Path("work")) &&
           std::distance(std::filesystem::directory_iterator(Path("mail")),
                         std::filesystem::directory_iterator()) == 1;
  }
};

TEST_F(MailHeadersTest, TheBodyIsWorkedOnAndTheBlockComesBack) {
  {
    BodyOnly outer;
    ASSERT_TRUE(outer.Ready());
    EXPECT_EQ(Message(), Body);
    EXPECT_TRUE(MailHeadersHeld());
    {
      BodyOnly inner;  // nested: nothing more is taken off
      EXPECT_TRUE(inner.Ready());
      EXPECT_EQ(Message(), Body);
    }
    EXPECT_EQ(Message(), Body);
    WriteFile(::Run.MessageFile, "-----BEGIN PGP MESSAGE-----\r\n");
  }
  EXPECT_FALSE(MailHeadersHeld());
  EXPECT_EQ(Message(), MuttHeaders + "-----BEGIN PGP MESSAGE-----\r\n");
  EXPECT_TRUE(NothingLeft());
  struct stat st;
  ASSERT_EQ(stat(::Run.MessageFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Untouched, the message is byte for byte what it was; without headers
  // nothing is rewritten at all, and another file is none of its business.
  { BodyOnly body; }
  EXPECT_EQ(Message(), MuttHeaders + "-----BEGIN PGP MESSAGE-----\r\n");
  WriteFile(::Run.MessageFile, Body);
  Rec.Events.clear();
  { BodyOnly body; }
  { BodyOnly other(Path("mail/OTHER")); }
  EXPECT_TRUE(Rec.Events.empty());
}

TEST_F(MailHeadersTest, FailuresNeverLoseTheHeaders) {
  // No room to set them aside: the message stays whole, nothing may act.
  Rec.WritesAllowed = 0;
  {
    BodyOnly body;
    EXPECT_FALSE(body.Ready());
    EXPECT_FALSE(MailHeadersHeld());
  }
  Rec.WritesAllowed = -1;
  EXPECT_EQ(Message(), MuttHeaders + Body);
  EXPECT_TRUE(NothingLeft());

  // They cannot go back: held, tried again by the next one, which works on
  // the body it finds, and back when that ends.
  {
    BodyOnly body;
    Rec.FailRenameTo = ::Run.MessageFile;
  }
  EXPECT_TRUE(MailHeadersHeld());
  EXPECT_EQ(Message(), Body);
  Rec.FailRenameTo = ::Run.MessageFile;  // fails once more on entry
  {
    BodyOnly body;
    ASSERT_TRUE(body.Ready());
    EXPECT_EQ(Message(), Body);
  }
  EXPECT_FALSE(MailHeadersHeld());
  EXPECT_EQ(Message(), MuttHeaders + Body);
  EXPECT_TRUE(NothingLeft());

  // A message wiped meanwhile takes its headers with it.
  {
    BodyOnly body;
    std::filesystem::remove(::Run.MessageFile);
  }
  EXPECT_FALSE(MailHeadersHeld());
  EXPECT_FALSE(Exists(::Run.MessageFile));
}

}  // namespace
