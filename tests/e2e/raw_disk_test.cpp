// The plaintext-residue proof on the disk itself: the reply and TEMP on a
// fresh ext4 file system in an image file, each operation run on it by the
// whole program with real keys, the file system unmounted, and the image's
// raw bytes searched for every line of the plain text.  A file removed
// plainly on the same image is still found there, so the search can fail.
// Needs root and a loop device; skipped otherwise.
#include <fcntl.h>
#include <unistd.h>

#include "apps/standin.h"
#include "orvenix_fixture.h"
#include "scratch_fs.h"

namespace {

// Written and forced onto the disk.
void SpillSynced(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  if (write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size())) fsync(fd);
  close(fd);
}

const char Control[] = "A line removed the plain way, as rm removes it.\n";

class RawDiskE2E : public OrvenixE2E {
 protected:
  // The operation's keys from the main menu to the end of the run.
  void Encrypt() {
    Choose(4);
    ASSERT_TRUE(S.WaitFor("UserId:")) << S.Describe();
    S.Keys({"C-y"});
    S.Type("bob");
    S.Keys({"Enter"});
    ASSERT_TRUE(WorkingCopyHolds("-----BEGIN PGP MESSAGE-----")) << S.Describe();
    ASSERT_TRUE(Menu()) << S.Describe();
  }
  void Decrypt(const std::string& firstLine) {
    ASSERT_TRUE(DecryptAsJane()) << S.Describe();
    S.Keys({"Space"});
    ASSERT_TRUE(WorkingCopyHolds(firstLine)) << S.Describe();
    ASSERT_TRUE(Menu()) << S.Describe();
  }
};

TEST_F(RawDiskE2E, NoLineOfThePlainTextIsLeftOnTheDisk) {
  const std::string secret = "The vault opens at dawn on Friday.\nAsk for Mr Grey at the desk.\n";
  std::string out;
  ASSERT_TRUE(Gpg({"--armor", "--sign", "--local-user", "bob@example.org"}, out, "", secret));
  const std::string signedBlock =
      "Bob wrote:\r\n" +
      Quote(" > ", Block(out, "-----BEGIN PGP MESSAGE-----", "-----END PGP MESSAGE-----"));
  const std::string standin = e2e::Program("e2e_standin");
  const char* scenarios[] = {"decrypt_then_encrypt", "decrypt_then_abort", "verify", "editor",
                             "spelling"};
  for (const std::string name : scenarios) {
    SCOPED_TRACE(name);
    scratch::ScratchFs disk;
    const std::string image = S.Root() + "/disk.img", mount = S.Root() + "/disk";
    if (!disk.Ext4(image, mount, 8 << 20)) {
      GTEST_SKIP() << "no ext4 image to work on: " << disk.Why();
    }
    Mail = mount + "/mail";
    Message = Mail + "/REPLY.ASC";
    const std::string temp = mount + "/tmp";
    mkdir(Mail.c_str(), 0700);
    mkdir(temp.c_str(), 0700);
    const bool decrypts = name.rfind("decrypt", 0) == 0;
    std::string plain = Reply;
    std::string reply = Reply;
    if (decrypts) {
      reply = QuotedForJane(secret);
      plain = secret;
    } else if (name == "verify") {
      reply = signedBlock;
      plain = secret;
    }
    ASSERT_FALSE(reply.empty());
    SpillSynced(Message, reply);
    WriteSettings(false, [&](ConfigRecord& r) {
      if (name == "editor") r.SetEditorCommand(standin + " --edit @F");
      if (name == "spelling") {
        r.SetSpellCommand(standin + " --spell @F");
        r.SetAlwaysCheckSpelling(true);
      }
    });
    ASSERT_TRUE(StartOrvenix({"TEMP=" + temp})) << S.Describe();
    bool abort = false;
    if (decrypts) {
      Decrypt(" JD> The vault opens at dawn on Friday.");
      if (name == "decrypt_then_encrypt") {
        Encrypt();
      }
      abort = name == "decrypt_then_abort";
    } else if (name == "verify") {
      S.Keys({"v"});
      ASSERT_TRUE(S.WaitFor("Good signature from user", 30000)) << S.Describe();
      S.Keys({"Space"});
      ASSERT_TRUE(Menu()) << S.Describe();
    } else {
      if (name == "editor") {
        Choose(1);
        ASSERT_TRUE(Menu()) << S.Describe();
      }
      Encrypt();
    }
    if (HasFatalFailure()) return;
    if (abort) {
      S.Keys({"a"});
      ASSERT_TRUE(S.WaitFor("Do you wish to delete your message and quit? Yes")) << S.Describe();
      S.Keys({"Enter"});
      e2e::ExitStatus status;
      ASSERT_TRUE(S.WaitExit(status));
      EXPECT_EQ(status.Code, 0);
    } else {
      EXPECT_EQ(QuitAndSave(), 0);
    }
    // The files first, then the disk under them.
    EXPECT_EQ(PlaintextResidue({temp, Mail, S.PgpPath()}, plain), "");
    SpillSynced(mount + "/control", Control);
    unlink((mount + "/control").c_str());
    S.CloseTerminal();
    ASSERT_TRUE(disk.Unmount()) << disk.Why();
    const std::string bytes = Slurp(image);
    EXPECT_EQ(LinesFoundIn(bytes, plain), "");
    EXPECT_NE(LinesFoundIn(bytes, Control), "") << "the search finds nothing at all";
    unlink(image.c_str());
  }
}

}  // namespace
