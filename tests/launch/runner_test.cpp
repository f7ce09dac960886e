/*
 * Checks how a command line becomes a running program and how the console and screen are handled
 * around it. A run test sets up files, keys and callbacks first, then calls RunProgram,
 * RunProgramArgs or DosShell, and finally reads what the machine recorded in Programs and
 * Transcript. The number of queued keys has to match the key waits a run causes; the ScriptDone
 * checks catch a difference. Fake or OnProgram plays the child, while the tests that use neither
 * run small shell scripts. The terminate tests share the counters below, so they reset them before
 * use.
 */
#include "launch/runner.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "launch_fixture.h"
#include "tui/keyboard.h"
#include "tui/screen.h"

namespace {

int IdleCalls = 0;
// Its address is what counts: the console test expects IdleHook to be null while the child runs
// and to equal this function again afterwards.
void CountIdle() { ++IdleCalls; }

int TerminateCalls = 0;
// Size of Programs at the moment the hook ran, which tells whether a child had been recorded
// before it. It is also 0 when Current is null.
size_t ProgramsAtTerminate = 0;
// OnTerminate takes no arguments, so it reaches the test's machine through this pointer. Set it
// before a terminate request can be acted on, and clear it at the end so that it does not outlive
// the test's use of Mach.
ScriptedMachine* Current = nullptr;
void OnTerminate() {
  ++TerminateCalls;
  ProgramsAtTerminate = Current ? Current->Programs.size() : 0;
}

}  // namespace

class RunnerTest : public LaunchTest {};

// The arguments come back as unsplit text. One blank after the program is dropped and the rest is
// kept, so "ed  two" leaves " two". Blanks before the program are skipped, quotes around it are
// removed and \" stands for a literal quote. An empty command and a quoted empty word both give an
// empty program name.
TEST_F(RunnerTest, SplitCommandTakesTheFirstWordAsTheProgram) {
  struct {
    const char* command;
    const char* program;
    const char* arguments;
  } cases[] = {
      {"/pgp/pgp -ea /mail/REPLY.TMP Smith", "/pgp/pgp", "-ea /mail/REPLY.TMP Smith"},
      {"ed", "ed", ""},
      {"", "", ""},
      {"ed  two", "ed", " two"},
      {"  ed x", "ed", "x"},
      {"\"/my dir/ed\" file", "/my dir/ed", "file"},
      {"/a\\\"b/ed x", "/a\"b/ed", "x"},
      {"\"\" x", "", "x"},
  };
  for (auto& c : cases) {
    std::string program, arguments;
    SplitCommand(c.command, program, arguments);
    EXPECT_EQ(program, c.program) << c.command;
    EXPECT_EQ(arguments, c.arguments) << c.command;
  }
}

// Configured command lines are split as a DOS C run time splits them, and
// nothing in them is expanded.
TEST_F(RunnerTest, ConfiguredCommandsAreSplitByDosRules) {
  const std::string ed = Program("ed");
  const std::string spaced = Program("my ed");
  Fake();
  // Double quotes switch splitting at blanks off and on within a word, so a"b c"d is the single
  // argument ab cd, and "" still counts as one empty argument. The row with shell characters
  // splits at its blanks alone and gives seven arguments, with single quotes, $ and backquotes
  // left in place.
  struct {
    std::string command;
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {ed + " a b", ed, {"a", "b"}},
      {ed + "  a   b ", ed, {"a", "b"}},
      {ed + " \"a b\" c", ed, {"a b", "c"}},
      {ed + " a\"b c\"d", ed, {"ab cd"}},
      {ed + " a\\\"b", ed, {"a\"b"}},
      {ed + " \"x \\\"q\\\" y\"", ed, {"x \"q\" y"}},
      {ed + " \"\"", ed, {""}},
      {ed + " $(rm -rf x);y '*.txt' $HOME `id` a|b", ed,
       {"$(rm", "-rf", "x);y", "'*.txt'", "$HOME", "`id`", "a|b"}},
      {ed + " -x +y", ed, {"-x", "+y"}},
      {"\"" + spaced + "\" f", spaced, {"f"}},
      {ed, ed, {}},
  };
  for (auto& c : cases) {
    // Each case looks at index 0, so the record of the previous case has to go first.
    Mach.Programs.clear();
    RunProgram(c.command, false, false, false);
    ASSERT_EQ(Mach.Programs.size(), 1u) << c.command;
    EXPECT_EQ(Mach.Programs[0].Path, c.program) << c.command;
    EXPECT_EQ(Mach.Programs[0].Args, c.args) << c.command;
  }
}

