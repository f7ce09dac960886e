// The demo as a new user meets it: the title screen, the demo reply
// encrypted to the demo key, gpg opening it, the program decrypting it
// again, and everything removed at the end but the reply it says it left.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "harness.h"

namespace {

using e2e::Slurp;

// Gives an empty string when the path does not resolve, which the test below takes as a reason to
// skip.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The word after marker on the screen, up to the next blank.
std::string WordAfter(const e2e::Screen& screen, const std::string& marker) {
  std::string text = screen.Text();
  size_t at = text.find(marker);
  if (at == std::string::npos) return "";
  at += marker.size();
  // Without a later blank, end is npos; end - at is then still at least as long as the rest of the
  // text, so substr stops at its end.
  size_t end = text.find_first_of(" \n", at);
  return text.substr(at, end - at);
}

TEST(DemoE2E, EncryptTheReplyOpenItWithGpgAndDecryptItAgain) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  // The demo runs the programs of the build beside it.
  const std::string top = RealPath(e2e::BinDir() + "/../..");
  const std::string script = top + "/scripts/demo.sh";
  // An empty top has to be caught by itself, as script would then be the absolute path
  // /scripts/demo.sh.
  if (top.empty() || access(script.c_str(), X_OK) != 0)
    GTEST_SKIP() << "the demo runs on a build in the source tree";

  e2e::Session s;
  e2e::StartOptions options;
  options.Env = {"ORVENIX_BIN=" + e2e::BinDir()};
  ASSERT_TRUE(s.Start({script}, options));
  ASSERT_TRUE(s.WaitFor("Press Enter to start Orvenix.", 60000)) << s.Describe();
  std::string reply = WordAfter(s.Capture(), "The reply ");
  ASSERT_EQ(reply.rfind("/tmp/ovd-", 0), 0u) << s.Describe();
  // Cut before "/mail/": a reply of /tmp/ovd-1/mail/REPLY.MSG gives /tmp/ovd-1 here and
  // /tmp/ovd-1/mail/REPLY.TMP as the working file.
  const std::string demoDir = reply.substr(0, reply.find("/mail/"));
  const std::string working = demoDir + "/mail/REPLY.TMP";

  s.Keys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Orvenix v1.22a (Gamma)", 20000)) << s.Describe();
  ASSERT_TRUE(s.WaitFor(" Main Menu ")) << s.Describe();
  s.Keys({"Home", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(s.WaitFor("UserId:")) << s.Describe();
  s.Type("demo");
  s.Keys({"Enter"});
  // The file is polled, not the screen: rfind with position 0 matches only at the start, so this
  // holds once the armour has replaced the plain text.
  ASSERT_TRUE(s.WaitUntil([&](const e2e::Screen&) {
    return Slurp(working).rfind("-----BEGIN PGP MESSAGE-----", 0) == 0;
  }, 30000)) << s.Describe();
  // The menu text alone is not enough; the pane must also be on the alternate screen, so that
  // Escape goes to the full-screen menu.
  ASSERT_TRUE(s.WaitUntil([&](const e2e::Screen& sc) {
    return sc.Contains("Quit and save") && s.PaneValue("#{alternate_on}") == "1";
  })) << s.Describe();
  s.Keys({"Escape"});
  ASSERT_TRUE(s.WaitFor("Do you wish to save your message and quit?")) << s.Describe();
  s.Keys({"Enter"});

  ASSERT_TRUE(s.WaitFor("Choice:")) << s.Describe();
  // The armour was seen in the working file before; here it must have reached the reply itself.
  EXPECT_EQ(Slurp(reply).rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
  s.Keys({"g", "Enter"});
  ASSERT_TRUE(s.WaitFor("My answer follows here.", 30000)) << s.Describe();

  s.Keys({"o", "Enter"});
  ASSERT_TRUE(s.WaitFor(" Main Menu ", 20000)) << s.Describe();
  ASSERT_TRUE(s.WaitFor("Quit and save")) << s.Describe();
  s.Keys({"d"});
  ASSERT_TRUE(s.WaitFor("Press any key..", 30000)) << s.Describe();  // PGP's verdict
  s.Keys({"Space"});
  ASSERT_TRUE(s.WaitUntil([&](const e2e::Screen&) {
    // The working file is plain text again, which is why quitting now brings the question about an
    // unencrypted reply.
    return Slurp(working).rfind("Hello Demo,", 0) == 0;
  }, 30000)) << s.Describe();
  ASSERT_TRUE(s.WaitUntil([&](const e2e::Screen& sc) {
    return sc.Contains("Quit and save") && s.PaneValue("#{alternate_on}") == "1";
  })) << s.Describe();
  s.Keys({"Escape"});
  ASSERT_TRUE(s.WaitFor("You have not encrypted the reply!")) << s.Describe();
  s.Keys({"y"});

  ASSERT_TRUE(s.WaitFor("Choice:")) << s.Describe();
  s.Keys({"q", "Enter"});
  ASSERT_TRUE(s.WaitFor("The demo keys and files are removed.", 20000)) << s.Describe();
  // Read before the session ends, while the path is still on the screen.
  const std::string kept = WordAfter(s.Capture(), "The reply was left in ");
  ASSERT_FALSE(kept.empty()) << s.Describe();
  EXPECT_EQ(Slurp(kept).rfind("Hello Demo,", 0), 0u);
  // The demo leaves this file behind on purpose, so the test removes it.
  unlink(kept.c_str());
  e2e::ExitStatus status;
  ASSERT_TRUE(s.WaitExit(status));
  EXPECT_EQ(status.Code, 0);
  struct stat st;
  // Checked after the exit, when the cleanup is over; stat has to fail for the directory to be
  // gone.
  EXPECT_NE(stat(demoDir.c_str(), &st), 0) << demoDir << " is still there";
}

}  // namespace
