// pgp: PGP 2.6's command line, with GnuPG doing the work.
#include <sys/stat.h>

#include "commands.h"
#include "files.h"
#include "term.h"

namespace {

// The key commands that take a key ring as their last argument, and where.
size_t RingArgument(const std::string& command) {
  if (command == "v" || command == "vc" || command == "c" || command == "r" || command == "e" ||
      command == "s" || command == "rs" || command == "a")
    return 1;
  if (command == "x" || command == "xa") return 2;
  return std::string::npos;
}

int Run(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, o, error)) {
    SayLine(error);
    Say(UsageText());
    return ExitBadArg;
  }
  SetQuestionMode(o.Batch, o.Force);
  SetTempBase(o.TmpDir);
  if (o.Help) {
    Print(UsageText());
    return ExitOk;
  }
  bool crypt = o.Encrypt || o.Sign || o.Armor || o.Conventional;
  if (o.KeyCommand.empty() && o.Args.empty()) {
    Say(UsageText());
    return ExitBadArg;
  }
  std::string pubRing = o.PubRing;
  size_t ringAt = RingArgument(o.KeyCommand);
  if (ringAt != std::string::npos && ringAt < o.Args.size() && !o.Args[ringAt].empty())
    pubRing = o.Args[ringAt];

  // Only making a key and adding keys start a home of their own.  The key
  // commands work on the whole public ring; the others parse it only when
  // they come to need it.
  const bool makeHome = o.KeyCommand == "g" || o.KeyCommand == "a";
  const bool view = o.KeyCommand == "v" || o.KeyCommand == "vc";
  Session s;
  if (!OpenSession(s, pubRing, o.SecRing, makeHome, error, !o.KeyCommand.empty() && !view)) {
    SayLine(error);
    CleanupFiles();
    return ExitUnknownFile;
  }
  int code;
  if (!o.KeyCommand.empty())
    code = KeyCommand(s, o);
  else if (crypt)
    code = EncryptOrSign(s, o);
  else
    code = ReadFile(s, o);
  CloseSession(s);
  CleanupFiles();
  return code;
}

}  // namespace

// Built with the sanitizers, the command leaves out the leak check at exit:
// it stops the world with ptrace, which never ends once the terminal has
// gone with the process group.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  umask(077);
  InstallSignalHandlers();
  SayLine("Pretty Good Privacy 2.6 command line, with GnuPG doing the work.");
  return Run(argc, argv);
}
