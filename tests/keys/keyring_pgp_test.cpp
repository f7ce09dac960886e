// The key-ring reader on the rings our pgp command keeps: PUBRING.PGP and
// the secret-key stubs of SECRING.PGP, checked against gpg's own listing of
// the same home.
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "gpg_tool.h"
#include "keyring_support.h"

namespace {

// Has the pgp program generate two keys in a temporary home once for the suite, then parses gpg's
// colon listing of that home into Listed. The test reads both ring files and compares entry i with
// Listed[i], so the rings and gpg must agree on order as well as content. Home and Listed are
// static because suite setup fills them before any test object exists.
std::string PgpProgram() {
  const char* bin = getenv("ORVENIX_BIN");
  return std::string(bin ? bin : "build/bin") + "/pgp";
}

class PgpRingTest : public KeyRingTest {
 protected:
  static inline std::string Home;
  static inline std::vector<std::pair<uint32_t, std::string>> Listed;  // gpg's ids and user ids

  static void SetUpTestSuite() {
    char templ[] = "/tmp/ok-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    Home = templ;
    setenv("PGPPATH", Home.c_str(), 1);
    for (const char* uid : {"Ann Pgp <ann@example.org>", "Bob Pgp <bob@example.org>"})
      ASSERT_TRUE(RunTool({PgpProgram(), "-kg", "1024", uid, "+batchmode"})) << uid;
    unsetenv("PGPPATH");
    std::string colons;
    ASSERT_TRUE(RunTool(GpgIn(Home, {"--with-colons", "--list-keys"}), &colons));
    std::stringstream ss(colons);
    std::string line;
    while (std::getline(ss, line)) {
      std::vector<std::string> f = ColonFields(line);
      // The fifth field is the 16-digit key id and substr(8) keeps its low half: 5A5A5A5A0000ABCD
      // gives 0xABCD. The empty user id marks a key still waiting for its first uid record; later
      // uid records are passed over.
      if (f.size() > 9 && f[0] == "pub") Listed.push_back({uint32_t(std::stoul(f[4].substr(8), nullptr, 16)), ""});
      if (f.size() > 9 && f[0] == "uid" && !Listed.empty() && Listed.back().second.empty())
        Listed.back().second = f[9];
    }
  }

  static void TearDownTestSuite() {
    // Stops the daemons gpg started for this home before its directory is removed.
    RunTool({"gpgconf", "--homedir", Home, "--kill", "all"});
    std::error_code ec;
    std::filesystem::remove_all(Home, ec);
  }
};

}  // namespace

TEST_F(PgpRingTest, BothRingsListTheKeysGpgHas) {
  ASSERT_EQ(Listed.size(), 2u);
  Scan pub = ScanFile("", Home + "/PUBRING.PGP");
  Scan sec = ScanFile("", Home + "/SECRING.PGP");
  ASSERT_TRUE(pub.Result);
  ASSERT_TRUE(sec.Result);
  ASSERT_EQ(pub.Keys.size(), 2u);
  ASSERT_EQ(sec.Keys.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(pub.Keys[i].Id, Listed[i].first);
    EXPECT_EQ(pub.Keys[i].UserId, Listed[i].second);
    EXPECT_EQ(pub.Keys[i].Bits, 1024);
    EXPECT_FALSE(pub.Keys[i].Secret);
    EXPECT_EQ(sec.Keys[i].Id, pub.Keys[i].Id);
    EXPECT_EQ(sec.Keys[i].UserId, pub.Keys[i].UserId);
    EXPECT_EQ(sec.Keys[i].Bits, pub.Keys[i].Bits);
    // Listed holds no creation time, so the two rings are only checked against each other.
    EXPECT_EQ(sec.Keys[i].Created, pub.Keys[i].Created);
    EXPECT_TRUE(sec.Keys[i].Secret);
  }
  Scan bob = ScanFile("bob", Home + "/PUBRING.PGP");
  ASSERT_TRUE(bob.Result);
  ASSERT_EQ(bob.Keys.size(), 1u);
  EXPECT_EQ(bob.Keys[0].UserId, "Bob Pgp <bob@example.org>");
}