// The program must be named by its file: no PATH search, no interpreter,
// and a missing one is reported before anything else happens.
TEST_F(RunnerTest, MissingProgramIsReportedAndNothingRuns) {
  mkdir(Path("bin").c_str(), 0700);
  Program("bin/ED");
  // PATH leads to an existing ED, so a PATH search would find it and the first case would run a
  // program instead of reporting a missing file.
  Mach.Env["PATH"] = Path("bin");
  // A directory exists under this name but is not a program file; it has to be reported like a
  // missing one.
  mkdir(Path("adir").c_str(), 0700);
  // The names in the cases are relative, so they are looked up from the current directory.
  ASSERT_EQ(chdir(Dir.c_str()), 0);
  Fake();
  struct {
    std::string command;
    std::string shown;
  } cases[] = {
      {"ED REPLY.TMP", "File ED does not exist!"},
      {"MYED TEST.EXE", "File MYED does not exist!"},
      {"", "File  does not exist!"},
      {"adir x", "File adir does not exist!"},
  };
  for (auto& c : cases) {
    Mach.Transcript.clear();
    Mach.QueueKey(' ');
    // Swap, pause and directory change are all requested. The exact transcript match below
    // therefore shows that none of their lines is printed when the file is missing.
    RunProgram(c.command, true, true, true);
    EXPECT_EQ(Mach.Transcript, c.shown + "\r\n") << c.command;
    EXPECT_TRUE(Mach.ScriptDone()) << "the box waits for a key";
  }
  EXPECT_TRUE(Mach.Programs.empty());
  EXPECT_EQ(Mach.ChildModes, 0);
  EXPECT_EQ(Mach.ClearScreens, 0);
  // Named by its path, the same program runs.
  RunProgram("bin/ED REPLY.TMP", false, false, false);
  ASSERT_EQ(Mach.Programs.size(), 1u);
  EXPECT_EQ(Mach.Programs[0].Path, Path("bin/ED"));
}

