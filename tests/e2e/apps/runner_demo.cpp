// A small program that runs outside programs through the program runner
// and the PGP command lines, on the terminal machine, for the end-to-end
// tests.
//
//   e2e_runner_demo [options] screen FLAGS:COMMAND...
//       a window listing the commands; key 1-9 runs that command with
//       RunProgram (flags: p pause, s swap, d change directory), Alt-J and
//       Alt-D the shell, q quits
//   e2e_runner_demo [options] pgp ACTION [KEY...]
//       builds the action's call, runs it and shows "Result: new output",
//       "Result: no output" or "Result: refused"; q quits
//   e2e_runner_demo child TEXT CODE [sleep]
//       the child: prints its text and directory, sleeps a minute if asked,
//       exits with CODE
//
// Options: --work DIR (WorkDir), --pgp PATH (PgpCommand), --message FILE,
// --secret ID, --file F (the file to armour), --rings (name the rings
// with "Specify default keyring"), --swap (SwapOnPgp).  Key texts come in
// UTF-8 and are taken as typed, in code page 437.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "run/runstate.h"
#include "launch/pgpcommand.h"
#include "launch/runner.h"
#include "platform/cp437.h"
#include "platform/terminal_machine.h"
#include "tui/interface.h"
#include "util/paths.h"
#include "util/text.h"

