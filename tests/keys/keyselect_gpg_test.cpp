// The key prompts and the key list on rings that gpg writes, checked
// against what gpg says of the keys.
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <sstream>

#include "gpg_tool.h"
#include "keys/keyring.h"
#include "screen_support.h"
#include "util/text.h"

namespace {

// Generates three keys of different algorithms in one gpg home per suite, turns gpg's listing into
// the texts the key list should show, and exports both rings for the tests to read. Each test
// first queues keystrokes and screen captures in the order they must happen, then calls the
// prompt, which plays them; the captured values mean nothing until it returns. ScriptDone confirms
// that the whole script was used.
struct Listed {
  std::string Id;  // "0x" and the low eight digits
  std::string Bits;
  std::string Date;
};

class KeySelectGpgTest : public KeySelectTest {
 protected:
  static inline std::string Home;
  static inline std::vector<Listed> Keys;

  static void SetUpTestSuite() {
    char templ[] = "/tmp/ok-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    Home = templ;
    const std::pair<const char*, const char*> keys[] = {
        {"Ann Smith <ann.smith@example.org>", "rsa2048"},
        {"J\xC3\xB6rg \xC5\x81ukasz <jl@example.org>", "ed25519"},  // no L-stroke in 437
        {"Bob Smith <bob@example.org>", "nistp256"},
    };
    for (auto& k : keys)
      ASSERT_TRUE(RunTool(GpgIn(Home, {"--quick-gen-key", k.first, k.second, "default", "never"})));
    std::string colons;
    ASSERT_TRUE(RunTool(GpgIn(Home, {"--with-colons", "--list-keys"}), &colons));
    std::stringstream ss(colons);
    std::string line;
    while (std::getline(ss, line)) {
      std::vector<std::string> f = ColonFields(line);
      // Only pub records count, so subkeys and user ids add no entry; the size check covers f[5],
      // the creation time in seconds.
      if (f.size() < 6 || f[0] != "pub") continue;
      time_t created = time_t(std::stol(f[5]));
      struct tm t;
      gmtime_r(&created, &t);
      char date[64];
      // The hour has no leading zero: 794567102 becomes 1995-03-07 at 9:05:02 UTC, 25 characters,
      // which PadRight then fills to 40 to match the date read from the screen.
      snprintf(date, sizeof date, "%d-%02d-%02d at %d:%02d:%02d UTC", t.tm_year + 1900,
               t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
      Keys.push_back({"0x" + f[4].substr(8), f[2] + " bits  ", PadRight(date, 40)});
    }
    ASSERT_EQ(Keys.size(), std::size(keys));
    ASSERT_TRUE(RunTool(GpgIn(Home, {"--output", Home + "/PUBRING.PGP", "--export"})));
    ASSERT_TRUE(RunTool(GpgIn(Home, {"--output", Home + "/SECRING.PGP", "--export-secret-keys"})));
  }
  static void TearDownTestSuite() {
    RunTool({"gpgconf", "--homedir", Home, "--kill", "all"});
    std::error_code ec;
    std::filesystem::remove_all(Home, ec);
  }

  void SetUp() override {
    KeySelectTest::SetUp();
    ::Run.PubRingPath = Home + "/PUBRING.PGP";
    ::Run.SecRingPath = Home + "/SECRING.PGP";
  }
};

}  // namespace

TEST_F(KeySelectGpgTest, ListShowsWhatGpgSaysAndAKeyWithALostNameGoesByItsId) {
  std::vector<std::string> items;
  std::vector<Details> seen(3);
  Mach.QueueKeys("?\r");
  Later([&] {
    items = ReadItems(3);
    seen[0] = ReadDetails(3);
  });
  for (int i = 1; i < 3; ++i) {
    QueueDown(1);
    // The index is captured by value because this step runs inside ChoosePublicKey, after the loop
    // has ended.
    Later([&, i] { seen[size_t(i)] = ReadDetails(3); });
  }
  Mach.QueueExtKey(0x48);  // up to Jorg
  Mach.QueueKeys("\r");
  std::string key;
  ChoosePublicKey("This is the user to encrypt to", key);

  EXPECT_EQ(items, (std::vector<std::string>{"Ann Smith <ann.smith@example.org>",
                                             "J\x94rg \xFEukasz <jl@example.org>",
                                             "Bob Smith <bob@example.org>"}));
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].Id, Keys[i].Id);
    // Compared as a prefix because the screen text is 11 wide: "2048 bits" with its two spaces
    // fills it, "256 bits" falls one short.
    EXPECT_EQ(seen[i].Size.substr(0, Keys[i].Bits.size()), Keys[i].Bits);
    EXPECT_EQ(seen[i].Type, "Public key  ");
    EXPECT_EQ(seen[i].Date, Keys[i].Date);
  }
  EXPECT_EQ(key, Keys[1].Id);
  EXPECT_TRUE(Mach.ScriptDone());
}

TEST_F(KeySelectGpgTest, PromptsFindKeysInBothRings) {
  std::string question;
  Mach.QueueKeys("smith\r");
  Capture(question, 11, 7, 12);
  Mach.QueueKeys("y");
  std::string key;
  ChoosePublicKey("This is the user to encrypt to", key);
  EXPECT_EQ(question, "There are 2 ");
  // The prompt starts typed words in upper case, so "smith" comes back as "Smith".
  EXPECT_EQ(key, "Smith");

  // With confirmation off ChooseSecretKey returns without asking, and the queued keys would stay
  // unread.
  Config.SetConfirmPrivateKey(true);
  std::string type;
  Mach.QueueKeys("?\r");
  Later([&] { type = ReadDetails(3).Type; });
  Mach.QueueKeys("\r");
  ChooseSecretKey();
  EXPECT_EQ(type, "Private key ");
  // The picked user id is cut to 25 characters, which ends this one inside "example".
  EXPECT_EQ(::Run.SecretUserId, "Ann Smith <ann.smith@exam");
  EXPECT_TRUE(Mach.ScriptDone());
}
