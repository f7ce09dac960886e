// Pictures of the main screens for the README, taken from the real program
// in a real terminal (tmux, through the end-to-end harness):
//
//   e2e_screens OUTPUT-DIRECTORY KEY-FILE
//
// The demo: a throwaway home whose PUBRING.PGP holds the keys of KEY-FILE
// (tests/e2e/screens/demo-keys.asc, made once by gpg), added with the pgp
// command; a tagline file; a reply that quotes a signed message; settings
// with the clock and the screen saver off and a fixed TZ, so that the
// same tree gives the same pictures.  For each picture the program is
// started on the reply, driven to the screen, and once the screen has
// settled it is captured with its colours and written as OUTPUT/NAME.svg.
// The programs are ORVENIX_BIN's orvenix, pgp and e2e_launch.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/config.h"
#include "harness.h"
#include "svg.h"

namespace {

// Twenty lines, the viewer's page: a quoted clear-signed message (made
// once by gpg with the demo key of Alice) and a tagline.
const char ReplyText[] =
    "Hello Alice, thanks for the note. You wrote:\r\n"
    " AA> -----BEGIN PGP SIGNED MESSAGE-----\r\n"
    " AA> Hash: SHA256\r\n"
    " AA>\r\n"
    " AA> Jo,\r\n"
    " AA>\r\n"
    " AA> the meeting moved to Thursday at ten. Bring the signed\r\n"
    " AA> contract and both keys; I will bring the coffee.\r\n"
    " AA>\r\n"
    " AA> Alice\r\n"
    " AA> -----BEGIN PGP SIGNATURE-----\r\n"
    " AA>\r\n"
    " AA> iIgEARYIADAWIQQ8DxbzVb+Z4OzMIH3QJYEie2NXBgUCZ8/0iBIcYWxpY2VAZXhh\r\n"
    " AA> bXBsZS5vcmcACgkQ0CWBIntjVwZ+swD9FEappHBvNoasXuh5+9BSfkYoSePG8rvP\r\n"
    " AA> z73kaypHeT0A+weLVX5u1Cir3/YnhV2LO04fx0s1nP3HEkS4U2I2B4QL\r\n"
    " AA> =6gUE\r\n"
    " AA> -----END PGP SIGNATURE-----\r\n"
    "\r\n"
    "Thursday at ten is fine; both of your keys are in my ring now.  Jo\r\n"
    "... A backup is the copy you wish you had made yesterday.\r\n";

const char TaglineText[] =
    "[COMMENT]Computers\r\n"
    "A backup is the copy you wish you had made yesterday.\r\n"
    "There are 10 kinds of people: those who read binary and those who don't.\r\n"
    "To err is human; to really foul things up takes a computer.\r\n"
    "The modem is fine. The cat unplugged it again.\r\n"
    "[COMMENT]Mail and PGP\r\n"
    "This message was encrypted twice for extra privacy.\r\n"
    "Trust the key, verify the fingerprint.\r\n"
    "My other key is a 4096-bit one.\r\n"
    "Reply quoted, tagline added, key checked. Time for coffee.\r\n"
    "[ALTLIST]MORE.TAG More taglines: offline mail readers\r\n"
    "[COMMENT]Sayings\r\n"
    "A clean desk is a sign of a full disk.\r\n"
    "Never trust a computer you can't throw out of a window.\r\n"
    "Old programmers never die; they just lose their memory.\r\n"
    "When all else fails, read the manual.\r\n";

std::string PathEnv() {
  const char* p = getenv("PATH");
  return std::string("PATH=") + (p ? p : "/usr/bin:/bin");
}

class Demo {
 public:
  bool Prepare(const std::string& keyFile) {
    if (!S.Ok()) return Fail("no throwaway directory");
    Mail = S.Root() + "/mail";
    mkdir(Mail.c_str(), 0700);
    std::string out;
    const std::vector<std::string> env = {"HOME=" + S.Home(), "PGPPATH=" + S.PgpPath(),
                                          "GNUPGHOME=" + S.PgpPath(), PathEnv(), "LANG=C.UTF-8"};
    if (!e2e::RunTool({e2e::Program("pgp"), "-ka", keyFile, "+batchmode"}, env, out))
      return Fail("pgp -ka " + keyFile + " failed:\n" + out);
    e2e::RunTool({"gpgconf", "--homedir", S.PgpPath(), "--kill", "all"}, {PathEnv()}, out);
    e2e::Spill(S.ConfigHome() + "/TAGLINES.TAG", TaglineText);

    ConfigRecord r;
    std::memcpy(r.Bytes, ConfigHeaderText, ConfigHeaderSize);
    r.SetStoredSize(ConfigRecordSize);
    r.SetEditorCommand("/bin/true @F");
    r.SetSpellCommand("/bin/true @F");
    r.SetPublicRing(S.PgpPath() + "/PUBRING.PGP");
    r.SetSecretRing(S.PgpPath() + "/SECRING.PGP");
    r.SetPgpCommand(e2e::Program("pgp"));
    r.SetTaglineFile(S.ConfigHome() + "/TAGLINES.TAG");
    r.SetGroupListFile(S.ConfigHome() + "/orvenix/GRPLIST.CFG");
    r.SetScreenSaverDelay(0);
    r.SetShowClock(false);
    r.SetLastEnterInSig(true);
    std::filesystem::create_directories(S.ConfigHome() + "/orvenix");
    e2e::Spill(S.ConfigHome() + "/orvenix/ORVENIX.CFG",
               std::string(reinterpret_cast<const char*>(r.Bytes), ConfigRecordSize));
    return true;
  }

