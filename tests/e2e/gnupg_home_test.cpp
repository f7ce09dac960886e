// A new user who keeps the keys with GnuPG (~/.gnupg as gpg makes it: a
// keybox, secret keys with the agent, a pass phrase) and no PGPPATH: the
// first start makes settings that use that home, the key prompt and list
// show its keys, PGP works on them, keys added on either side show on the
// other at once, and nothing of ours is left in the home.  Then the same
// through mutt with edit_headers, whose message goes out with its headers
// to the right recipient and a body that gpg decrypts.
#include "orvenix_fixture.h"

namespace {

const char JaneId[] = "Jane Doe <jane@example.org>";
const char BobId[] = "Bob Brown <bob@example.org>";
const char Body[] = "Dear Bob,\nthe plan stands: Thursday at ten.\n";

// The files gpg itself keeps in a home.
bool GpgsOwn(const std::string& name) {
  for (const char* own : {"pubring.kbx", "pubring.kbx~", "trustdb.gpg", "random_seed", "tofu.db",
                          "private-keys-v1.d", "openpgp-revocs.d", "gpg-agent.conf"})
    if (name == own) return true;
  return name.rfind("S.gpg-agent", 0) == 0 || name.rfind(".#lk", 0) == 0;
}

class GnupgHomeE2E : public ::testing::Test {
 protected:
  static bool GpgIn(const std::string& home, const std::vector<std::string>& args,
                    std::string& out, const std::string& input = "", const std::string& pass = "") {
    std::vector<std::string> argv = {"gpg", "--homedir", home, "--batch", "--pinentry-mode",
                                     "loopback", "--passphrase", pass};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv, {"HOME=/nonexistent", PathEnv(), "LANG=C.UTF-8"}, out, input);
  }
  // What gpg decrypts of a file in a home, or empty.
  static std::string Decrypted(const std::string& home, const std::string& file) {
    const std::string plain = file + ".plain";
    std::string out;
    unlink(plain.c_str());
    GpgIn(home, {"--output", plain, "--decrypt", file}, out);
    std::string text = Slurp(plain);
    unlink(plain.c_str());
    return text;
  }
  static bool MakeKey(const std::string& home, const std::string& who, const std::string& algo,
                      const std::string& pass) {
    mkdir(home.c_str(), 0700);
    std::string out;
    if (!GpgIn(home, {"--quick-gen-key", who, algo, "default", "never"}, out, "", pass)) {
      Failed += who + ": " + out;
      return false;
    }
    return true;
  }
  static std::string Exported(const std::string& home, const std::string& who) {
    std::string out;
    GpgIn(home, {"--armor", "--export", who}, out);
    return out;
  }

  // Jane's home with Bob's public key, Bob's own home, and the keys of
  // Carol and Dave, made once with gpg.
  static void SetUpTestSuite() {
    if (!e2e::HaveTmux() || !Exists(e2e::Program("pgp"))) return;
    Keys = new e2e::Session;
    const std::string root = Keys->Root();
    if (!MakeKey(root + "/jane", JaneId, "default", JanePass) ||
        !MakeKey(root + "/bob", BobId, "future-default", "") ||
        !MakeKey(root + "/carol", Carol, "future-default", "") ||
        !MakeKey(root + "/dave", "Dave Gray <dave@example.org>", "future-default", ""))
      return;
    std::string out;
    GpgIn(root + "/jane", {"--import"}, out, Exported(root + "/bob", "bob@example.org"));
    CarolKey = Exported(root + "/carol", "carol@example.org");
    DaveKey = Exported(root + "/dave", "dave@example.org");
    for (const char* h : {"jane", "bob", "carol", "dave"})
      RunTool({"gpgconf", "--homedir", root + "/" + h, "--kill", "all"}, {PathEnv()}, out);
  }
  static void TearDownTestSuite() {
    delete Keys;
    Keys = nullptr;
  }

