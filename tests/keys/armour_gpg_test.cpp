// A message clear-signed by gpg, quoted and mangled as mail software does,
// is readable by gpg again after the quote functions.
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "run/runstate.h"
#include "gpg_tool.h"
#include "keys/armour.h"
#include "launch/pgpcommand.h"
#include "screen_support.h"

namespace {

class ArmourGpgTest : public KeysScreenTest {
 protected:
  static inline std::string Home;

  static void SetUpTestSuite() {
    char templ[] = "/tmp/ok-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    Home = templ;
    ASSERT_TRUE(RunTool(GpgIn(
        Home, {"--quick-gen-key", "Signer <signer@example.org>", "ed25519", "default", "never"})));
  }
  static void TearDownTestSuite() {
    RunTool({"gpgconf", "--homedir", Home, "--kill", "all"});
    std::error_code ec;
    std::filesystem::remove_all(Home, ec);
  }

  void SetUp() override {
    KeysScreenTest::SetUp();
    std::filesystem::create_directory(Path("work"));
    ::Run.WorkDir = Path("work") + "/";
    ::Run.MessageDir = Dir + "/";
    ::Run.MessageName = "REPLY";
    ::Run.MessageExt = ".TMP";
    ::Run.MessageFile = Path("REPLY.TMP");
  }

  bool Verify(const std::string& file) { return RunTool(GpgIn(Home, {"--verify", file})); }

  // The clear-signed text quoted with " JD> " on every line, its armour
  // lines mangled, with text around it.
  std::string QuotedReply(const std::string& end) {
    std::string signedText = ReadFile(Path("signed.asc"));
    std::stringstream in(signedText);
    std::string out = "Hi, you wrote:" + end + end, line;
    while (std::getline(in, line)) {
      if (line == "-----BEGIN PGP SIGNED MESSAGE-----") line = "___--BEGIN PGP SIGNED MESSAGE-----";
      if (line.rfind("-----", 0) == 0 && line.find("PGP SIGNATURE") != std::string::npos)
        line.replace(0, 3, "-!-");
      out += " JD> " + line + end;
    }
    return out + end + "Bye" + end;
  }
};

}  // namespace

TEST_F(ArmourGpgTest, QuotedMangledSignedMessageVerifiesAfterUnquoting) {
  WriteFile(Path("plain.txt"),
            "Meet me at noon.\n- a line that starts with a dash\nFrom the station\n" +
                std::string(400, 'w') + "\n");
  ASSERT_TRUE(RunTool(GpgIn(Home, {"--local-user", "signer@example.org", "--output",
                                   Path("signed.asc"), "--clearsign", Path("plain.txt")})));
  ASSERT_TRUE(Verify(Path("signed.asc")));

  for (std::string end : {"\n", "\r\n"}) {
    SCOPED_TRACE(end.size());
    const std::string reply = QuotedReply(end);
    WriteFile(::Run.MessageFile, reply);
    EXPECT_FALSE(Verify(::Run.MessageFile));

    // Verify: a work copy without the quotes; the message stays as it was.
    std::string prefix;
    ASSERT_TRUE(CopyUnquoted(::Run.MessageFile, PgpWorkFile(), prefix));
    EXPECT_EQ(prefix, " JD> ");
    EXPECT_TRUE(Verify(PgpWorkFile()));
    EXPECT_EQ(ReadFile(::Run.MessageFile), reply);
    const std::string unquoted = ReadFile(PgpWorkFile());
    std::filesystem::remove(PgpWorkFile());

    // Decrypt: the message itself loses its quotes.
    ASSERT_TRUE(StripQuotePrefix(::Run.MessageFile, ::Run.QuotePrefix));
    EXPECT_EQ(ReadFile(::Run.MessageFile), unquoted);
    EXPECT_TRUE(Verify(::Run.MessageFile));
    EXPECT_TRUE(std::filesystem::is_empty(Path("work")));
  }
}