TEST_F(RunnerTest, ConsoleLinesPauseAndScreenComeBack) {
  FullScreen();
  mkdir(Path("pgp").c_str(), 0700);
  const std::string pgp = Program("pgp/pgp");
  const std::vector<Cell> before = Mach.Video();
  // Window, cursor position, colour, cursor shape and idle hook are given distinctive values, so
  // that a run which fails to put one of them back shows up in the checks at the end.
  Mach.ConsoleWindow(5, 5, 40, 12);
  Mach.GotoXY(3, 4);
  Mach.TextAttr = 0x1E;
  SetCursorShape(CursorHidden);
  IdleHook = CountIdle;
  const std::string cwd = Mach.CurrentDir();

  bool sawChild = false;
  Mach.OnProgram = [&](const ProgramCall& call) {
    sawChild = true;
    EXPECT_TRUE(Mach.InChildMode());
    EXPECT_FALSE(call.FullScreenDuring);
    EXPECT_TRUE(call.Swapped);
    EXPECT_EQ(call.Dir, Path("pgp"));
    EXPECT_EQ(IdleHook, nullptr);
    EXPECT_EQ(Mach.CursorShape(), StartCursorShape);
    Mach.Transcript += "[child]";
    // Non-zero on purpose: the run pauses and does not ask for the exit code check, so this result
    // must not produce an error line.
    return 1;
  };
  bool paused = false;
  // Queued ahead of the blank, this call runs while the pause is waiting, before the key that ends
  // it.
  Mach.QueueCall([&] {
    // The key wait comes after the child, still on the console.
    paused = true;
    EXPECT_TRUE(sawChild);
    EXPECT_TRUE(Mach.InChildMode());
  });
  Mach.QueueKey(' ');
  // The argument list goes to the child as given, with Jane Doe as one argument. The third
  // parameter is the text printed after "Executing: ", where the caller has to add the quotes
  // itself. The three flags are swap, pause and directory change.
  RunProgramArgs(pgp, {"-kvc", "Jane Doe"}, pgp + " -kvc \"Jane Doe\"", true, true, true);

  EXPECT_TRUE(paused);
  EXPECT_TRUE(Mach.ScriptDone());
  const std::string line(80, char(0xC4));
  EXPECT_EQ(Mach.Transcript, "Freeing extra heap space\r\n"
                             "Changing directory to: " + Path("pgp") + "/\r\n"
                             "Executing: " + pgp + " -kvc \"Jane Doe\"\r\n"
                             "Initializing disk swap (if necessary) to " + Dir + "/work\r\n"
                             "Swapping and executing program..\r\n" +
                                 line + "[child]\r\n" + line + "Press any key..");
  // With the pause the exit status is not reported.
  EXPECT_EQ(Mach.Transcript.find("Error #"), std::string::npos);
  std::vector<std::pair<std::string, uint8_t>> attrs;
  for (auto& s : Mach.Segments) attrs.push_back({s.Text, s.Attr});
  // Checking the first and the last segment also shows that nothing is printed before the heap
  // line or after the pause prompt.
  EXPECT_EQ(attrs.front(), std::make_pair(std::string("Freeing extra heap space\r\n"), uint8_t(14)));
  EXPECT_EQ(attrs.back(), std::make_pair(std::string("Press any key.."), uint8_t(11)));
  EXPECT_NE(std::find(attrs.begin(), attrs.end(), std::make_pair(line, uint8_t(1))), attrs.end());
  EXPECT_EQ(Mach.ClearScreens, 1);

  EXPECT_EQ(Mach.ChildModes, 1);
  EXPECT_FALSE(Mach.InChildMode());
  EXPECT_EQ(Mach.Video(), before);
  // The window words hold the row in the high byte and the column in the low byte, both counted
  // from 0. The window 5,5 to 40,12 thus gives row 4, column 4 and row 11, column 39.
  EXPECT_EQ(Mach.WindowMinWord(), uint16_t(4 << 8 | 4));
  EXPECT_EQ(Mach.WindowMaxWord(), uint16_t(11 << 8 | 39));
  EXPECT_EQ(Mach.WhereX(), 3);
  EXPECT_EQ(Mach.WhereY(), 4);
  EXPECT_EQ(Mach.TextAttr, 0x1E);
  EXPECT_EQ(Mach.CursorShape(), CursorHidden);
  EXPECT_EQ(IdleHook, CountIdle);
  EXPECT_EQ(Mach.CurrentDir(), cwd);
}

// Without the pause a non-zero result is shown; a message box on the
// console is a line and a key wait.
TEST_F(RunnerTest, ErrorBoxForNonZeroResults) {
  FullScreen();
  const std::string tool = Program("tool");
  const std::vector<Cell> before = Mach.Video();
  // Without a pause, the box depends on the result alone: 5 run directly and 1 run swapped both
  // show one, and 0 shows none. The last row has a result of 1 too, but its pause suppresses the
  // box.
  struct {
    bool swap, pause;
    int result;
    const char* box;
  } cases[] = {
      {false, false, 0, nullptr},
      {true, false, 0, nullptr},
      {false, false, 5, "Error #5 during shell"},
      {true, false, 1, "Error #1 during shell"},
      {true, false, -1, "Error #-1 during shell"},
      {true, false, 137, "Error #137 during shell"},
      {true, true, 1, nullptr},
  };
  for (auto& c : cases) {
    Mach.Transcript.clear();
    Fake(c.result);
    // A key is queued just for the cases that wait. One too many would stay in the script and fail
    // the ScriptDone check.
    if (c.box || c.pause) Mach.QueueKey(' ');
    RunProgramArgs(tool, {}, tool + " ", c.swap, c.pause, false);
    // The test of c.box comes first because a std::string must not be built from a null pointer.
    bool shown = c.box && Mach.Transcript.find(std::string(c.box) + "\r\n") != std::string::npos;
    EXPECT_EQ(shown, c.box != nullptr) << c.result << " " << Mach.Transcript;
    if (!c.box) {
      EXPECT_EQ(Mach.Transcript.find("Error #"), std::string::npos) << c.result;
    }
    EXPECT_TRUE(Mach.ScriptDone());
    EXPECT_EQ(Mach.Video(), before);
  }
}