  void SetUp() override {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    if (!Keys) GTEST_SKIP() << "the pgp command is not built";
    ASSERT_TRUE(Failed.empty()) << Failed;
    ASSERT_TRUE(S.Ok());
    Gnupg = S.Home() + "/.gnupg";
    BobHome = S.Root() + "/bob";
    for (auto [from, to] : {std::pair{std::string("/jane"), Gnupg}, {"/bob", BobHome}}) {
      fs::create_directories(to);
      for (auto& e : fs::recursive_directory_iterator(Keys->Root() + from)) {
        if (e.is_socket()) continue;
        fs::path target = fs::path(to) / fs::relative(e.path(), Keys->Root() + from);
        if (e.is_directory())
          fs::create_directories(target);
        else
          fs::copy_file(e.path(), target);
      }
    }
    chmod(Gnupg.c_str(), 0700);
    chmod(BobHome.c_str(), 0700);
    Mail = S.Root() + "/mail";
    mkdir(Mail.c_str(), 0700);
  }
  void TearDown() override {
    std::string out;
    for (const std::string& home : {Gnupg, BobHome})
      RunTool({"gpgconf", "--homedir", home, "--kill", "all"}, {PathEnv()}, out);
  }

  // The program's environment: no PGPPATH, so the GnuPG home is found.
  std::vector<std::string> Env() const { return {"PGPPATH=", "LANG=C.UTF-8"}; }

  // The console question of a first start, answered yes; then the menu.
  bool FirstStart() {
    if (!S.WaitFor("Do you wish to create a new configuration file [Y,n]?", 20000)) return false;
    S.Type("y");
    return Menu(20000);
  }
  bool Menu(int timeoutMs = e2e::Session::DefaultTimeoutMs) {
    return S.WaitUntil(
        [&](const e2e::Screen& s) {
          return s.Contains(" Main Menu ") && s.Contains("Quit and save") &&
                 !s.Contains("Press any key") && !s.Contains("UserId:") &&
                 S.PaneValue("#{alternate_on}") == "1";
        },
        timeoutMs);
  }
  void Choose(int item) {
    S.Keys({"Home"});
    for (int i = 1; i < item; ++i) S.Keys({"Down"});
    S.Keys({"Enter"});
  }
  bool Answer(const std::string& prompt, const std::string& text) {
    if (!S.WaitFor(prompt, 30000)) return false;
    if (!text.empty()) S.Type(text);
    return S.Keys({"Enter"});
  }
  // pgp's question about a key no one certified, answered yes.
  bool UseUncertified() { return Answer("Are you sure you want to use this public key (y/N)?", "y"); }
  bool Holds(const std::string& file, const std::string& text) {
    return S.WaitUntil([&](const e2e::Screen&) { return Contains(Slurp(file), text); }, 30000);
  }
  std::vector<std::string> GpgUserIds() {
    std::string out;
    GpgIn(Gnupg, {"--with-colons", "--list-keys"}, out);
    std::vector<std::string> ids;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("uid:", 0) != 0) continue;
      size_t from = 0;
      for (int i = 0; i < 9; ++i) from = line.find(':', from) + 1;
      ids.push_back(line.substr(from, line.find(':', from) - from));
    }
    return ids;
  }
  // Every user id the key list window shows.
  bool ListShows(const std::vector<std::string>& ids) {
    return S.WaitUntil([&](const e2e::Screen& s) {
      if (!s.Contains("Please select a key to use")) return false;
      for (const std::string& id : ids)
        if (!s.Contains(id)) return false;
      return true;
    });
  }
  void ExpectNothingOfOursInTheHome() {
    for (auto& e : fs::directory_iterator(Gnupg))
      EXPECT_TRUE(GpgsOwn(e.path().filename().string())) << e.path();
  }

  static inline e2e::Session* Keys = nullptr;
  static inline std::string Failed, CarolKey, DaveKey;
  e2e::Session S;
  std::string Gnupg, BobHome, Mail;
};

