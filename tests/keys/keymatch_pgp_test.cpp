// One rule matches a typed text to keys: the key prompt's look-up and the
// pgp command's, run on the same ring (real gpg keys in a throwaway home),
// choose the same keys in the same order for every text of a table.
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "gpg_tool.h"
#include "keys/keyring.h"
#include "platform/cp437.h"
#include "screen_support.h"
#include "util/text.h"

namespace {

struct Made {
  std::string Fingerprint;
  std::string UserId;  // the first
};

class KeyMatchPgpTest : public KeySelectTest {
 protected:
  static inline std::string Home, Pgp;
  static inline std::vector<Made> Keys;

  static void SetUpTestSuite() {
    const char* bin = getenv("ORVENIX_BIN");
    Pgp = std::string(bin ? bin : "build/bin") + "/pgp";
    if (access(Pgp.c_str(), X_OK) != 0) return;
    char templ[] = "/tmp/om-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    Home = templ;
    // Second user ids, a shared address, a hostile key whose second user
    // id copies another's, user ids longer than 25 characters.
    const std::vector<std::vector<std::string>> keys = {
        {"Alice Able <alice@example.org>", "Robert Roe <bob@example.org>"},
        {"Bob Baker <bob@example.org>"},
        {"Mallory <mallory@evil.example>", "Bob Smith <bob.smith@example.org>"},
        {"Bob Smith <bob.smith@example.org>"},
        {"Ren\xC3\xA9 Ch\xC3\xA2teau <rene@example.fr>"},
    };
    for (auto& k : keys) {
      ASSERT_TRUE(RunTool(GpgIn(Home, {"--yes", "--quick-gen-key", k[0], "ed25519", "default", "never"})));
      for (size_t i = 1; i < k.size(); ++i)
        ASSERT_TRUE(RunTool(GpgIn(Home, {"--quick-add-uid", k[0], k[i]})));
    }
    std::string colons;
    ASSERT_TRUE(RunTool(GpgIn(Home, {"--with-colons", "--list-keys"}), &colons));
    std::stringstream ss(colons);
    std::string line;
    bool wantFpr = false;
    while (std::getline(ss, line)) {
      std::vector<std::string> f = ColonFields(line);
      if (f.empty()) continue;
      if (f[0] == "pub") wantFpr = true;
      if (f[0] == "fpr" && wantFpr && f.size() > 9) {
        Keys.push_back({f[9], keys[Keys.size()][0]});
        wantFpr = false;
      }
    }
    ASSERT_EQ(Keys.size(), keys.size());
    ASSERT_TRUE(RunTool(GpgIn(Home, {"--output", Home + "/PUBRING.PGP", "--export"})));
    setenv("PGPPATH", Home.c_str(), 1);
    setenv("TMPDIR", Home.c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (Home.empty()) return;
    RunTool({"gpgconf", "--homedir", Home, "--kill", "all"});
    std::error_code ec;
    std::filesystem::remove_all(Home, ec);
  }

  void SetUp() override {
    KeySelectTest::SetUp();
    if (Home.empty()) GTEST_SKIP() << "the pgp command is not built";
  }

  // The keys the prompt's look-up lists for the text (code page 437).
  std::vector<std::string> PromptChoice(const std::string& text) {
    KeyList list;
    int32_t count = 0;
    ReadKeyRing(text, Home + "/PUBRING.PGP", list, count);
    std::vector<std::string> out;
    for (const KeyEntry* e = list.First; e; e = e->Next) out.push_back(ExactKeyText(*e).substr(2));
    return out;
  }
  // The keys pgp lists for the same text (as Orvenix hands it over, UTF-8),
  // by the fingerprints of its listing.
  static std::vector<std::string> PgpChoice(const std::string& text) {
    std::string listing;
    RunTool({Pgp, "-kvc", "--", Cp437ToUtf8(text)}, &listing);
    std::vector<std::string> out;
    const std::string mark = "Key fingerprint = ";
    for (size_t at = 0; (at = listing.find(mark, at)) != std::string::npos;) {
      at += mark.size();
      std::string hex;
      for (; at < listing.size() && listing[at] != '\n'; ++at)
        if (listing[at] != ' ') hex += listing[at];
      out.push_back(hex);
    }
    return out;
  }
};

}  // namespace

TEST_F(KeyMatchPgpTest, ThePromptAndPgpChooseTheSameKeys) {
  std::vector<std::string> texts = {
      "bob", "BOB", "robert", "bob@example.org", "bob smith", "mallory", "Able", "example",
      "ren\x82", "REN\x90 CHATEAU", "ch\x83teau", "nobody", "", "0x", "0xzz",
  };
  for (const Made& k : Keys) {
    const std::string id = k.Fingerprint.substr(32);
    texts.push_back("0x" + id.substr(0, 3));   // key id digits at the start,
    texts.push_back("0x" + id.substr(3, 3));   // in the middle,
    texts.push_back("0x" + id.substr(5));      // at the end,
    texts.push_back("0x" + id);                // the whole key id,
    texts.push_back("0x" + k.Fingerprint.substr(24));  // the long key id,
    texts.push_back("0x" + LowerStr(k.Fingerprint));   // the fingerprint
    texts.push_back(Utf8ToCp437(k.UserId).substr(0, 25));  // a picked key's text
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::vector<std::string> prompt = PromptChoice(text), pgp = PgpChoice(text);
    EXPECT_EQ(prompt, pgp);
  }
  // The table shows what it is meant to: texts that fit several keys, and
  // cut user ids that fit another key than their own.
  EXPECT_EQ(PromptChoice("bob@example.org").size(), 2u);
  EXPECT_EQ(PromptChoice("Bob Smith <bob.smith@exam"),
            (std::vector<std::string>{Keys[2].Fingerprint, Keys[3].Fingerprint}));
  EXPECT_EQ(PromptChoice("0x" + Keys[3].Fingerprint),
            std::vector<std::string>{Keys[3].Fingerprint});
}
