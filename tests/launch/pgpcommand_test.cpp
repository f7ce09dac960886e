#include "launch/pgpcommand.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "config/config.h"
#include "run/message_files.h"
#include "launch_fixture.h"

using Args = std::vector<std::string>;

class PgpCommandTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    Config.SetPgpCommand("/opt/pgp/pgp");
    Config.SetPublicRing("/keys/PUBRING.PGP");
    Config.SetSecretRing("/keys/SECRING.PGP");
    Config.SetAlternateKeyrings(false);
    ::Run.PubRingPath = "/keys/PUBRING.PGP";
    ::Run.SecRingPath = "/keys/SECRING.PGP";
    ::Run.MessageFile = "/mail/REPLY.TMP";
    ::Run.MessageDir = "/mail/";
    ::Run.MessageName = "REPLY";
    ::Run.MessageExt = ".TMP";
    W = ::Run.WorkDir;
  }

  PgpCall Build(PgpAction action, const PgpRequest& request) {
    PgpCall call;
    EXPECT_TRUE(BuildPgpCall(action, request, call));
    return call;
  }

  std::string W;
};

TEST_F(PgpCommandTest, QuoteUserId) {
  struct {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"Jane Doe", "\"Jane Doe\""}, {"jane", "jane"},          {"", "\"\""},
      {"Jane \"JD\" Doe", "Jane \"JD\" Doe"}, {"a\"b", "a\"b"}, {"0x1234ABCD", "0x1234ABCD"},
  };
  for (auto& c : cases) EXPECT_EQ(QuoteUserId(c.text), c.quoted) << c.text;
}

TEST_F(PgpCommandTest, RingOptionsNameTheRingsThatDiffer) {
  struct {
    const char* pub;
    const char* sec;
    bool alternate;
    const char* options;
  } cases[] = {
      {"/keys/PUBRING.PGP", "/keys/SECRING.PGP", false, ""},
      {"/keys/PUBRING.PGP", "/keys/SECRING.PGP", true,
       " +PubRing=/keys/PUBRING.PGP +SecRing=/keys/SECRING.PGP"},
      {"/other/pub.pgp", "/keys/SECRING.PGP", false, " +PubRing=/other/pub.pgp"},
      {"/keys/PUBRING.PGP", "/other/sec.pgp", false, " +SecRing=/other/sec.pgp"},
      {"/keys/pubring.pgp", "/o/s", false, " +PubRing=/keys/pubring.pgp +SecRing=/o/s"},
  };
  for (auto& c : cases) {
    ::Run.PubRingPath = c.pub;
    ::Run.SecRingPath = c.sec;
    Config.SetAlternateKeyrings(c.alternate);
    EXPECT_EQ(RingOptions(), c.options) << c.pub << " " << c.sec;
  }
  // As arguments the paths hold blanks whole and are absolute, since PGP
  // runs in its own directory.
  mkdir(Path("my rings").c_str(), 0700);
  ASSERT_EQ(chdir(Dir.c_str()), 0);
  ::Run.PubRingPath = "my rings/pub.pgp";
  ::Run.SecRingPath = "/keys/SECRING.PGP";
  Config.SetAlternateKeyrings(false);
  EXPECT_EQ(RingOptionArgs(), Args{"+PubRing=" + Dir + "/my rings/pub.pgp"});
  EXPECT_EQ(RingOptions(), " +PubRing=my rings/pub.pgp");
}