TEST_F(GnupgHomeE2E, TheKeysTheUserHasWorkFromTheFirstStart) {
  const std::string reply = Mail + "/REPLY.ASC", working = Mail + "/REPLY.TMP";
  Spill(reply, Body);
  e2e::StartOptions options;
  options.Dir = Mail;
  options.Env = Env();
  ASSERT_TRUE(S.Start({e2e::Program("orvenix"), "REPLY.ASC"}, options));
  ASSERT_TRUE(FirstStart()) << S.Describe();
  const std::string settings = Slurp(S.ConfigHome() + "/orvenix/ORVENIX.CFG");
  EXPECT_TRUE(Contains(settings, Gnupg + "/pubring.kbx")) << "the rings are the keybox";

  // Encrypted to a key typed in part, then to one picked from the list.
  std::string out;
  for (const char* typed : {"bo", "?"}) {
    SCOPED_TRACE(typed);
    Spill(working, Body);
    Choose(4);
    ASSERT_TRUE(S.WaitFor("UserId:")) << S.Describe();
    S.Keys({"C-y"});
    ASSERT_TRUE(Answer("UserId:", typed)) << S.Describe();
    if (typed[0] == '?') {
      ASSERT_TRUE(ListShows({JaneId, BobId})) << S.Describe();
      S.Keys({"Home", "Down", "Enter"});
    }
    ASSERT_TRUE(UseUncertified()) << S.Describe();
    ASSERT_TRUE(Holds(working, "-----BEGIN PGP MESSAGE-----")) << S.Describe();
    ASSERT_TRUE(Menu()) << S.Describe();
    EXPECT_EQ(Decrypted(BobHome, working), Body);
  }

  // Signed with the user's own key and its pass phrase.
  Spill(working, Body);
  Choose(5);
  ASSERT_TRUE(Answer("Enter pass phrase:", JanePass)) << S.Describe();
  ASSERT_TRUE(Holds(working, "-----BEGIN PGP SIGNATURE-----")) << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();
  std::string verdict;
  RunTool({"gpg", "--homedir", Gnupg, "--batch", "--verify", working},
          {"HOME=/nonexistent", PathEnv(), "LANG=C.UTF-8"}, verdict);
  EXPECT_TRUE(Contains(verdict, "Good signature from \"Jane Doe")) << verdict;

  // A quoted message to Jane decrypted in place.
  ASSERT_TRUE(GpgIn(Gnupg, {"--armor", "--encrypt", "--trust-model", "always", "--recipient",
                            "jane@example.org"}, out, "Meet me at noon.\n"));
  Spill(working, "Jo wrote:\n" + Quote("> ", out));
  S.Keys({"d"});
  ASSERT_TRUE(Answer("Enter pass phrase:", JanePass)) << S.Describe();
  ASSERT_TRUE(S.WaitFor("Press any key..", 30000)) << S.Describe();
  S.Keys({"Space"});
  ASSERT_TRUE(Holds(working, "Meet me at noon.")) << S.Describe();
  ASSERT_TRUE(Menu()) << S.Describe();

  // A key in a message goes into the GnuPG home, where gpg sees it.
  Spill(working, "Carol's key:\n" + CarolKey);
  S.Keys({"d"});
  ASSERT_TRUE(Answer("Do you want to add this keyfile to keyring", "y")) << S.Describe();
  ASSERT_TRUE(S.WaitFor("Key added to the public ring:", 30000)) << S.Describe();
  S.Keys({"Space"});
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(GpgUserIds(), (std::vector<std::string>{JaneId, BobId, Carol}));

  // One imported with gpg is in the list at once.
  ASSERT_TRUE(GpgIn(Gnupg, {"--import"}, out, DaveKey)) << out;
  Choose(4);
  S.Keys({"C-y"});
  ASSERT_TRUE(Answer("UserId:", "?")) << S.Describe();
  std::vector<std::string> ids = GpgUserIds();
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_TRUE(ListShows(ids)) << S.Describe();
  S.Keys({"Escape"});
  ASSERT_TRUE(S.WaitFor("UserId:")) << S.Describe();
  S.Keys({"C-y", "Enter"});
  ASSERT_TRUE(Menu()) << S.Describe();

  S.Keys({"Escape"});  // the plain text decrypted before is still there
  ASSERT_TRUE(S.WaitFor("You have not encrypted the reply! Do you still wish to exit?"))
      << S.Describe();
  S.Keys({"y"});
  e2e::ExitStatus status;
  ASSERT_TRUE(S.WaitExit(status)) << S.Describe();
  EXPECT_EQ(status.Code, 0);
  ExpectNothingOfOursInTheHome();
}

