// The group menu and the key utility menu in a real terminal against real
// GnuPG: a group built in the menu is kept and every member decrypts what
// was encrypted to it; a key generated in the key menu signs another key,
// the signature goes again, and the keys extracted into the message are
// imported with gpg elsewhere.
#include "orvenix_fixture.h"

namespace {

class MenusE2E : public OrvenixE2E {
 protected:
  // A sub-menu of the main menu on the full screen, nothing over it.
  bool SubMenu(const std::string& title) {
    return S.WaitUntil([&](const e2e::Screen& s) {
      return s.Contains(title) && !s.Contains("Press any key") && !s.Contains("UserId:") &&
             !s.Contains("GroupId:") && S.PaneValue("#{alternate_on}") == "1";
    });
  }
  bool Answer(const std::string& prompt, const std::string& text, bool emptyFirst = false) {
    if (!S.WaitFor(prompt, 30000)) return false;
    if (emptyFirst) S.Keys({"C-y"});
    if (!text.empty()) S.Type(text);
    return S.Keys({"Enter"});
  }

  // The fingerprint of the one key whose user id holds who, in the
  // session's key home.
  std::string Fingerprint(const std::string& who) {
    std::string out;
    if (!Gpg({"--with-colons", "--list-keys", who}, out)) return "";
    size_t at = out.find("\nfpr:");
    if (at == std::string::npos) return "";
    std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    return line.substr(line.size() - 41, 40);
  }
};

TEST_F(MenusE2E, AGroupIsKeptAndEveryMemberDecryptsWhatWasEncryptedToIt) {
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(7);
  ASSERT_TRUE(SubMenu(" Group Managment ")) << S.Describe();
  S.Keys({"c"});
  ASSERT_TRUE(Answer("This is the group to create", "friends")) << S.Describe();
  for (const char* who : {"jane", "bob", "?car"}) {
    ASSERT_TRUE(SubMenu(" Group Managment ")) << S.Describe();
    S.Keys({"a"});
    ASSERT_TRUE(Answer("This is the group to add to", "")) << S.Describe();  // Friends still
    ASSERT_TRUE(Answer("This is the key to add", who)) << S.Describe();
  }
  ASSERT_TRUE(S.WaitFor("Please select a key to use")) << S.Describe();
  S.Keys({"Enter"});
  ASSERT_TRUE(SubMenu(" Group Managment ")) << S.Describe();
  S.Keys({"Escape"});
  ASSERT_TRUE(Menu()) << S.Describe();
  const std::string file = S.ConfigHome() + "/orvenix/GRPLIST.CFG";
  const std::string carol = std::string(Carol).substr(0, 25);
  const std::string expected = std::string("\x07" "Friends" "\x01\x04" "Jane" "\x01\x03" "Bob" "\x01") +
                               char(carol.size()) + carol + '\0';
  EXPECT_TRUE(S.WaitUntil([&](const e2e::Screen&) { return Slurp(file) == expected; }))
      << Slurp(file);

  // Opened again, the menu has the group.
  Choose(7);
  ASSERT_TRUE(SubMenu(" Group Managment ")) << S.Describe();
  S.Keys({"Home", "Down", "Down", "Enter"});  // List groups
  ASSERT_TRUE(S.WaitFor("List of groups:")) << S.Describe();
  EXPECT_TRUE(S.Capture().Contains("Friends")) << S.Describe();
  S.Keys({"Space"});
  ASSERT_TRUE(SubMenu(" Group Managment ")) << S.Describe();
  S.Keys({"Home", "Enter"});
  ASSERT_TRUE(Answer("This is the group to encrypt to", "friends")) << S.Describe();
  ASSERT_TRUE(S.WaitFor("Do you wish to proceed to encrypt? Yes")) << S.Describe();
  e2e::Screen list = S.Capture();
  EXPECT_TRUE(list.Contains("List of message recipients:") && list.Contains("Jane") &&
              list.Contains("Bob") && list.Contains(carol))
      << S.Describe();
  S.Keys({"Enter"});
  ASSERT_TRUE(WorkingCopyHolds("-----BEGIN PGP MESSAGE-----")) << S.Describe();
  ASSERT_TRUE(SubMenu(" Group Managment ")) << S.Describe();
  S.Keys({"Escape"});
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);