// Run directly, a program's exit code is its result only when the caller
// asks (a PGP run); a signal counts as 128 + its number, and the code is
// shown before the screen comes back, with a pause or without.
TEST_F(RunnerTest, ExitCodeOfADirectRunCountsWhenAsked) {
  FullScreen();
  const std::string fails = Program("fails", "#!/bin/sh\nexit 3\n");
  // SIGSEGV is signal 11, so the expected result is 128 + 11 = 139, whether the run is swapped or
  // direct.
  const std::string dies = Program("dies", "#!/bin/sh\nkill -SEGV $$\n");
  const std::string works = Program("works", "#!/bin/sh\nexit 0\n");
  // The first two rows differ just in the check flag: the same exit code 3 is returned as 0
  // without it and as 3 with it.
  struct {
    std::string program;
    bool swap, pause, check;
    int result;
  } cases[] = {
      {fails, false, false, false, 0},   {fails, false, false, true, 3},
      {dies, false, false, true, 139},   {dies, true, false, true, 139},
      {fails, false, true, true, 3},     {works, false, true, true, 0},
      {works, false, false, true, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.program + (c.check ? " checked" : "") + (c.pause ? " paused" : ""));
    Mach.Transcript.clear();
    // A checked failure with a pause still takes one key, not two, so the condition is an "or" and
    // not a count.
    const bool waits = c.pause || c.result != 0;
    if (waits) Mach.QueueKey(' ');
    EXPECT_EQ(RunProgramArgs(c.program, {}, c.program, c.swap, c.pause, false, c.check), c.result);
    const std::string error = "Error #" + std::to_string(c.result) + " during shell\r\n";
    EXPECT_EQ(Mach.Transcript.find(error) != std::string::npos, c.result != 0) << Mach.Transcript;
    EXPECT_TRUE(Mach.ScriptDone());
  }
}

// A program named without a directory runs where we are; a relative one is
// found after the change to its directory.
TEST_F(RunnerTest, DirectoryChangeAndReturn) {
  mkdir(Path("bin").c_str(), 0700);
  Program("bin/tool");
  Program("here");
  ASSERT_EQ(chdir(Dir.c_str()), 0);
  Fake();
  // The name is relative to the starting directory. Looked up again after the change to bin it
  // would mean bin/bin/tool, so the recorded path must still be the file found at the start.
  RunProgram("bin/tool x", false, false, true);
  RunProgram("here x", false, false, true);
  RunProgram("bin/tool x", false, false, false);
  ASSERT_EQ(Mach.Programs.size(), 3u);
  EXPECT_EQ(Mach.Programs[0].Path, Path("bin/tool"));
  EXPECT_EQ(Mach.Programs[0].Dir, Path("bin"));
  EXPECT_EQ(Mach.Programs[1].Path, Path("here"));
  EXPECT_EQ(Mach.Programs[1].Dir, Dir);
  EXPECT_EQ(Mach.Programs[2].Dir, Dir);
  EXPECT_EQ(Mach.CurrentDir(), Dir);
  EXPECT_NE(Mach.Transcript.find("Changing directory to: bin/\r\n"), std::string::npos);
  // A name without a directory part still prints the line, with nothing after the colon, and the
  // child stays in the current directory.
  EXPECT_NE(Mach.Transcript.find("Changing directory to: \r\n"), std::string::npos);
  EXPECT_EQ(Mach.Transcript.find("Error changing directories?"), std::string::npos);
}

// An empty COMSPEC counts as set and is returned as it is, while an empty SHELL is passed over in
// favour of /bin/sh.
TEST_F(RunnerTest, ShellIsComspecElseShellElseBinSh) {
  struct {
    const char* comspec;  // nullptr: unset
    const char* shell;
    const char* expected;
  } cases[] = {
      {"/bin/dash", "/bin/bash", "/bin/dash"},
      {"", "/bin/bash", ""},
      {nullptr, "/bin/bash", "/bin/bash"},
      {nullptr, "", "/bin/sh"},
      {nullptr, nullptr, "/bin/sh"},
  };
  for (auto& c : cases) {
    // Variables left from the previous case would make an unset one look set.
    Mach.Env.clear();
    if (c.comspec) Mach.Env["COMSPEC"] = c.comspec;
    if (c.shell) Mach.Env["SHELL"] = c.shell;
    EXPECT_EQ(ShellProgram(), c.expected);
  }
}

