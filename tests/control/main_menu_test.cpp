// The main menu's loop and its message operations on the scripted machine,
// which plays PGP: it writes the output a run should leave, or not.
#include <gtest/gtest.h>

#include "residue.h"
#include "screen_fixture.h"

namespace {

using MenuTest = ScreenTest;

const char Armoured[] = "-----BEGIN PGP MESSAGE-----\r\nhQEMA\r\n-----END PGP MESSAGE-----\r\n";

// A reply that quotes an encrypted block, and has a line of its own that
// must not gain the quote prefix.
const char Quoted[] =
    "Hi,\r\n"
    " JD> -----BEGIN PGP MESSAGE-----\r\n"
    " JD> hQEMA\r\n"
    " JD> -----END PGP MESSAGE-----\r\n";

TEST_F(MenuTest, EncryptPutsTheNewArmouredResultInPlaceAndHandsItBack) {
  PlayPgp = [&](const ProgramCall&) {
    WriteFile(Asc(), Armoured);
    return 0;
  };
  Start();
  Choose(4);
  Type("jane");
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  ASSERT_EQ(PgpCalls().size(), 1u);
  // The key checked at the prompt is the one PGP is given.
  EXPECT_EQ(PgpCalls()[0].Args, (std::vector<std::string>{"-ea", Path("REPLY.TMP"), JaneKey}));
  EXPECT_EQ(ReadFile(Asc()), Armoured);
  EXPECT_FALSE(Exists(Path("REPLY.TMP")));
  EXPECT_TRUE(Empty(Path("tmp")));
}

TEST_F(MenuTest, NoNewOutputLeavesTheMessageAsItWas) {
  // Three failed encryptions: PGP leaves nothing; an old result lies there
  // already and PGP does not replace it; the PGP program is missing.
  std::string box1, box2, missing, box3;
  Start();
  Choose(4);
  Type("jane");
  Grab(box1, 12);
  AnyKey();
  Rec.QueueCall([&] { WriteFile(Asc(), "an old result\r\n"); });
  Choose(4);
  Type("");  // the prompt still holds Jane
  Grab(box2, 12);
  AnyKey();
  Rec.QueueCall([&] { Config.SetPgpCommand(Path("bin/nosuch")); });
  Choose(4);
  Type("");
  Grab(missing, 12);
  AnyKey();
  Grab(box3, 12);
  AnyKey();
  Rec.QueueCall([&] { EXPECT_EQ(Message(), Original); });
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_EQ(PgpCalls().size(), 2u);
  for (auto* box : {&box1, &box2, &box3})
    EXPECT_TRUE(Has(*box, "Error! I can't find " + Asc())) << *box;
  EXPECT_TRUE(Has(missing, "File " + Path("bin/nosuch") + " does not exist!")) << missing;
  // The message got its name back over the old result.
  EXPECT_EQ(ReadFile(Asc()), Original);
}

TEST_F(MenuTest, DecryptStripsQuotesRestoresThemAndWarnsOnQuit) {
  WriteFile(::Run.MessageFile, Quoted);
  std::string seen, warning, save;
  PlayPgp = [&](const ProgramCall& c) {
    seen = ReadFile(c.Args.at(0));
    WriteFile(Path("REPLY"), "Secret plan\r\n\r\nbye\r\n");
    return 0;
  };
  PlayEditor = [&](const ProgramCall&) {
    // The highlight went back to "Message editor".
    EXPECT_TRUE(::Run.MessageDecrypted);
  };
  Start();
  Choose(2);
  AnyKey();          // the pause after PGP
  Settle();
  Rec.QueueKey(13);  // the item under the bar
  Settle();
  Rec.QueueKey(27);
  Grab(warning, 13);
  Rec.QueueKey(13);  // No, the default
  Choose(5);         // signing replaces the plain text
  Settle();
  Rec.QueueKey(27);
  Grab(save, 11);
  Rec.QueueKey('Y');
  PlayPgp = [&, first = PlayPgp](const ProgramCall& c) {
    if (c.Args.at(0) != "-sat") return first(c);
    WriteFile(Asc(), "-----BEGIN PGP SIGNED MESSAGE-----\r\n");
    return 0;
  };
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_EQ(seen,
            "Hi,\r\n-----BEGIN PGP MESSAGE-----\r\nhQEMA\r\n-----END PGP MESSAGE-----\r\n");
  ASSERT_EQ(PgpCalls().size(), 2u);
  EXPECT_EQ(PgpCalls()[0].Args, (std::vector<std::string>{Path("REPLY.TMP")}));
  EXPECT_EQ(Calls.at(1).Path, Path("bin/editor"));
  EXPECT_TRUE(Has(warning, "You have not encrypted the reply! Do you still wish to exit? No"))
      << warning;
  EXPECT_GE(Rec.Beeps, 1);
  EXPECT_TRUE(Has(save, "Do you wish to save your message and quit? Yes")) << save;
  EXPECT_FALSE(Exists(Path("REPLY")));
  EXPECT_EQ(ReadFile(Asc()), "-----BEGIN PGP SIGNED MESSAGE-----\r\n");
}

TEST_F(MenuTest, DecryptedTextGetsTheQuotePrefixBack) {
  WriteFile(::Run.MessageFile, Quoted);
  PlayPgp = [&](const ProgramCall&) {
    WriteFile(Path("REPLY"), "Secret plan\r\n\r\n> kept\r\nbye\r\n");
    return 0;
  };
  const std::string decrypted = "Hi,\r\n JD> Secret plan\r\n\r\n> kept\r\n JD> bye\r\n";
  Start();
  Choose(2);
  AnyKey();
  Settle();
  Rec.QueueCall([&] {
    EXPECT_EQ(Message(), decrypted);
    EXPECT_EQ(::Run.QuotePrefix, " JD> ");
    EXPECT_TRUE(::Run.MessageDecrypted);
    Rec.RequestTerminate();
  });
  EXPECT_EQ(RunScreen(), 1);
  EXPECT_EQ(ReadFile(Asc()), decrypted);
}

// The plain text takes the place of the block it came from; every other
// byte of the reply stays where it was: the greeting, the attribution
// line, a second block (quoted still), the user's own long line, the line
// ends as they were.
TEST_F(MenuTest, DecryptPutsThePlainTextInPlaceOfItsBlockOnly) {
  const std::string before =
      "Hi Jo,\r\n\r\nOn Monday, Jo Doe wrote:\r\n";
  const std::string block =
      " JD> -----BEGIN PGP MESSAGE-----\r\n JD> \r\n JD> hQEMA\r\n JD> -----END PGP MESSAGE-----\r\n";
  const std::string after =
      " JD>\r\n JD> -----BEGIN PGP SIGNED MESSAGE-----\r\n JD> signed words\r\n"
      " JD> -----BEGIN PGP SIGNATURE-----\r\n JD> iQEz\r\n JD> -----END PGP SIGNATURE-----\r\n\r\n" +
      std::string(300, 'x') + "\n-- \r\nme";
  WriteFile(::Run.MessageFile, before + block + after);
  std::string seen;
  PlayPgp = [&](const ProgramCall& c) {
    seen = ReadFile(c.Args.at(0));
    WriteFile(Path("REPLY"), "Secret plan\r\n> kept\r\n");
    return 0;
  };
  Start();
  Choose(2);
  AnyKey();
  Quit();
  Settle();
  Rec.QueueKey('Y');  // the warning after a decryption
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_NE(seen.find("\r\n-----BEGIN PGP MESSAGE-----\r\n"), std::string::npos) << seen;
  EXPECT_EQ(ReadFile(Asc()), before + " JD> Secret plan\r\n> kept\r\n" + after);
  EXPECT_FALSE(Exists(Path("REPLY")));
  EXPECT_TRUE(Empty(Path("tmp")));
  EXPECT_EQ(PlaintextResidue({Dir}, "Secret plan\r\n", {Asc()}), "");
}

TEST_F(MenuTest, AFailedDecryptionPutsTheMessageBackWhole) {
  WriteFile(::Run.MessageFile, Quoted);
  WriteFile(Path("REPLY"), "old notes\r\n");  // there before: not PGP's
  std::string box;
  PlayPgp = [&](const ProgramCall&) { return 0; };
  Start();
  Choose(2);
  AnyKey();  // the pause after PGP
  Grab(box, 12);
  AnyKey();
  Rec.QueueCall([&] { EXPECT_EQ(Message(), Quoted); });
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(Has(box, "Error! I can't find the decrypted message!")) << box;
  EXPECT_EQ(ReadFile(Asc()), Quoted);
  EXPECT_EQ(ReadFile(Path("REPLY")), "old notes\r\n");
  EXPECT_TRUE(Empty(Path("tmp")));
}

// A key block: PGP adds the keys to the ring; the message stays as it was
// and the user is told which keys the ring gained.
TEST_F(MenuTest, AddingKeysSaysWhichAndLeavesTheMessage) {
  const std::string mail =
      "Here is my key:\r\n > -----BEGIN PGP PUBLIC KEY BLOCK-----\r\n >\r\n > mQ\r\n"
      " > -----END PGP PUBLIC KEY BLOCK-----\r\n";
  WriteFile(::Run.MessageFile, mail);
  std::string title, line, none;
  int pgpRuns = 0;
  PlayPgp = [&](const ProgramCall&) {
    if (++pgpRuns == 1) {
      ring::Ring r = Fixture(false);
      ring::AddV3Key(r, 0, 1024, 0x0DA7E000, false);
      ring::AddUserId(r, "Dave Outsider <dave@example.net>");
      WriteFile(Path("pgp/PUBRING.PGP"), r.Bytes);
    }
    return 0;
  };
  Start();
  Choose(2);  // no pause: PGP asked before it added
  Grab(title, 4);
  Grab(line, 6);
  AnyKey();
  Rec.QueueCall([&] {
    EXPECT_EQ(Message(), mail);
    EXPECT_FALSE(::Run.MessageDecrypted);
  });
  Choose(2);  // again: nothing new
  Grab(none, 12);
  AnyKey();
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(Has(title, "Key added to the public ring:")) << title;
  EXPECT_TRUE(Has(line, "0x0DA7E000 Dave Outsider <dave@example.net>")) << line;
  EXPECT_TRUE(Has(none, "No key was added to the public ring.")) << none;
  EXPECT_EQ(Rec.Transcript.find("can't find the decrypted"), std::string::npos);
  EXPECT_EQ(ReadFile(Asc()), mail);
  EXPECT_TRUE(Empty(Path("tmp")));
}

// A PGP that writes part of its output and then dies of a signal: the
// output is no result and is wiped, the message stays, and the exit code
// waits on the console for a key.  A decryption whose signature is bad
// keeps its text, and its verdict waits too.
TEST_F(MenuTest, AFailedPgpRunGivesNoResultAndItsVerdictWaitsForAKey) {
  bool leftAfterCrash = true;
  std::string console;
  PlayPgp = [&](const ProgramCall& c) {
    if (c.Args.at(0) == "-ea") {
      WriteFile(Asc(), "-----BEGIN PGP MESSAGE-----\r\nhQEM");
      Rec.PlayedSignal = 11;
    } else {
      WriteFile(Path("REPLY"), "Forged words\r\n");
      Rec.PlayedExitCode = PgpSignatureCode;
    }
    return 0;
  };
  Start();
  Choose(4);
  Type("jane");
  Settle();
  Rec.QueueCall([&] { console = Rec.Transcript; });
  AnyKey();  // "Error #139 during shell" on the console
  AnyKey();  // "Error! I can't find" on the screen
  Rec.QueueCall([&] {
    leftAfterCrash = Exists(Asc());
    EXPECT_EQ(Message(), Original);
    WriteFile(::Run.MessageFile, Quoted);
  });
  Choose(2);
  AnyKey();  // the pause after PGP, with its exit code above
  Quit();
  Settle();
  Rec.QueueKey('Y');
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_NE(console.find("Error #139 during shell"), std::string::npos) << console;
  EXPECT_FALSE(leftAfterCrash);
  EXPECT_NE(Rec.Transcript.find("Error #30 during shell"), std::string::npos);
  EXPECT_EQ(ReadFile(Asc()), "Hi,\r\n JD> Forged words\r\n");
}

TEST_F(MenuTest, VerifyWorksOnTheUnquotedCopyAndWipesBothWorkFiles) {
  const std::string signedReply =
      " > -----BEGIN PGP SIGNED MESSAGE-----\r\n > text\r\n > -----END PGP SIGNATURE-----\r\n";
  WriteFile(::Run.MessageFile, signedReply);
  std::string seen, work, pause;
  bool leftBehind = true;
  PlayPgp = [&](const ProgramCall& c) {
    work = c.Args.at(0);
    seen = ReadFile(work);
    WriteFile(::Run.WorkDir + "Orvenix", "text\r\n");
    return 0;
  };
  Start();
  Choose(3);
  Settle();
  Rec.QueueCall([&] { pause = Rec.Transcript.substr(Rec.Transcript.size() - 20); });
  Rec.QueueKey(' ');  // the pause after PGP
  Settle();
  Rec.QueueCall([&] {
    leftBehind = Exists(::Run.WorkDir + "Orvenix.TMP") || Exists(::Run.WorkDir + "Orvenix");
  });
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_EQ(work.substr(work.rfind('/') + 1), "Orvenix.TMP");
  EXPECT_EQ(seen, "-----BEGIN PGP SIGNED MESSAGE-----\r\ntext\r\n-----END PGP SIGNATURE-----\r\n");
  EXPECT_TRUE(Has(pause, "Press any key..")) << pause;
  EXPECT_FALSE(leftBehind);
  EXPECT_EQ(ReadFile(Asc()), signedReply);
}

TEST_F(MenuTest, SignAndSignEncryptNameTheChosenKeys) {
  Config.SetConfirmPrivateKey(true);
  PlayPgp = [&](const ProgramCall&) {
    WriteFile(Asc(), Armoured);
    return 0;
  };
  Start();
  Choose(5);
  Type("john");
  Choose(6);
  Type("");  // the secret key prompt keeps John
  Type("jane");
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  ASSERT_EQ(PgpCalls().size(), 2u);
  const std::string m = Path("REPLY.TMP");
  EXPECT_EQ(PgpCalls()[0].Args, (std::vector<std::string>{"-sat", m, "-u", JohnKey}));
  EXPECT_EQ(PgpCalls()[1].Args, (std::vector<std::string>{"-esa", m, JaneKey, "-u", JohnKey}));
  EXPECT_NE(Rec.Transcript.find("Executing: " + Pgp + " -esa " + m + " Jane -u John"),
            std::string::npos);
}

TEST_F(MenuTest, SeveralRecipientsAreListedConfirmedAndPassedWhole) {
  std::string title, first, second, third, question, field, declined, none, picked, pickedKey;
  PlayPgp = [&](const ProgramCall&) {
    WriteFile(Asc(), Armoured);
    return 0;
  };
  Start();
  Choose(9);
  Type("jane");
  Type("bob smith");
  Type("zed");
  Type("");
  Grab(title, 4);
  Grab(first, 6);
  Grab(second, 7);
  Grab(third, 8);
  Grab(question, 12);
  Rec.QueueKey('Y');
  // Item 10: "?" opens the key list; cancelled, the prompt shows the text
  // again and Enter opens the list once more.
  Choose(10);
  Type("?smith");
  Settle();
  Rec.QueueKey(27);
  Grab(field, 11);
  Type("");  // the list again
  Settle();
  Rec.QueueExtKey(ScanDown);  // John Smith, below Jane (whose second user id holds smith)
  Rec.QueueKey(13);
  Type("");
  Settle();
  Rec.QueueKey('N');
  Grab(declined, 12);
  Rec.QueueCall([&] {
    picked = ::Run.RecipientList[0];
    pickedKey = ::Run.RecipientKeys[0].Id;
  });
  AnyKey();
  Choose(9);
  Type("");
  Grab(none, 12);
  AnyKey();
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  ASSERT_EQ(PgpCalls().size(), 1u);
  EXPECT_EQ(PgpCalls()[0].Args,
            (std::vector<std::string>{"-ea", Path("REPLY.TMP"), "Jane", "Bob Smith", "Zed"}));
  EXPECT_EQ(::Run.RecipientArgs, "Jane \"Bob Smith\" Zed");
  EXPECT_TRUE(Has(title, "List of message recipients:")) << title;
  EXPECT_TRUE(Has(first, "Jane") && Has(second, "Bob Smith") && Has(third, "Zed"));
  EXPECT_TRUE(Has(question, "Do you wish to proceed to encrypt? Yes")) << question;
  EXPECT_TRUE(Has(field, "?smith")) << field;
  EXPECT_EQ(picked, "John Smith <js@smith.com>");
  EXPECT_EQ(pickedKey, JohnKey);  // a picked recipient goes to PGP as that key
  EXPECT_TRUE(Has(declined, "Sign & encryption aborted!")) << declined;
  EXPECT_TRUE(Has(none, "Aborted multiple encrypt!")) << none;
  EXPECT_EQ(::Run.RecipientCount, 0);
  EXPECT_EQ(ReadFile(Asc()), Armoured);
}

TEST_F(MenuTest, TheTwentiethRecipientEndsTheList) {
  std::string question;
  PlayPgp = [&](const ProgramCall&) { return 0; };
  Start();
  Choose(10);
  for (int i = 1; i <= 20; ++i) Type("p" + std::to_string(i));
  // The question stays on the screen with twenty names.
  Grab(question, 23);
  Rec.QueueKey('Y');
  AnyKey();  // no output
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_EQ(::Run.RecipientCount, 20);
  ASSERT_EQ(PgpCalls().size(), 1u);
  const std::vector<std::string> args = PgpCalls()[0].Args;
  ASSERT_EQ(args.size(), 22u);
  EXPECT_EQ(args[0], "-esa");
  EXPECT_EQ(args[21], "P20");
  EXPECT_TRUE(Has(question, "Do you wish to proceed to sign & encrypt?")) << question;
}

TEST_F(MenuTest, RingPathsRepeatUntilTheFileIsARingAndReachPgp) {
  WriteFile(Path("other.pgp"), Fixture(true).Bytes);
  WriteFile(Path("notes.txt"), "not a ring\r\n");
  std::string missing, notRing, empty;
  PlayPgp = [&](const ProgramCall&) {
    WriteFile(Asc(), Armoured);
    return 0;
  };
  Start();
  Choose(14);
  Type("");  // the public ring stays
  Settle();
  Rec.QueueKey(25);  // Ctrl-Y empties the field
  Type("nosuch");
  Grab(missing, 12);
  AnyKey();
  Settle();
  Rec.QueueKey(25);
  Type("notes.txt");
  Grab(notRing, 12);
  AnyKey();
  Settle();
  Rec.QueueKey(25);
  Type("");  // empty: still not a file
  Grab(empty, 12);
  AnyKey();
  Settle();
  Rec.QueueKey(25);
  Type(Path("other.pgp"));
  Choose(4);
  Type("jane");
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(Has(missing, "The secret key ring does not exist: nosuch")) << missing;
  EXPECT_TRUE(Has(notRing, "The secret key ring is not a key ring: notes.txt")) << notRing;
  EXPECT_TRUE(Has(empty, "The secret key ring does not exist: ")) << empty;
  EXPECT_EQ(::Run.SecRingPath, Path("other.pgp"));
  EXPECT_EQ(Config.SecretRing(), Path("pgp/SECRING.PGP"));
  ASSERT_EQ(PgpCalls().size(), 1u);
  EXPECT_EQ(PgpCalls()[0].Args, (std::vector<std::string>{"-ea", Path("REPLY.TMP"), JaneKey,
                                                          "+SecRing=" + Path("other.pgp")}));
}

TEST_F(MenuTest, AbortAsksAndLeavesNothingUnderEitherName) {
  std::string question;
  bool keptAfterEsc = false;
  Start();
  Choose(17);
  Grab(question, 11);
  Rec.QueueKey('N');
  Rec.QueueCall([&] { EXPECT_EQ(Message(), Original); });
  Choose(17);
  Settle();
  Rec.QueueKey(27);  // Esc keeps the message
  Settle();
  Rec.QueueCall([&] {
    keptAfterEsc = true;
    EXPECT_EQ(Message(), Original);
    WriteFile(Asc(), "appeared meanwhile");
  });
  Choose(17);
  Settle();
  Rec.QueueKey(13);
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(Has(question, "Do you wish to delete your message and quit? Yes")) << question;
  EXPECT_TRUE(keptAfterEsc);
  EXPECT_FALSE(Exists(Asc()));
  EXPECT_FALSE(Exists(Path("REPLY.TMP")));
  EXPECT_TRUE(Empty(Path("tmp")));
}

TEST_F(MenuTest, DecliningToQuitGoesBackToTheMenu) {
  std::string question;
  Start();
  Settle();
  Rec.QueueKey(27);
  Grab(question, 11);
  Rec.QueueKey('N');
  Settle();
  Rec.QueueKey('Q');  // the exit item's letter
  Settle();
  Rec.QueueKey(13);
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(Has(question, "Do you wish to save your message and quit? Yes")) << question;
  EXPECT_EQ(ReadFile(Asc()), Original);
}

TEST_F(MenuTest, SetupConfigurationChangesTheSettingsAndSavesThem) {
  std::string title;
  Start();
  Choose(16);
  Grab(title, 3);
  Rec.QueueKey(13);  // "Text editor"
  Type(std::string(1, char(25)) + "/bin/ed @F");
  Settle();
  Rec.QueueKey(27);
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  EXPECT_TRUE(Has(title, " Configuration ")) << title;
  EXPECT_EQ(Config.EditorCommand(), "/bin/ed @F");
  const std::string file = ReadFile(ConfigPath());
  ASSERT_EQ(file.size(), 777u);
  EXPECT_EQ(file.substr(88, 11), "\x0A/bin/ed @F");
}

TEST_F(MenuTest, TheSpellCheckerRunsOnceBeforeTheFirstEncryption) {
  Config.SetAlwaysCheckSpelling(true);
  PlayPgp = [&](const ProgramCall&) {
    WriteFile(Asc(), Armoured);
    return 0;
  };
  Start();
  Choose(4);
  Type("jane");
  Choose(4);
  Type("");
  Quit();
  EXPECT_EQ(RunScreen(), 0);
  std::vector<std::string> order;
  for (auto& c : Calls) order.push_back(c.Path.substr(c.Path.rfind('/') + 1));
  EXPECT_EQ(order, (std::vector<std::string>{"speller", "pgp", "pgp"}));
}

// SIGTERM or a closed terminal while PGP runs: the plain text PGP wrote is
// wiped and the message goes back under its name as it was.
TEST_F(MenuTest, TerminationWhilePgpDecryptsHandsTheQuotedMessageBack) {
  WriteFile(::Run.MessageFile, Quoted);
  PlayPgp = [&](const ProgramCall& c) {
    // What a PGP leaves when it is cut short: an unfinished output and its
    // own work files.
    WriteFile(Path(".REPLY.pgp-tmp"), "Secret plan\r\n");
    WriteFile(c.Args.back().substr(5) + "/work", "Secret plan\r\n");
    WriteFile(Path("REPLY"), "Secret plan\r\n");
    Rec.RequestTerminate();
    return 0;
  };
  Start();
  Choose(2);
  EXPECT_EQ(RunScreen(), 1);
  EXPECT_EQ(ReadFile(Asc()), Quoted);
  EXPECT_FALSE(Exists(Path("REPLY")));
  EXPECT_FALSE(Exists(Path(".REPLY.pgp-tmp")));
  EXPECT_FALSE(Exists(Path("REPLY.TMP")));
  EXPECT_TRUE(Empty(Path("tmp")));
  EXPECT_EQ(PlaintextResidue({Dir}, "Secret plan\r\n"), "");
}

TEST_F(MenuTest, TerminationWhilePgpEncryptsWipesItsOutput) {
  PlayPgp = [&](const ProgramCall&) {
    WriteFile(Asc(), Armoured);
    Rec.RequestTerminate();
    return 0;
  };
  Start();
  Choose(4);
  Type("jane");
  EXPECT_EQ(RunScreen(), 1);
  EXPECT_EQ(ReadFile(Asc()), Original);
  EXPECT_FALSE(Exists(Path("REPLY.TMP")));
  EXPECT_EQ(PlaintextResidue({Dir}, Original, {Asc()}), "");
}

TEST_F(MenuTest, TerminationInTheMenuHandsTheMessageBack) {
  Start();
  Settle();
  Rec.QueueCall([&] { Rec.RequestTerminate(); });
  EXPECT_EQ(RunScreen(), 1);
  EXPECT_EQ(ReadFile(Asc()), Original);
  EXPECT_FALSE(Exists(Path("REPLY.TMP")));
  EXPECT_TRUE(Empty(Path("tmp")));
}

TEST_F(MenuTest, TerminationInADialogHandsTheMessageBack) {
  Start();
  Choose(4);
  Settle();
  Rec.QueueCall([&] { Rec.RequestTerminate(); });
  EXPECT_EQ(RunScreen(), 1);
  EXPECT_EQ(ReadFile(Asc()), Original);
  EXPECT_TRUE(Empty(Path("tmp")));
}

}  // namespace