// Every action: the arguments, the text shown, what it must leave, and
// whether it pauses.
TEST_F(PgpCommandTest, EveryAction) {
  using A = PgpAction;
  ::Run.SecretUserId = "My Key";
  Config.SetSwapOnPgp(true);
  const std::string m = "/mail/REPLY.TMP", asc = "/mail/REPLY.ASC";
  const Args u = {"-u", "My Key"};
  auto with = [](Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  PgpRequest jane;
  jane.Key = "Jane Doe";
  PgpRequest many;
  many.Recipients = {"Jane Doe", "bob", "a;b", "$(rm -rf ~)", "q\"uote", "`id`"};
  PgpRequest all;  // empty key: every key
  PgpRequest file;
  file.File = "/docs/notes.txt";
  struct {
    A action;
    PgpRequest request;
    std::string shown;
    Args args;
    std::string output;
    bool pause;
  } cases[] = {
      {A::Decrypt, {}, " " + m, {m}, "/mail/REPLY", true},  // a signature's verdict stays
      {A::Verify, {}, " " + W + "Orvenix.TMP", {W + "Orvenix.TMP"}, "", true},
      {A::Encrypt, jane, " -ea " + m + " \"Jane Doe\" -u \"My Key\"",
       with({"-ea", m, "Jane Doe"}, u), asc, false},
      {A::Sign, {}, " -sat " + m + " -u \"My Key\"", with({"-sat", m}, u), asc, false},
      {A::SignEncrypt, jane, " -esa " + m + " \"Jane Doe\" -u \"My Key\"",
       with({"-esa", m, "Jane Doe"}, u), asc, false},
      {A::EncryptMany, many,
       " -ea " + m + " \"Jane Doe\" bob a;b \"$(rm -rf ~)\" q\"uote `id` -u \"My Key\"",
       with({"-ea", m, "Jane Doe", "bob", "a;b", "$(rm -rf ~)", "q\"uote", "`id`"}, u), asc,
       false},
      {A::SignEncryptMany, many,
       " -esa " + m + " \"Jane Doe\" bob a;b \"$(rm -rf ~)\" q\"uote `id` -u \"My Key\"",
       with({"-esa", m, "Jane Doe", "bob", "a;b", "$(rm -rf ~)", "q\"uote", "`id`"}, u), asc,
       false},
      {A::ArmourMessage, {}, " -at " + m, {"-at", m}, asc, false},
      {A::ArmourFile, file, " -a /docs/notes.txt", {"-a", "/docs/notes.txt"}, "/docs/notes.ASC",
       false},
      {A::GenerateKey, {}, " -kg", {"-kg"}, "", false},
      {A::RevokeKey, jane, " -kr \"Jane Doe\"", {"-kr", "Jane Doe"}, "", false},
      {A::EditKey, jane, " -ke \"Jane Doe\"", {"-ke", "Jane Doe"}, "", false},
      {A::ViewKeys, jane, " -kvc \"Jane Doe\"", {"-kvc", "Jane Doe"}, "", true},
      {A::ViewKeys, all, " -kvc \"\"", {"-kvc", ""}, "", true},
      {A::CheckKey, jane, " -kc \"Jane Doe\"", {"-kc", "Jane Doe"}, "", true},
      {A::UnsignKey, jane, " -krs \"Jane Doe\"", {"-krs", "Jane Doe"}, "", false},
      {A::SignKey, jane, " -ks \"Jane Doe\" -u \"My Key\"", with({"-ks", "Jane Doe"}, u), "",
       false},
      {A::ExtractKeys, jane, " -kxa \"Jane Doe\" " + W + "Orvenix.ASC",
       {"-kxa", "Jane Doe", W + "Orvenix.ASC"}, W + "Orvenix.ASC", false},
      {A::ExtractKeys, all, " -kxa \"\" " + W + "Orvenix.ASC", {"-kxa", "", W + "Orvenix.ASC"},
       W + "Orvenix.ASC", false},
  };
  for (auto& c : cases) {
    PgpCall call = Build(c.action, c.request);
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(call.Program, "/opt/pgp/pgp");
    EXPECT_EQ(call.Shown, "/opt/pgp/pgp" + c.shown);
    EXPECT_EQ(call.Args, c.args);
    EXPECT_EQ(call.Output, c.output);
    EXPECT_EQ(call.Pause, c.pause);
    EXPECT_TRUE(call.Swap);
    EXPECT_EQ(call.Leftover, c.action == A::Verify ? W + "Orvenix" : "");
  }
}

// Without an own key there is no -u; the ring options come last, on every
// action but the two armour actions.
TEST_F(PgpCommandTest, RingOptionsLastAndNoOwnKey) {
  using A = PgpAction;
  ::Run.SecretUserId.clear();
  ::Run.PubRingPath = "/r/pub ring.pgp";
  Config.SetAlternateKeyrings(true);
  Config.SetSwapOnPgp(false);
  const Args rings = {"+PubRing=/r/pub ring.pgp", "+SecRing=/keys/SECRING.PGP"};
  const std::string shownRings = " +PubRing=/r/pub ring.pgp +SecRing=/keys/SECRING.PGP";
  PgpRequest jane;
  jane.Key = "jane";
  jane.Recipients = {"jane"};
  jane.File = "/docs/f";
  for (A a : {A::Decrypt, A::Verify, A::Encrypt, A::Sign, A::SignEncrypt, A::EncryptMany,
              A::SignEncryptMany, A::GenerateKey, A::RevokeKey, A::EditKey, A::ViewKeys,
              A::CheckKey, A::UnsignKey, A::SignKey, A::ExtractKeys}) {
    PgpCall call = Build(a, jane);
    SCOPED_TRACE(call.Shown);
    ASSERT_GE(call.Args.size(), 2u);
    EXPECT_EQ(Args(call.Args.end() - 2, call.Args.end()), rings);
    EXPECT_EQ(call.Shown.substr(call.Shown.size() - shownRings.size()), shownRings);
    EXPECT_EQ(std::find(call.Args.begin(), call.Args.end(), "-u"), call.Args.end());
    EXPECT_FALSE(call.Swap);
  }
  for (A a : {A::ArmourMessage, A::ArmourFile}) {
    PgpCall call = Build(a, jane);
    EXPECT_EQ(call.Args.size(), 2u) << call.Shown;
    EXPECT_EQ(call.Shown.find("+PubRing"), std::string::npos);
  }
}

// A key the user checked or picked goes to PGP as its id, for as long as
// the text is the one it was chosen by; "Executing: " shows the text.
TEST_F(PgpCommandTest, ChosenKeysGoToPgpByTheirIds) {
  const std::string mine = "0x" + std::string(40, 'A'), jane = "0x" + std::string(16, 'B'),
                    bob = "0x" + std::string(40, 'C');
  ::Run.SecretUserId = "My Key";
  ::Run.SecretKey = {"My Key", mine};
  PgpRequest req;
  req.Key = "Jane Doe";
  req.KeyId = jane;
  PgpCall call = Build(PgpAction::SignEncrypt, req);
  EXPECT_EQ(call.Args, (Args{"-esa", "/mail/REPLY.TMP", jane, "-u", mine}));
  EXPECT_EQ(call.Shown, "/opt/pgp/pgp -esa /mail/REPLY.TMP \"Jane Doe\" -u \"My Key\"");

  PgpRequest many;
  many.Recipients = {"jane", "Bob Smith <bob@example.or"};
  many.RecipientIds = {"", bob};
  ::Run.SecretUserId = "Other";  // changed since the key was chosen
  call = Build(PgpAction::EncryptMany, many);
  EXPECT_EQ(call.Args, (Args{"-ea", "/mail/REPLY.TMP", "jane", bob, "-u", "Other"}));

  EXPECT_EQ(ChosenKeyId("My Key", ::Run.SecretKey), mine);
  EXPECT_EQ(ChosenKeyId("my key", ::Run.SecretKey), "");
  EXPECT_EQ(ChosenKeyId("", ChosenKey{"", mine}), "");
}

// Key texts are code page 437 in the program and UTF-8 for PGP; file names
// are bytes as the system gave them.
TEST_F(PgpCommandTest, KeyTextsGoToPgpAsUtf8) {
  ::Run.SecretUserId = "Fran\x87ois";  // c-cedilla
  ::Run.MessageFile = "/mail/r\x82.TMP";
  PgpRequest req;
  req.Key = "Jos\x82 M\x81ller";  // e-acute, u-umlaut
  PgpCall call = Build(PgpAction::SignEncrypt, req);
  EXPECT_EQ(call.Args, (Args{"-esa", "/mail/r\x82.TMP", "Jos\xC3\xA9 M\xC3\xBCller", "-u",
                             "Fran\xC3\xA7ois"}));
  EXPECT_EQ(call.Shown,
            "/opt/pgp/pgp -esa /mail/r\x82.TMP \"Jos\x82 M\x81ller\" -u Fran\x87ois");
}

// A key text PGP would read as an option is refused before it reaches PGP;
// so is a recipient or single key that is empty (it would mean every key).
TEST_F(PgpCommandTest, RefusedKeyTexts) {
  using A = PgpAction;
  struct {
    A action;
    std::string key;
    Args recipients;
    std::string secret;
    const char* shown;  // nullptr: accepted
  } cases[] = {
      {A::Encrypt, "-kx", {}, "", "Can not use: -kx"},
      {A::Encrypt, "+batchmode", {}, "", "Can not use: +batchmode"},
      {A::Encrypt, "", {}, "", "Can not use: \"\""},
      {A::EncryptMany, "", {"ok", "+force"}, "", "Can not use: +force"},
      {A::SignEncryptMany, "", {"ok", ""}, "", "Can not use: \"\""},
      {A::EncryptMany, "", {}, "", "Can not use: \"\""},
      {A::Sign, "", {}, "-u", "Can not use: -u"},
      {A::SignKey, "jane", {}, "+x", "Can not use: +x"},
      {A::RevokeKey, "", {}, "", "Can not use: \"\""},
      {A::ExtractKeys, "-all", {}, "", "Can not use: -all"},
      {A::ViewKeys, "-", {}, "", "Can not use: -"},
      // Where no key is used, none is looked at.
      {A::Decrypt, "-x", {}, "-x", nullptr},
      {A::ArmourMessage, "", {}, "+y", nullptr},
      // Inside a text the characters are harmless.
      {A::Encrypt, "a-b+c", {}, "x-", nullptr},
  };
  for (auto& c : cases) {
    Mach.Transcript.clear();
    ::Run.SecretUserId = c.secret;
    PgpRequest req;
    req.Key = c.key;
    req.Recipients = c.recipients;
    if (c.shown) Mach.QueueKey(' ');
    PgpCall call;
    call.Program = "stale";
    bool built = BuildPgpCall(c.action, req, call);
    EXPECT_EQ(built, c.shown == nullptr) << c.key << c.secret;
    EXPECT_EQ(Mach.Transcript, c.shown ? std::string(c.shown) + "\r\n" : "") << c.key;
    EXPECT_TRUE(Mach.ScriptDone());
  }
}

// A file the user names is passed absolute and whole, whatever its name.
TEST_F(PgpCommandTest, UserFilesAreAbsolute) {
  ASSERT_EQ(chdir(Dir.c_str()), 0);
  struct {
    const char* file;
    std::string arg;
    std::string output;
  } cases[] = {
      {"notes.txt", Dir + "/notes.txt", Dir + "/notes.ASC"},
      {"-notes.txt", Dir + "/-notes.txt", Dir + "/-notes.ASC"},
      {"+x", Dir + "/+x", Dir + "/+x.ASC"},
      {"a b;$(c)", Dir + "/a b;$(c)", Dir + "/a b;$(c).ASC"},
  };
  for (auto& c : cases) {
    PgpRequest req;
    req.File = c.file;
    PgpCall call = Build(PgpAction::ArmourFile, req);
    EXPECT_EQ(call.Args, (Args{"-a", c.arg}));
    EXPECT_EQ(call.Output, c.output);
    EXPECT_EQ(call.Shown, std::string("/opt/pgp/pgp -a ") + c.file);
  }
}

// The run changes to PGP's directory and takes an output only when the run
// made it.
TEST_F(PgpCommandTest, RunPgpCallTellsANewOutput) {
  mkdir(Path("pgp").c_str(), 0700);
  Config.SetPgpCommand(Program("pgp/pgp"));
  ::Run.MessageFile = Path("REPLY.TMP");
  ::Run.MessageDir = Dir + "/";
  const std::string asc = Path("REPLY.ASC");
  PgpRequest req;
  req.Key = "jane";
  PgpCall call;
  ASSERT_TRUE(BuildPgpCall(PgpAction::Encrypt, req, call));
  std::string writes;  // what the fake PGP leaves; empty: nothing
  Args args = call.Args;
  args.push_back("+TMP=" + W + "PGP");  // PGP's own work files go there
  Mach.OnProgram = [&](const ProgramCall& c) {
    EXPECT_EQ(c.Dir, Path("pgp"));
    EXPECT_EQ(c.Args, args);
    if (!writes.empty()) {
      unlink(asc.c_str());
      WriteFile(asc, writes);
    }
    return 0;
  };
  writes = "armoured";
  EXPECT_TRUE(RunPgpCall(call));
  writes.clear();
  EXPECT_FALSE(RunPgpCall(call)) << "the file from before is not this run's";
  writes = "armoured again";
  EXPECT_TRUE(RunPgpCall(call));
  unlink(asc.c_str());
  writes.clear();
  EXPECT_FALSE(RunPgpCall(call));
  EXPECT_EQ(Mach.Programs.size(), 4u);
  ForgetExpectedOutputs();

  // Nothing expected: never an output.
  ASSERT_TRUE(BuildPgpCall(PgpAction::GenerateKey, req, call));
  args = {"-kg", "+TMP=" + W + "PGP"};
  EXPECT_FALSE(RunPgpCall(call));
}

// A run that a signal ended never gives its output; a non-zero exit code
// gives none either, but for a decryption whose only trouble is the
// signature.  What such a run wrote is wiped, with what PGP left of outputs
// it had not finished and of its own work files; the exit code waits on
// the console for a key.
TEST_F(PgpCommandTest, RunPgpCallTakesNothingFromARunThatFailed) {
  mkdir(Path("pgp").c_str(), 0700);
  Config.SetPgpCommand(Program("pgp/pgp"));
  ::Run.MessageFile = Path("REPLY.TMP");
  ::Run.MessageDir = Dir + "/";
  ::Run.MessageName = "REPLY";
  PgpRequest req;
  req.Key = "jane";
  struct Case {
    PgpAction Action;
    int Code, Signal;
    bool Taken;
    const char* Shown;  // on the console; nullptr: no error
  } cases[] = {
      {PgpAction::Encrypt, 0, 0, true, nullptr},
      {PgpAction::Encrypt, 0, 11, false, "Error #139 during shell"},
      {PgpAction::Encrypt, 20, 0, false, "Error #20 during shell"},
      {PgpAction::Decrypt, 0, 0, true, nullptr},
      {PgpAction::Decrypt, PgpSignatureCode, 0, true, "Error #30 during shell"},
      {PgpAction::Decrypt, 32, 0, false, "Error #32 during shell"},
      {PgpAction::Decrypt, 0, 9, false, "Error #137 during shell"},
  };
  for (const Case& c : cases) {
    PgpCall call;
    ASSERT_TRUE(BuildPgpCall(c.Action, req, call));
    SCOPED_TRACE(call.Shown + " " + std::to_string(c.Code) + "/" + std::to_string(c.Signal));
    const std::string partial = PgpPartialName(call.Output);
    std::string temp;
    Mach.OnProgram = [&](const ProgramCall& p) {
      temp = p.Args.back().substr(5);
      WriteFile(partial, "half of the text");
      WriteFile(temp + "/work.gpg", "gpg's copy");
      WriteFile(call.Output, "the text");
      Mach.PlayedExitCode = c.Code;
      Mach.PlayedSignal = c.Signal;
      return 0;
    };
    Mach.Transcript.clear();
    if (c.Shown || call.Pause) Mach.QueueKey(' ');
    EXPECT_EQ(RunPgpCall(call), c.Taken);
    EXPECT_TRUE(Mach.ScriptDone());
    EXPECT_EQ(Exists(call.Output), c.Taken);
    EXPECT_FALSE(Exists(partial));
    EXPECT_EQ(temp, W + "PGP");
    EXPECT_FALSE(Exists(temp));
    EXPECT_EQ(Mach.Transcript.find(c.Shown ? c.Shown : "Error #") != std::string::npos,
              c.Shown != nullptr)
        << Mach.Transcript;
    ForgetExpectedOutputs();
    unlink(call.Output.c_str());
  }
  EXPECT_EQ(PgpPartialName(Path("REPLY.ASC")), Path(".REPLY.ASC.pgp-tmp"));

  // An output that was there before is not the failed run's: it stays.
  PgpCall call;
  ASSERT_TRUE(BuildPgpCall(PgpAction::Encrypt, req, call));
  WriteFile(call.Output, "an old result");
  Mach.OnProgram = [&](const ProgramCall&) {
    Mach.PlayedExitCode = 1;
    return 0;
  };
  Mach.QueueKey(' ');
  EXPECT_FALSE(RunPgpCall(call));
  EXPECT_EQ(ReadFile(call.Output), "an old result");
  ForgetExpectedOutputs();
}