  // Orvenix on a fresh copy of the reply, up to its main menu.
  bool Start() {
    e2e::Spill(Mail + "/REPLY.MSG", ReplyText);
    e2e::StartOptions options;
    options.Dir = Mail;
    options.Env = {"TZ=UTC0"};
    if (!S.Start({e2e::Program("orvenix"), "REPLY.MSG"}, options)) return Fail("tmux failed");
    return Wait([](const e2e::Screen& s) {
      return s.Contains(" Main Menu ") && s.Contains("Quit and save") && !s.Contains("Press any key");
    }, "the main menu");
  }

  bool Wait(const std::function<bool(const e2e::Screen&)>& done, const std::string& what) {
    if (!S.WaitUntil(done, 30000)) return Fail("no " + what + " on the screen");
    return true;
  }
  bool WaitFor(const std::string& text) {
    return Wait([&](const e2e::Screen& s) { return s.Contains(text); }, "\"" + text + "\"");
  }
  // Main-menu item n (1 = the first).
  void Choose(int n) {
    S.Keys({"Home"});
    for (int i = 1; i < n; ++i) S.Keys({"Down"});
    S.Keys({"Enter"});
  }
  void Down(int count) {
    for (int i = 0; i < count; ++i) S.Keys({"Down"});
  }

  bool Shoot(const std::string& dir, const std::string& name) {
    if (!S.WaitStable(600, 20000)) return Fail("the screen does not settle");
    const std::string file = dir + "/" + name + ".svg";
    e2e::Spill(file, e2e::ScreenSvg(S.Capture()));
    if (!e2e::Exists(file)) return Fail("cannot write " + file);
    printf("%s\n", file.c_str());
    return true;
  }

  bool Fail(const std::string& why) {
    fprintf(stderr, "e2e_screens: %s\n", why.c_str());
    if (S.Ok()) fprintf(stderr, "%s", S.Describe().c_str());
    return false;
  }

  e2e::Session S;
  std::string Mail;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: e2e_screens OUTPUT-DIRECTORY KEY-FILE\n");
    return 2;
  }
  if (!e2e::HaveTmux()) {
    fprintf(stderr, "e2e_screens: tmux is needed\n");
    return 1;
  }
  const std::string dir = argv[1];
  const std::string keys = std::filesystem::absolute(argv[2]).string();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);

  Demo d;
  if (!d.Prepare(keys)) return 1;
  struct Picture {
    const char* Name;
    std::function<bool()> Drive;  // from the main menu to the screen
  };
  const Picture pictures[] = {
      {"main-menu", [] { return true; }},
      {"key-list",
       [&] {
         d.Choose(4);  // Encrypt message
         if (!d.WaitFor("UserId:")) return false;
         d.S.Type("?");
         d.S.Keys({"Enter"});
         if (!d.WaitFor("Please select a key to use")) return false;
         d.Down(2);
         return d.WaitFor("Bob Brown") && d.WaitFor("3072");
       }},
      {"tagline-selector",
       [&] {
         d.Choose(15);  // Utility function menu
         if (!d.WaitFor(" Utility Menu ")) return false;
         d.S.Keys({"t"});
         if (!d.WaitFor("add again?")) return false;  // the reply ends in a tagline
         d.S.Keys({"y"});
         if (!d.WaitFor("Select tagline for message") || !d.WaitFor("Computers")) return false;
         d.Down(3);
         return true;
       }},
      {"viewer",
       [&] {
         d.S.Keys({"l"});  // Look at the message
         return d.WaitFor("Use arrow keys to scroll this message") && d.WaitFor("Hello Alice");
       }},
      {"configuration",
       [&] {
         d.Choose(16);  // Setup configuration
         return d.WaitFor(" Configuration ") && d.WaitFor("Write last enter in sig");
       }},
      {"colour-chart",
       [&] {
         d.Choose(16);
         if (!d.WaitFor("Write last enter in sig")) return false;
         d.Choose(24);  // Color configuration
         if (!d.WaitFor(" Color Configuration ")) return false;
         d.S.Keys({"Enter"});  // Clock
         return d.WaitFor("Choose color from chart") && d.WaitFor("Sample text");
       }},
  };
  for (const Picture& p : pictures) {
    if (!d.Start() || !p.Drive() || !d.Shoot(dir, p.Name)) {
      fprintf(stderr, "e2e_screens: the picture %s was not taken\n", p.Name);
      return 1;
    }
  }
  return 0;
}