  // Each member, alone with its own secret key, reads the reply.
  const std::vector<std::pair<std::string, std::string>> members = {
      {"jane@example.org", JanePass}, {"bob@example.org", ""}, {"carol@example.org", ""}};
  for (const auto& [who, pass] : members) {
    std::string key, out;
    ASSERT_TRUE(Gpg({"--armor", "--export-secret-keys", who}, key, pass)) << key;
    const std::string home = NewHome(who.substr(0, who.find('@')));
    ASSERT_TRUE(GpgIn(home, {"--import"}, out, key, pass)) << out;
    ASSERT_TRUE(GpgIn(home, {"--decrypt", Message}, out, "", pass)) << who << "\n" << out;
    EXPECT_TRUE(Contains(out, "the plan stands: Thursday at ten.")) << who << "\n" << out;
  }
  EXPECT_EQ(Residue(Reply), "");
}

// A key added from a hostile mail, first in the ring, whose second user id
// is Bob's: the real Bob picked into a group is kept as his fingerprint,
// and the group's mail goes to his key alone.
TEST_F(MenusE2E, AMemberPickedFromTheListIsTheKeyEncryptedTo) {
  const std::string bob = Fingerprint("bob@example.org");
  ASSERT_EQ(bob.size(), 40u);
  std::string out;
  ASSERT_TRUE(HostileKeyFirst(out)) << out;

  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(7);
  ASSERT_TRUE(SubMenu(" Group Managment ")) << S.Describe();
  S.Keys({"c"});
  ASSERT_TRUE(Answer("This is the group to create", "friends")) << S.Describe();
  ASSERT_TRUE(SubMenu(" Group Managment ")) << S.Describe();
  S.Keys({"a"});
  ASSERT_TRUE(Answer("This is the group to add to", "")) << S.Describe();
  ASSERT_TRUE(Answer("This is the key to add", "?bob")) << S.Describe();
  ASSERT_TRUE(S.WaitFor("Please select a key to use")) << S.Describe();
  EXPECT_TRUE(S.Capture().Contains("Mallory <mallory@evil.example>")) << S.Describe();
  S.Keys({"Down", "Enter"});  // Bob Brown, second
  ASSERT_TRUE(SubMenu(" Group Managment ")) << S.Describe();
  S.Keys({"Home", "Enter"});
  ASSERT_TRUE(Answer("This is the group to encrypt to", "")) << S.Describe();
  ASSERT_TRUE(S.WaitFor("Do you wish to proceed to encrypt? Yes")) << S.Describe();
  EXPECT_TRUE(S.Capture().Contains("0x" + bob)) << S.Describe();
  S.Keys({"Enter"});
  ASSERT_TRUE(WorkingCopyHolds("-----BEGIN PGP MESSAGE-----")) << S.Describe();
  ASSERT_TRUE(SubMenu(" Group Managment ")) << S.Describe();
  S.Keys({"Escape"});
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_EQ(QuitAndSave(), 0);
  const std::string member = "0x" + bob;
  EXPECT_EQ(Slurp(S.ConfigHome() + "/orvenix/GRPLIST.CFG"),
            std::string("\x07" "Friends" "\x01") + char(member.size()) + member + '\0');

  // One recipient, Bob's encryption subkey, and Bob's key reads it.
  std::string subkeys;
  ASSERT_TRUE(Gpg({"--with-colons", "--list-keys", bob}, subkeys)) << subkeys;
  ASSERT_TRUE(Gpg({"--list-packets", Message}, out)) << out;
  size_t encTo = 0;
  for (size_t at = 0; (at = out.find(":pubkey enc packet:", at)) != std::string::npos; ++at) {
    ++encTo;
    const size_t id = out.find("keyid ", at);
    ASSERT_NE(id, std::string::npos) << out;
    EXPECT_TRUE(Contains(subkeys, ":" + out.substr(id + 6, 16) + ":")) << out << subkeys;
  }
  EXPECT_EQ(encTo, 1u) << out;
  ASSERT_TRUE(Gpg({"--decrypt", Message}, out)) << out;
  EXPECT_TRUE(Contains(out, "the plan stands: Thursday at ten.")) << out;
}