// mutt, and NeoMutt with the same settings, start Orvenix as their editor
// on a message with the headers to edit; what they send goes to the right
// recipient with its headers, and gpg decrypts its body.
TEST_F(GnupgHomeE2E, MuttSendsTheEncryptedReplyWithItsHeaders) {
  const char* const clients[] = {"/usr/bin/mutt", "/usr/bin/neomutt"};
  int tried = 0;
  for (const std::string client : clients) {
    if (!Exists(client)) continue;
    SCOPED_TRACE(client);
    ++tried;
    const std::string sent = S.Root() + "/sent", args = S.Root() + "/sent-to";
    const std::string sendmail = S.Root() + "/sendmail";
    unlink(sent.c_str());
    unlink(args.c_str());
    // A stand-in for sendmail: the arguments it was given and the message.
    Spill(sendmail, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args + "'\ncat > '" + sent + "'\n");
    chmod(sendmail.c_str(), 0700);
    const std::string body = S.Root() + "/body.txt";
    Spill(body, Body);
    const std::string muttrc = S.Home() + "/muttrc";
    Spill(muttrc, "set editor=\"" + e2e::Program("orvenix") + "\"\n"
                  "set edit_headers=yes\n"
                  "set autoedit=yes\n"
                  "set include=yes\n"
                  "unset crypt_autosign\n"
                  "unset crypt_autoencrypt\n"
                  "unset crypt_replyencrypt\n"
                  "unset crypt_replysign\n"
                  "unset text_flowed\n"
                  "set sendmail=\"" + sendmail + "\"\n"
                  "set from=\"" + JaneId + "\"\n"
                  "set use_from=yes\n"
                  "set record=\"\"\n"
                  "set copy=no\n"
                  "set postpone=no\n"
                  "set folder=\"" + Mail + "\"\n"
                  "set spoolfile=\"" + Mail + "/inbox\"\n"
                  "set charset=\"utf-8\"\n");
    Spill(Mail + "/inbox", "");
    e2e::StartOptions options;
    options.Dir = Mail;
    options.Env = Env();
    ASSERT_TRUE(S.Start({client, "-n", "-F", muttrc, "-s", "The plan", "-i", body,
                         "bob@example.org"},
                        options));
    if (tried == 1) {
      ASSERT_TRUE(FirstStart()) << S.Describe();
    } else {
      ASSERT_TRUE(Menu(20000)) << S.Describe();
    }
    Choose(4);
    S.Keys({"C-y"});
    ASSERT_TRUE(Answer("UserId:", "bob")) << S.Describe();
    ASSERT_TRUE(UseUncertified()) << S.Describe();
    ASSERT_TRUE(Menu()) << S.Describe();
    S.Keys({"Escape"});
    ASSERT_TRUE(S.WaitFor("Do you wish to save your message and quit?")) << S.Describe();
    S.Keys({"Enter"});
    // The compose menu: send.
    ASSERT_TRUE(S.WaitFor("y:Send", 20000)) << S.Describe();
    S.Keys({"y"});
    e2e::ExitStatus status;
    ASSERT_TRUE(S.WaitExit(status, 20000)) << S.Describe();
    EXPECT_EQ(status.Code, 0);

    EXPECT_TRUE(Contains(Slurp(args), "bob@example.org\n")) << Slurp(args);
    const std::string message = Slurp(sent);
    const size_t end = message.find("\n\n");
    ASSERT_NE(end, std::string::npos) << message;
    const std::string headers = "\n" + message.substr(0, end + 1);
    EXPECT_TRUE(Contains(headers, "\nTo: bob@example.org\n")) << headers;
    EXPECT_TRUE(Contains(headers, "\nSubject: The plan\n")) << headers;
    EXPECT_TRUE(Contains(headers, "\nFrom: " + std::string(JaneId) + "\n")) << headers;
    Spill(S.Root() + "/body.asc", message.substr(end + 2));
    EXPECT_EQ(Decrypted(BobHome, S.Root() + "/body.asc"), Body);
  }
  if (tried == 0) GTEST_SKIP() << "mutt is not installed";
  ExpectNothingOfOursInTheHome();
}

}  // namespace