TEST_F(RunnerTest, DosShellRunsTheInterpreterOrReportsAnEmptyComspec) {
  const std::string shell = Program("shell");
  Mach.Env["COMSPEC"] = shell;
  Config.SetSwapOnShell(true);
  const std::string cwd = Mach.CurrentDir();
  Fake();
  DosShell();
  ASSERT_EQ(Mach.Programs.size(), 1u);
  EXPECT_EQ(Mach.Programs[0].Path, shell);
  EXPECT_TRUE(Mach.Programs[0].Args.empty());
  EXPECT_TRUE(Mach.Programs[0].Swapped);
  EXPECT_EQ(Mach.Programs[0].Dir, cwd);
  // The blank before the line end is there because the argument text after the program is empty.
  EXPECT_NE(Mach.Transcript.find("Executing: " + shell + " \r\n"), std::string::npos);
  EXPECT_EQ(Mach.Transcript.find("Changing directory"), std::string::npos);

  // The empty value is not replaced by another shell. It reaches the run as an empty program name,
  // which is reported as a missing file, and the count of programs stays at 1.
  Mach.Env["COMSPEC"] = "";
  Mach.Transcript.clear();
  Mach.QueueKey(' ');
  DosShell();
  EXPECT_EQ(Mach.Transcript, "File  does not exist!\r\n");
  EXPECT_EQ(Mach.Programs.size(), 1u);
}

// Alt-J and Alt-D reach the shell from any key wait, even the pause of
// another run; the inner run leaves the console to the outer one.
TEST_F(RunnerTest, ShellHotkeysFromAnyKeyWait) {
  FullScreen();
  const std::vector<Cell> before = Mach.Video();
  Mach.Env["COMSPEC"] = Program("shell");
  const std::string tool = Program("tool");
  RegisterShellHotkeys();
  ASSERT_NE(HotkeyList, nullptr);
  // Registration order is fixed here: scan code 0x24 (J) at the head of the list, then 0x20 (D).
  EXPECT_EQ(HotkeyList->Code, 0x24);
  EXPECT_EQ(HotkeyList->Kind, HotkeyExtended);
  ASSERT_NE(HotkeyList->Next, nullptr);
  EXPECT_EQ(HotkeyList->Next->Code, 0x20);
  EXPECT_EQ(HotkeyList->Next->Kind, HotkeyExtended);

  std::vector<bool> childMode;
  Mach.OnProgram = [&](const ProgramCall&) {
    childMode.push_back(Mach.InChildMode());
    return 0;
  };
  // Both hotkeys are handled inside the one GetKey call below. Each starts a shell, and the caller
  // gets just the x.
  Mach.QueueAltKey('j');
  Mach.QueueAltKey('d');
  Mach.QueueKey('x');
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(Mach.Programs.size(), 2u);
  EXPECT_EQ(Mach.Video(), before);

  Mach.Programs.clear();
  childMode.clear();
  // This key is read by the pause of the outer run, after tool has ended, so the shell becomes the
  // second program. The call queued next checks that console mode is still on once the shell
  // returns; the blank then ends the pause.
  Mach.QueueAltKey('j');
  Mach.QueueCall([&] { EXPECT_TRUE(Mach.InChildMode()) << "back at the outer pause"; });
  Mach.QueueKey(' ');
  RunProgramArgs(tool, {}, tool, false, true, false);
  ASSERT_EQ(Mach.Programs.size(), 2u);
  EXPECT_EQ(Mach.Programs[1].Path, Mach.Env["COMSPEC"]);
  EXPECT_EQ(childMode, (std::vector<bool>{true, true}));
  EXPECT_FALSE(Mach.InChildMode());
  EXPECT_EQ(Mach.Video(), before);
}