TEST_F(MenusE2E, AKeyMadeInTheKeyMenuSignsAnotherAndBothGoIntoTheMessage) {
  WriteSettings(true);  // the user's own key is asked for when signing
  ASSERT_TRUE(StartOrvenix()) << S.Describe();
  Choose(12);
  ASSERT_TRUE(SubMenu(" Key Utility Menu ")) << S.Describe();
  S.Keys({"g"});
  ASSERT_TRUE(Answer("Choose 1, 2, or 3, or enter desired number of bits:", "2"));
  ASSERT_TRUE(Answer("Enter a user ID for your public key:", "Dan New <dan@example.org>"));
  ASSERT_TRUE(Answer("Enter pass phrase:", "dan pass")) << S.Describe();
  ASSERT_TRUE(Answer("Enter same pass phrase again:", "dan pass")) << S.Describe();
  ASSERT_TRUE(SubMenu(" Key Utility Menu ")) << S.Describe();
  const std::string dan = Fingerprint("dan@example.org");
  ASSERT_EQ(dan.size(), 40u);

  // The key list shows the new key: the secret ring was read again.
  S.Keys({"s"});
  ASSERT_TRUE(Answer("This is your private key name", "?dan")) << S.Describe();
  ASSERT_TRUE(S.WaitFor("Please select a key to use")) << S.Describe();
  EXPECT_TRUE(S.Capture().Contains("Dan New <dan@example.org>")) << S.Describe();
  S.Keys({"Enter"});
  ASSERT_TRUE(Answer("This is the key to sign", "bob")) << S.Describe();
  ASSERT_TRUE(S.WaitFor("(y/N)?", 30000)) << S.Describe();
  S.Keys({"y", "Enter"});
  ASSERT_TRUE(Answer("Enter pass phrase:", "dan pass")) << S.Describe();
  ASSERT_TRUE(SubMenu(" Key Utility Menu ")) << S.Describe();

  // Bob's key with the new signature, into the message.
  S.Keys({"p"});
  ASSERT_TRUE(Answer("Type the key to extract, enter for all", "bob")) << S.Describe();
  ASSERT_TRUE(SubMenu(" Key Utility Menu ")) << S.Describe();
  ASSERT_TRUE(WorkingCopyHolds("-----END PGP PUBLIC KEY BLOCK-----")) << S.Describe();

  // The signature goes again (the key prompt keeps Bob).
  S.Keys({"Home", "Down", "Down", "Down", "Down", "Down", "Down", "Enter"});  // Remove sigs
  ASSERT_TRUE(Answer("This is the key to unsign", "")) << S.Describe();
  ASSERT_TRUE(S.WaitFor("Remove this signature (y/N)?", 30000)) << S.Describe();
  S.Keys({"y", "Enter"});
  ASSERT_TRUE(SubMenu(" Key Utility Menu ")) << S.Describe();

  // Every key of the ring, after the question.
  S.Keys({"p"});
  ASSERT_TRUE(Answer("Type the key to extract, enter for all", "", true)) << S.Describe();
  ASSERT_TRUE(S.WaitFor("Extract ENTIRE public keyring to message? No")) << S.Describe();
  S.Keys({"y"});
  ASSERT_TRUE(SubMenu(" Key Utility Menu ")) << S.Describe();
  S.Keys({"Escape"});
  ASSERT_TRUE(Menu()) << S.Describe();
  EXPECT_TRUE(NoWorkFiles());
  EXPECT_EQ(QuitAndSave(), 0);

  const std::string message = Slurp(Message);
  ASSERT_EQ(message.substr(0, std::strlen(Reply)), Reply);
  const std::string end = "-----END PGP PUBLIC KEY BLOCK-----";
  const size_t first = message.find(end);
  ASSERT_NE(first, std::string::npos) << message;
  const std::string bobBlock = message.substr(0, first + end.size());
  const std::string allBlock = message.substr(first + end.size());
  std::string out;
  // Imported elsewhere: Bob signed by the new key, then every key with
  // that signature gone.
  const std::string a = NewHome("a"), b = NewHome("b");
  ASSERT_TRUE(GpgIn(a, {"--import"}, out, bobBlock)) << out;
  ASSERT_TRUE(GpgIn(a, {"--with-colons", "--list-sigs", "bob@example.org"}, out)) << out;
  EXPECT_TRUE(Contains(out, dan.substr(24))) << out;
  ASSERT_TRUE(GpgIn(b, {"--import"}, out, allBlock)) << out;
  ASSERT_TRUE(GpgIn(b, {"--with-colons", "--list-keys"}, out)) << out;
  for (const char* who : {"jane@example.org", "bob@example.org", "carol@example.org",
                          "dan@example.org"})
    EXPECT_TRUE(Contains(out, who)) << who << "\n" << out;
  ASSERT_TRUE(GpgIn(b, {"--with-colons", "--list-sigs", "bob@example.org"}, out)) << out;
  EXPECT_FALSE(Contains(out, dan.substr(24))) << out;
}

}  // namespace