namespace {

[[noreturn]] void ChildMain(int argc, char** argv) {
  // Each child notes its text, for tests that must know it ran.
  const char* temp = getenv("TEMP");
  if (FILE* log = fopen((std::string(temp ? temp : "/tmp") + "/children.log").c_str(), "a")) {
    fprintf(log, "%s\n", argc > 2 ? argv[2] : "");
    fclose(log);
  }
  char cwd[4096];
  printf("child says: [%s]\n", argc > 2 ? argv[2] : "");
  printf("child in: %s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
  fflush(stdout);
  if (argc > 4 && std::string(argv[4]) == "sleep") {
    printf("child: sleeping\n");
    fflush(stdout);
    sleep(60);
  }
  exit(argc > 3 ? atoi(argv[3]) : 0);
}

std::string MarkFile() {
  std::string temp;
  if (!M().GetEnv("TEMP", temp)) temp = "/tmp";
  return temp + "/runner-terminated";
}

void OnTerminate() {
  FILE* f = fopen(MarkFile().c_str(), "w");
  if (f) {
    fputs("terminated\n", f);
    fclose(f);
  }
}

void Status(const std::string& text) {
  std::string line = text;
  line.resize(ScreenCols, ' ');
  WriteAt(1, ScreenRows, line, 0x30);
}

void Background() {
  for (int y = 1; y < ScreenRows; ++y) FillCells(1, y, 0xB1, ScreenCols, uint8_t(0x10 + y % 7));
}

void Quit() {
  M().EndFullScreen();
  M().ExitProgram(0);
}

[[noreturn]] void WaitForQuit() {
  for (;;)
    if (GetKey() == 'q') Quit();
}

struct Command {
  bool Pause = false, Swap = false, ChangeDir = false;
  std::string Text;
};

[[noreturn]] void ScreenMode(const std::vector<std::string>& specs) {
  std::vector<Command> commands;
  for (const std::string& spec : specs) {
    Command c;
    size_t colon = spec.find(':');
    std::string flags = colon == std::string::npos ? "" : spec.substr(0, colon);
    c.Text = colon == std::string::npos ? spec : spec.substr(colon + 1);
    c.Pause = flags.find('p') != std::string::npos;
    c.Swap = flags.find('s') != std::string::npos;
    c.ChangeDir = flags.find('d') != std::string::npos;
    commands.push_back(c);
  }
  Background();
  Window w;
  w.WindowOpen(4, 3, uint8_t(ScreenCols - 8), uint8_t(commands.size() + 4), 2, ' ', 0x1F, 0x1E,
               -1, 0x08);
  w.WindowTitle(" Runner demo ", 0x1F);
  for (size_t i = 0; i < commands.size(); ++i)
    w.WindowWrite(2, int(i) + 2, NumberText(int32_t(i + 1)) + " " + commands[i].Text.substr(0, 60));
  Status(" Ready: 1-9 run, Alt-J shell, q quits");
  SetCursorShape(CursorHidden);
  for (;;) {
    uint8_t k = GetKey();
    if (k == 'q') Quit();
    if (k >= '1' && k <= '9' && size_t(k - '1') < commands.size()) {
      const Command& c = commands[size_t(k - '1')];
      RunProgram(c.Text, c.Swap, c.Pause, c.ChangeDir);
    } else if (k == 0) {
      GetKey();
    }
  }
}

[[noreturn]] void PgpMode(const std::string& action, const std::vector<std::string>& keys,
                          const std::string& file) {
  struct {
    const char* name;
    PgpAction action;
  } names[] = {
      {"decrypt", PgpAction::Decrypt},         {"verify", PgpAction::Verify},
      {"encrypt", PgpAction::Encrypt},         {"sign", PgpAction::Sign},
      {"signencrypt", PgpAction::SignEncrypt}, {"encryptmany", PgpAction::EncryptMany},
      {"signencryptmany", PgpAction::SignEncryptMany},
      {"armour", PgpAction::ArmourMessage},    {"armourfile", PgpAction::ArmourFile},
      {"generate", PgpAction::GenerateKey},    {"view", PgpAction::ViewKeys},
      {"check", PgpAction::CheckKey},          {"extract", PgpAction::ExtractKeys},
  };
  Background();
  Window w;
  w.WindowOpen(4, 3, 50, 5, 1, ' ', 0x1F, 0x1E, -1, 0x08);
  w.WindowWrite(2, 2, "PGP action: " + action);
  Status(" Running");
  PgpRequest request;
  if (!keys.empty()) request.Key = keys[0];
  request.Recipients = keys;
  request.File = file;
  PgpCall call;
  bool known = false;
  bool built = false;
  for (auto& n : names) {
    if (action != n.name) continue;
    known = true;
    built = BuildPgpCall(n.action, request, call);
  }
  if (!known)
    Status(" Result: unknown action");
  else if (!built)
    Status(" Result: refused");
  else
    Status(RunPgpCall(call) ? " Result: new output" : " Result: no output");
  WaitForQuit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "child") ChildMain(argc, argv);

  TerminalMachine machine;
  InstallMachine(&machine);
  InitCaseTables();
  ResetInterfaceState();
  KeyboardInit();
  MouseInit();
  machine.SetTerminateHook(OnTerminate);

  std::string temp;
  if (!machine.GetEnv("TEMP", temp)) temp = "/tmp";
  Run.WorkDir = AddBackslash(temp);
  std::string file;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    std::string next = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--work") {
      Run.WorkDir = AddBackslash(next);
    } else if (a == "--pgp") {
      Config.SetPgpCommand(next);
    } else if (a == "--message") {
      Run.MessageFile = machine.MakeAbsolute(next);
      SplitPath(Run.MessageFile, Run.MessageDir, Run.MessageName, Run.MessageExt);
    } else if (a == "--secret") {
      Run.SecretUserId = Utf8ToCp437(next);
    } else if (a == "--file") {
      file = next;
    } else if (a == "--rings" || a == "--swap") {
      if (a == "--rings") Config.SetAlternateKeyrings(true);
      if (a == "--swap") Config.SetSwapOnPgp(true);
      continue;
    } else {
      break;
    }
    ++i;
  }
  std::string pgpPath;
  if (!machine.GetEnv("PGPPATH", pgpPath)) pgpPath = "/tmp";
  Run.PubRingPath = AddBackslash(pgpPath) + "PUBRING.PGP";
  Run.SecRingPath = AddBackslash(pgpPath) + "SECRING.PGP";
  Config.SetPublicRing(Run.PubRingPath);
  Config.SetSecretRing(Run.SecRingPath);

  std::string mode = i < argc ? argv[i++] : "";
  std::vector<std::string> rest;
  for (; i < argc; ++i) rest.push_back(argv[i]);

  machine.BeginFullScreen();
  RegisterShellHotkeys();
  if (mode == "screen") ScreenMode(rest);
  if (mode == "pgp" && !rest.empty()) {
    std::vector<std::string> keys;
    for (size_t k = 1; k < rest.size(); ++k) keys.push_back(Utf8ToCp437(rest[k]));
    PgpMode(rest[0], keys, file);
  }
  Status(" Usage: screen FLAGS:COMMAND... | pgp ACTION [KEY...]");
  WaitForQuit();
}