// Real children: arguments arrive whole, the directory is the program's,
// and exit codes, signals and failed starts are reported.
TEST_F(RunnerTest, RealChildren) {
  FullScreen();
  const std::vector<Cell> before = Mach.Video();
  mkdir(Path("bin").c_str(), 0700);
  // The script writes its directory and its arguments to files named after itself. Its own name
  // contains a blank, which tests the program path as well as the arguments.
  const std::string echo = Program(
      "bin/echo args", "#!/bin/sh\npwd > \"$0.dir\"\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.out\"\n");
  const std::vector<std::string> hostile = {"Jane Doe", "a\"b", "x;rm -rf y", "$(touch z)",
                                            "-leading", "", "`id`", "back\\slash"};
  RunProgramArgs(echo, hostile, "echo", false, false, true);
  std::string expected;
  for (auto& a : hostile) expected += "[" + a + "]\n";
  EXPECT_EQ(ReadFile(echo + ".out"), expected);
  EXPECT_EQ(ReadFile(echo + ".dir"), Path("bin") + "\n");
  // Had a shell expanded $(touch z), the file would have appeared here, in the child's directory.
  EXPECT_FALSE(Exists(Path("bin/z")));
  EXPECT_EQ(Mach.Video(), before);

  const std::string three = Program("three", "#!/bin/sh\necho out\nexit 3\n");
  const std::string killed = Program("killed", "#!/bin/sh\nkill -9 $$\n");
  const std::string plain = Path("plain");
  WriteFile(plain, "not a program\n");
  // Without execute permission the start itself fails.
  chmod(plain.c_str(), 0600);
  // Results depend on the way of running. Exit code 3 is reported when swapped and ignored when
  // direct, and a failed start gives -1 when swapped but 5 when direct. The killed script gives
  // 128 + 9 = 137.
  struct {
    std::string program;
    bool swap;
    const char* box;  // nullptr: no box
  } cases[] = {
      {three, true, "Error #3 during shell"},
      {three, false, nullptr},  // run directly, the exit code is not looked at
      {killed, true, "Error #137 during shell"},
      {plain, true, "Error #-1 during shell"},
      {plain, false, "Error #5 during shell"},
  };
  for (auto& c : cases) {
    Mach.Transcript.clear();
    if (c.box) Mach.QueueKey(' ');
    RunProgramArgs(c.program, {}, c.program, c.swap, false, false);
    if (c.box)
      EXPECT_NE(Mach.Transcript.find(std::string(c.box) + "\r\n"), std::string::npos)
          << c.program << Mach.Transcript;
    else
      EXPECT_EQ(Mach.Transcript.find("Error #"), std::string::npos) << c.program;
    EXPECT_TRUE(Mach.ScriptDone());
    EXPECT_EQ(Mach.Video(), before);
    EXPECT_FALSE(Mach.InChildMode());
  }
}

// A terminate request while a child runs ends in the terminate hook once
// the child has ended; one that came before no child starts.
TEST_F(RunnerTest, TerminateWhileAChildRuns) {
  FullScreen();
  const std::string tool = Program("tool");
  Current = &Mach;
  // The counter is shared by the tests in this process, so an earlier terminate test may have left
  // it at 1.
  TerminateCalls = 0;
  Mach.SetTerminateHook(OnTerminate);
  Mach.OnProgram = [&](const ProgramCall&) {
    // The request is made from inside the child. The run acts on it after this callback has
    // returned.
    Mach.RequestTerminate();
    return 0;
  };
  // A try block instead of EXPECT_THROW, because the exit code carried by the exception is checked
  // too.
  try {
    RunProgramArgs(tool, {}, tool, false, false, true);
    ADD_FAILURE() << "the run went on";
  } catch (const ScriptedExit& e) {
    EXPECT_EQ(e.Code, 1);
  }
  EXPECT_EQ(TerminateCalls, 1);
  EXPECT_EQ(ProgramsAtTerminate, 1u);
  Current = nullptr;
}

TEST_F(RunnerTest, NoChildStartsAfterATerminateRequest) {
  const std::string tool = Program("tool");
  Current = &Mach;
  TerminateCalls = 0;
  Mach.SetTerminateHook(OnTerminate);
  Fake();
  // Made before the run, so the hook must fire and the exit must follow with Programs still empty.
  Mach.RequestTerminate();
  EXPECT_THROW(RunProgramArgs(tool, {}, tool, true, false, false), ScriptedExit);
  EXPECT_EQ(TerminateCalls, 1);
  EXPECT_TRUE(Mach.Programs.empty());
  Current = nullptr;
}
