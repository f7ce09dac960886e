// The fixture of the fault tests: Orvenix on a reply with a stand-in
// (e2e_standin) as PGP, editor and spelling checker, two PGP 2.x keys in
// the rings, a group of both, KEY.TXT beside the reply; each operation
// reached from the main menu up to its program run.
#pragma once

#include <algorithm>

#include "../keys/ring_packets.h"
#include "apps/standin.h"
#include "orvenix_fixture.h"

namespace {

// A reply that quotes a block for PGP to read; its plain text is
// standin::Secret.
const char QuotedBlock[] =
    "Jo wrote:\r\n"
    " JD> -----BEGIN PGP MESSAGE-----\r\n"
    " JD> \r\n"
    " JD> hQEMA9standinblock\r\n"
    " JD> -----END PGP MESSAGE-----\r\n";

// A message operation, as FaultsE2E::Begin reaches it.
struct Operation {
  const char* Name;
  bool Quoted;           // works on QuotedBlock, else on Reply
  bool Pauses;           // PGP's output waits for a key
  const char* NoResult;  // shown when the run gave nothing ("" for none)
};

class FaultsE2E : public ReplyE2E {
 protected:
  void SetUp() override {
    ReplyE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string bin = S.Root() + "/bin";
    mkdir(bin.c_str(), 0700);
    PgpProgram = bin + "/pgp";
    ASSERT_EQ(symlink(e2e::Program("e2e_standin").c_str(), PgpProgram.c_str()), 0);
    // Two PGP 2.x keys, as the key prompts read them.
    ring::Ring pub;
    for (auto [id, who] :
         {std::pair<uint32_t, const char*>{0x0B0B0B0B, Bob}, {0x0CCCCCCC, Carol}}) {
      ring::AddV3Key(pub, 794567102, 1024, id, false);
      ring::AddTrust(pub);
      ring::AddUserId(pub, who);
      ring::AddTrust(pub);
    }
    Spill(S.PgpPath() + "/PUBRING.PGP", pub.Bytes);
    Spill(S.PgpPath() + "/SECRING.PGP", "");
    fs::create_directories(S.ConfigHome() + "/orvenix");
    // The group Friends of Bob and Carol, as the group list file holds it.
    std::string group = "\x07"
                        "Friends";
    group += "\x01\x03"
             "Bob";
    group += "\x01\x05"
             "Carol";
    group += '\0';
    Spill(S.ConfigHome() + "/orvenix/GRPLIST.CFG", group);
    Spill(Mail + "/KEY.TXT", "key data\n");
    const std::string standin = e2e::Program("e2e_standin");
    WriteSettings(false, [&](ConfigRecord& r) {
      r.SetEditorCommand(standin + " --edit @F");
      r.SetSpellCommand(standin + " --spell @F");
    });
  }

  void Mode(const std::string& mode) { Spill(S.Home() + "/" + standin::ModeFile, mode); }
  // A designed text, with "@" for the mail directory.
  std::string Designed(const std::string& text) {
    std::string t = text;
    size_t at = t.find('@');
    if (at != std::string::npos) t.replace(at, 1, Mail);
    return t;
  }
  // Waits for the text, then a key.
  bool See(const std::string& text, const char* key = "Space") {
    if (!S.WaitFor(text, 20000)) return false;
    return S.Keys({key});
  }

  // The keys of the operation up to its program run.
  bool Begin(const Operation& op) {
    const std::string name = op.Name;
    if (name == "decrypt") return S.Keys({"d"});
    if (name == "verify") return S.Keys({"v"});
    if (name == "sign") {
      Choose(5);
      return true;
    }
    if (name == "encrypt" || name == "sign_and_encrypt") {
      Choose(name == "encrypt" ? 4 : 6);
      return S.WaitFor("UserId:") && S.Keys({"C-y"}) && S.Type("bob") && S.Keys({"Enter"});
    }
    if (name == "several") {
      Choose(9);
      int person = 0;
      for (const char* who : {"bob", "carol", ""}) {
        if (!S.WaitFor("Person #" + std::to_string(++person) + ":")) return false;
        S.Type(who);
        S.Keys({"Enter"});
      }
      return See("Do you wish to proceed to encrypt?", "Enter");
    }
    if (name == "group") {
      Choose(7);
      if (!S.WaitFor(" Group Managment ")) return false;
      S.Keys({"Home", "Enter"});
      if (!S.WaitFor("This is the group to encrypt to")) return false;
      S.Keys({"C-y"});
      S.Type("friends");
      S.Keys({"Enter"});
      return See("Do you wish to proceed to encrypt? Yes", "Enter");
    }
    if (name == "armour_file" || name == "armour_message") {
      Choose(15);
      if (!S.WaitFor(" Utility Menu ")) return false;
      S.Keys({"Home"});
      for (int i = 0; i < (name == "armour_file" ? 2 : 3); ++i) S.Keys({"Down"});
      S.Keys({"Enter"});
      if (name == "armour_message") return true;
      if (!S.WaitFor("Type in filename to Armour-import into message")) return false;
      S.Keys({"C-y"});
      S.Type("KEY.TXT");
      return S.Keys({"Enter"});
    }
    if (name == "extract_key") {
      Choose(12);
      if (!S.WaitFor(" Key Utility Menu ")) return false;
      S.Keys({"p"});
      if (!S.WaitFor("Type the key to extract")) return false;
      S.Keys({"C-y"});
      S.Type("bob");
      return S.Keys({"Enter"});
    }
    if (name == "editor") {
      Choose(1);
      return true;
    }
    if (name == "spelling") {
      Choose(8);
      return true;
    }
    return false;
  }
  // From the operation's own menu back to the main menu.
  bool Back(const Operation& op) {
    const std::string name = op.Name;
    if (name == "group" || name == "armour_file" || name == "armour_message" ||
        name == "extract_key") {
      if (!S.WaitUntil([](const e2e::Screen& s) {
            return (s.Contains(" Group Managment ") || s.Contains(" Utility Menu ") ||
                    s.Contains(" Key Utility Menu ")) &&
                   !s.Contains("Press any key") && !s.Contains("Error");
          }))
        return false;
      S.Keys({"Escape"});
    }
    return Menu();
  }

  // The names in the mail directory.
  std::vector<std::string> MailFiles() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(Mail)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // What every run cut short must leave: the reply as it came under its
  // name, nothing else beside it, no work files, no plain text anywhere
  // but in the reply; exit code 1 and the terminal as it was.
  void ExpectHandedBack(const std::string& reply, bool terminalThere = true) {
    e2e::ExitStatus status;
    ASSERT_TRUE(S.WaitExit(status, 20000)) << S.Describe();
    EXPECT_EQ(status.Code, 1) << "signal " << status.Signal;
    if (terminalThere) {
      EXPECT_TRUE(status.TerminalRestored()) << status.TtyBefore << " / " << status.TtyAfter;
    }
    EXPECT_EQ(Slurp(Message), reply);
    EXPECT_EQ(MailFiles(), (std::vector<std::string>{"KEY.TXT", "REPLY.ASC"}));
    EXPECT_TRUE(TempEmpty());
    EXPECT_EQ(Residue(standin::Secret), "");
    EXPECT_EQ(Residue(Reply, {Message}), "");
  }
};

}  // namespace
