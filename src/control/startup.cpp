/*
 * Takes a run from its command line to a loaded configuration and a message under its working
 * name, and gives both name and disk space back at the end. ConsolePhase runs the steps in a fixed
 * order, and they pass their results on through the shared Run record: the date feeds the time
 * zone and the random seed, the program path feeds the home directory, and the message is renamed
 * last. Refusals print a reason and leave through EndProgram, which removes the work directory.
 * EndRun and the terminate hook also return the message to its given name.
 */
#include "control/startup.h"

#include <cstdlib>

#include "config/config.h"
#include "run/message_files.h"
#include "tui/refuse.h"
#include "run/runstate.h"
#include "run/version.h"
#include "taglines/message_state.h"
#include "platform/machine.h"
#include "tui/dialogs.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/random.h"
#include "util/text.h"
#include "util/textfile.h"

namespace {

constexpr char ConfigName[] = "ORVENIX.CFG";
constexpr size_t TzTextMax = 12;

// The fields whose defaults did not fit, from the last time the defaults
// were filled in.
std::vector<ConfigField> DefaultsTooLong;

void Line(const std::string& text = std::string()) { M().ConsoleWriteLn(text); }
// The colour stays until the next call, which is why the red headings are followed by Attr(7).
void Attr(uint8_t attr) { M().TextAttr = attr; }

void Banner() {
  Machine& m = M();
  Attr(11);
  m.ConsoleWrite(std::string("\r") + ProgramName + " v" + ProgramVersion + " " + ReleaseStage +
                 ": PGP for offline mail readers, " + AuthorCredit);
  Attr(7);
  // "\r" only moves to the start of the line, so whatever stood to the right of the banner is
  // cleared here, after the colour is back to 7.
  m.ConsoleClearEol();
  Line();
}

// A console refusal before the screen: the value in light red, the reason
// in light grey.
void ConsoleRefusal(const std::string& value, const std::string& reason) {
  Line();
  Attr(12);
  Line("Can not use: " + value);
  Attr(7);
  Line(reason);
}

// Callers test the result only for being empty, so a variable set to nothing is treated like one
// that is not set.
std::string EnvValue(const std::string& name) {
  std::string value;
  M().GetEnv(name, value);
  return value;
}

// $HOME when it is an absolute path, else the current directory.
std::string UserHome() {
  std::string home = EnvValue("HOME");
  if (home.empty() || home[0] != '/') home = M().CurrentDir();
  // The slash is taken off and put back so that the result ends in one; callers append names such
  // as ".pgp/" directly.
  return AddBackslash(DirWithoutBackslash(home));
}

// A directory there, links followed.
bool DirectoryThere(const std::string& dir) {
  FoundFile found;
  return M().FindFirst(DirWithoutBackslash(dir), AttrDirectory, found) &&
         (found.Attr & AttrDirectory);
}

// The GnuPG home: GNUPGHOME, else ~/.gnupg/.
std::string GnupgHome() {
  std::string home = EnvValue("GNUPGHOME");
  if (home.empty()) return UserHome() + ".gnupg/";
  return AddBackslash(M().MakeAbsolute(home));
}

// A PGPPATH that fits wins even when no directory is there. The GnuPG home is considered only with
// PGPPATH empty and ~/.pgp/ absent. The other cases, including a PGPPATH that is too long, end at
// ~/.pgp/ after a message.
void SetPgpPath() {
  std::string value = EnvValue("PGPPATH");
  if (value.empty() && !DirectoryThere(UserHome() + ".pgp/")) {
    // The keys a user keeps with GnuPG are the ones to use; no warning.
    const std::string gnupg = GnupgHome();
    if (gnupg.size() <= RunPathMax && DirectoryThere(gnupg)) {
      Run.PgpPath = gnupg;
      Run.PgpPathIsGnupgHome = true;
      return;
    }
  }
  if (!value.empty()) {
    // The length is measured on the absolute form with its slash, so a path of exactly RunPathMax
    // characters without the slash is refused.
    std::string path = AddBackslash(M().MakeAbsolute(value));
    if (path.size() <= RunPathMax) {
      Run.PgpPath = path;
      return;
    }
    ConsoleRefusal(value, "PGPPATH is longer than 255 characters.");
  } else {
    Line();
    Attr(12);
    Line("Warning: PGPPATH environmental variable is NOT set!");
    Line();
    Attr(7);
    Line("Set it like this: export PGPPATH=$HOME/.pgp");
  }
  Run.PgpPath = UserHome() + ".pgp/";
}

// A POSIX rule with an offset: a name of three or more letters followed by
// the hours, signed or not ("EST5", "CET-1CEST", "est5edt").
bool IsOffsetRule(const std::string& tz) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  size_t i = 0;
  while (i < tz.size() && letter(tz[i])) ++i;
  if (i < 3) return false;
  if (i < tz.size() && (tz[i] == '+' || tz[i] == '-')) ++i;
  return i < tz.size() && tz[i] >= '0' && tz[i] <= '9';
}

void SetTimeZone() {
  Machine& m = M();
  std::string tz = EnvValue("TZ");
  // Anything but a rule with an offset ("Japan", "EST", "Europe/Paris",
  // ":UTC", nothing): the zone the system's clock uses, in POSIX form.
  if (!IsOffsetRule(tz)) tz = m.LocalZoneText();
  // The rules part of a full POSIX value is not ours to read.
  size_t comma = tz.find(',');
  // "EST5EDT,M3.2.0,M11.1.0" becomes "EST5EDT".
  if (comma != std::string::npos) tz.resize(comma);
  if (tz.empty()) {
    Line();
    Attr(12);
    Line("Warning: TZ environmental variable is NOT set!");
    Line();
    Attr(7);
    Line("Examples: export TZ=AST4ADT (Atlantic time)");
    Line("          export TZ=EST5EDT (Eastern time)");
    Line("          export TZ=CST6CDT (Central time)");
    Line("          export TZ=MST7MDT (Mountain time)");
    Line("          export TZ=PST8PDT (Pacific time)");
    Line();
    Line("If you timezone does not observe daylight savings time, then take out the");
    Line("last three letters. Eg: export TZ=MST7 (Arizona never uses daylight savings time)");
    tz = "EST5EDT";
  }
  if (tz.size() > TzTextMax) tz.resize(TzTextMax);
  Run.TzText = tz;
  // Chooses the zone's name by Run.CurrentDateTime, so ReadCurrentDateTime has to come before this
  // function.
  ParseTimeZone();
}

void SetWorkDir() {
  Machine& m = M();
  std::vector<std::string> parents;
  // The order is the order of preference. Every variable that is set is kept, so a directory that
  // can not be used leads on to the next one.
  for (const char* name : {"TEMP", "TMP", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    std::string value = EnvValue(name);
    if (!value.empty()) parents.push_back(value);
  }
  // Tested before the current directory is added below; after that the list is never empty and the
  // warning would not appear.
  if (parents.empty()) {
    Line();
    Attr(12);
    Line("Warning: TEMP or TMP environmental variable(s) are NOT set!");
    Line();
    Attr(7);
    Line("Set it like this: export TEMP=/tmp or export TEMP=/dev/shm");
    Line();
    Line("It is recommended you use a ram drive for extra security and speed");
    Line("since the contents are wiped after your turn your computer off. Orvenix");
    Line("will, however, wipe all of the temporary files it uses, but redudant");
    Line("failsafes may give you a better sense of security.");
  }
  // The current directory is the last resort in every case.
  parents.push_back(m.CurrentDir());
  for (auto& parent : parents) {
    std::string made;
    if (m.MakePrivateDir(m.MakeAbsolute(AddBackslash(parent)), made)) {
      std::string dir = AddBackslash(made);
      if (dir.size() <= RunPathMax) {
        Run.WorkDir = dir;
        return;
      }
      // The directory was made but its path can not be held; it is removed so that it does not
      // stay behind when the next parent is tried.
      m.RemoveDir(made);
    }
    Line();
    Attr(12);
    Line("Warning: unable to make a work directory in " + parent);
    Attr(7);
  }
  // The current directory was added above, so front() has an element even when no variable was
  // set. It names the first choice, not the last one tried.
  ConsoleRefusal(parents.front(), "Orvenix needs a private work directory for its work files.");
  EndProgram(1);
}

// Relative values are passed over: XDG_CONFIG_HOME first, then HOME, then the program's own
// directory. HOME=/home/u gives /home/u/.config/orvenix/. The last case reads Run.ProgramPath,
// which must be set before the call.
void SetHomeDir() {
  std::string base = EnvValue("XDG_CONFIG_HOME");
  if (!base.empty() && base[0] == '/') {
    Run.HomeDir = AddBackslash(DirWithoutBackslash(base)) + "orvenix/";
  } else {
    std::string home = EnvValue("HOME");
    if (!home.empty() && home[0] == '/') {
      Run.HomeDir = AddBackslash(DirWithoutBackslash(home)) + ".config/orvenix/";
    } else {
      std::string dir, name, ext;
      SplitPath(Run.ProgramPath, dir, name, ext);
      Run.HomeDir = dir.empty() ? AddBackslash(M().CurrentDir()) : dir;
    }
  }
  // The whole file name has to fit, not just the directory: with a limit of 255 and the 11
  // characters of ORVENIX.CFG, the directory may take 244.
  if ((Run.HomeDir + ConfigName).size() > RunPathMax) {
    ConsoleRefusal(Run.HomeDir, "The configuration directory's path is longer than 255 characters.");
    EndProgram(1);
  }
}

void SeedFromClock() {
  const CurrentDateTimeRecord& t = Run.CurrentDateTime;
  // Hundredths of a second since the Unix epoch: 10 seconds and 25 hundredths give 1025. The
  // widening to 64 bits comes before the multiplication, which could overflow 32 bits.
  uint64_t seed = uint64_t(uint32_t(DateTimeToUnix(t))) * 100 + t.Hundredths;
  // The shift leaves the low 24 bits to the clock and mixes the ticks in above them.
  RandomSeed(seed ^ (M().Ticks() << 24));
}

// Reads one key for a console question: true for N, false for any other.
bool AnswersNo() {
  Machine& m = M();
  uint8_t key = m.ReadKey();
  // A zero announces a two-part key such as an arrow or function key. The second part is read and
  // dropped, or it would answer the next question.
  if (key == 0) {
    m.ReadKey();
    return false;
  }
  return UpCaseChar(key) == 'N';
}

// Before the question that creates the settings: where they would go.
void SayWhereNewConfigGoes() {
  Line("\nA new configuration file is written to " + Run.HomeDir + ConfigName);
}

void WarnTooLongDefaults() {
  for (ConfigField field : DefaultsTooLong) {
    // The list tells which defaults were too long, but a field that has since got a value from the
    // file needs no warning.
    if (!Config.Text(field).empty()) continue;
    Line();
    Attr(12);
    Line(std::string("Warning: the default ") + FieldInfo(field).Label +
         " is longer than 79 characters!");
    Attr(7);
    Line("It is left empty; set it on the configuration screen.");
  }
  // Emptied so that a second call does not repeat the warnings.
  DefaultsTooLong.clear();
}

// Makes path absolute and checks that it can be held whole; a directory or
// something other than a file is refused as well.
bool UsablePath(const std::string& given, std::string& full, bool mustBeFile) {
  Machine& m = M();
  if (given.empty()) {
    ConsoleRefusal("\"\"", "The name is empty.");
    return false;
  }
  full = m.MakeAbsolute(given);
  if (full.size() > RunPathMax) {
    ConsoleRefusal(given, "The path is longer than 255 characters.");
    return false;
  }
  // The configuration file is checked this far only; whether it exists and is valid is settled in
  // FindConfiguration.
  if (!mustBeFile) return true;
  PathKind kind = m.KindOf(full);
  FoundFile found;
  // A trailing slash means a directory even when nothing is there yet, and a link counts as one
  // when its target is a directory.
  bool isDir = kind == PathKind::Directory || full.back() == '/' ||
               (kind == PathKind::Link && m.FindFirst(full, AttrDirectory, found) &&
                (found.Attr & AttrDirectory));
  if (isDir) {
    ConsoleRefusal(given, "It is a directory; give the name of the message file.");
    return false;
  }
  // A name with nothing at it passes, because SetWorkingName creates a new message there.
  if (kind == PathKind::Other) {
    ConsoleRefusal(given, "It is not a regular file.");
    return false;
  }
  return true;
}

// A name from the command line is used without searching. Otherwise the first hit counts: the home
// directory, the current directory, then the search path. Where nothing is found, ConfigNotFound
// either ends the program or returns with Run.ConfigFileName set to the new file.
void FindConfiguration(const std::string& given) {
  Machine& m = M();
  if (!given.empty()) {
    std::string full;
    if (!UsablePath(given, full, false)) EndProgram(1);
    Run.ConfigFileName = full;
  } else {
    std::string hit;
    if (FileExists(Run.HomeDir + ConfigName))
      Run.ConfigFileName = Run.HomeDir + ConfigName;
    else if (FileExists(ConfigName))
      Run.ConfigFileName = ConfigName;
    else if (SearchAlongPath(ConfigName, hit))
      Run.ConfigFileName = hit;
    else
      ConfigNotFound();
  }
  if (!FileExists(Run.ConfigFileName)) ConfigNotFound();
  // A hit in the current directory is still the bare name here and would point elsewhere after a
  // change of directory.
  Run.ConfigFileName = m.MakeAbsolute(Run.ConfigFileName);
  // The header is checked before anything is loaded; a file that fails goes to ConfigCorrupt,
  // where the user chooses between new settings and loading it anyway.
  if (ConfigHeaderValid(Run.ConfigFileName)) {
    DefaultsTooLong.clear();
    LoadConfig(Run.ConfigFileName, &DefaultsTooLong);
    WarnTooLongDefaults();
  } else {
    ConfigCorrupt(Run.ConfigFileName);
  }
}

// The message under its working name: an .ASC, bare-dot or extension-less
// name is worked on as .TMP.
void SetWorkingName(const std::string& full) {
  Machine& m = M();
  std::string dir, name, ext;
  SplitPath(full, dir, name, ext);
  // Kept unchanged for the rest of the run: HandMessageBack renames to this name at the end.
  Run.GivenMessageFile = full;
  Run.MessageFile = full;
  Run.MessageDir = dir;
  Run.MessageName = name;
  Run.MessageExt = ext;
  const std::string working = WorkingMessageName(full);
  // With equal names there is nothing to rename, and HandMessageBack later returns at once for the
  // same reason.
  if (working != full) {
    if (!FileExists(full)) {
      // Nothing to rename: a .TMP left by an earlier run is worked on.
      Run.MessageFile = working;
      Run.MessageExt = ".TMP";
    } else {
      // A copy left by an earlier run would stop the rename and then
      // take the place of this message at the end.
      if (m.KindOf(working) != PathKind::None) WipeFile(working);
      // Run.MessageFile changes only once the rename has worked, so it names the file that really
      // holds the message.
      if (RenameFile(full, working)) {
        Run.MessageFile = working;
        Run.MessageExt = ".TMP";
      }
      // Otherwise the message is worked on under its given name.
    }
  }
  Run.SpellingChecked = false;
  if (FileExists(Run.MessageFile)) {
    ScanMessageState();
    return;
  }
  int h;
  // A message that does not exist yet is created empty, so that there is a file to work on.
  if (m.FileOpen(Run.MessageFile, OpenMode::CreateNew, h) != DosOk) {
    DialogColors = DialogColorsRed;
    MessageBox(5, 8, "Unable to create: " + Run.MessageFile);
    EndProgram(1);
  }
  m.FileClose(h);
  // A file just created is empty, so both answers are known without a scan.
  Run.SignatureOnMessage = false;
  Run.TaglineOnMessage = false;
}

}  // namespace

// Splits the text into letters, offset and the rest. "EST5EDT" gives offset 5 and, because letters
// follow, daylight time; the name is "EDT" while daylight time is in force and "EST" otherwise.
// "MST7" ends after the digit, so it has no daylight time and is always "MST".
void ParseTimeZone() {
  const std::string& text = Run.TzText;
  size_t i = 0;
  while (i < text.size() && IsLetter(uint8_t(text[i]))) ++i;
  std::string digits;
  while (i < text.size() && !IsLetter(uint8_t(text[i]))) {
    // Three characters hold a sign and two digits, such as "-11". Further ones are skipped but
    // still consumed, so that the loop reaches the letters after them.
    if (digits.size() < 3) digits += text[i];
    ++i;
  }
  Run.TzHasDaylight = i < text.size();
  // Keeps the low byte and reads it as signed: -1 becomes 255 and then -1 again.
  Run.TzOffsetHours = int8_t(uint8_t(uint32_t(TextToNumber(digits)) & 0xFF));
  if (IsDst(Run.CurrentDateTime) && Run.TzHasDaylight)
    Run.TzName = text.size() >= 3 ? text.substr(text.size() - 3) : text;
  else
    Run.TzName = text.substr(0, 3);
}

// Goes down the path one level at a time: "/home/u/.config" is tested as "/home", "/home/u" and
// then whole. A level that is missing is made, and anything other than a directory in the way
// gives false.
bool EnsureHomeDir() {
  Machine& m = M();
  std::string dir = DirWithoutBackslash(Run.HomeDir);
  if (dir.empty()) return false;
  // Starts behind the leading slash; from 0 the first part of an absolute path would be empty.
  size_t pos = 1;
  for (;;) {
    size_t slash = dir.find('/', pos);
    std::string part = slash == std::string::npos ? dir : dir.substr(0, slash);
    FoundFile found;
    if (m.KindOf(part) == PathKind::None) {
      if (!m.MakeDir(part)) return false;
    } else if (!m.FindFirst(part, AttrDirectory, found) || !(found.Attr & AttrDirectory)) {
      return false;
    }
    if (slash == std::string::npos) return true;
    pos = slash + 1;
  }
}

void ShowUsage(const std::string& programName, int code) {
  Line();
  Line("Usage: " + programName + " (Filename) [configuration file]");
  Line();
  Line("The specification of a configuration file is not required, but can be used");
  Line("to specify a differing default configuration file.");
  Line();
  Line("  -h, --help   show this text");
  Line("  --version    show the version");
  Line("A message file whose name begins with \"-\" is given as ./-name.");
  EndProgram(code);
}

// Looks at the first argument alone, so a second one beginning with "-" is taken as the name of
// the configuration file.
bool IsOptionArgument(const std::vector<std::string>& args) {
  return args.size() > 1 && !args[1].empty() && args[1][0] == '-';
}

// Returns only when the user agreed to new settings; Config and Run.ConfigFileName are then those
// of CreateDefaultConfig.
void ConfigNotFound() {
  Machine& m = M();
  Line();
  Attr(12);
  Line(std::string("Unable to find ") + ConfigName + "!");
  Attr(7);
  Line("\nNote: Orvenix searches for the specified configuration file, or If none");
  Line("is specified, Orvenix will start searching from the home directory");
  Line("ORVENIX.EXE is run from, the current directory, then the entire path for");
  Line("the file ORVENIX.CFG.");
  SayWhereNewConfigGoes();
  m.ConsoleWrite("\nDo you wish to create a new configuration file [Y,n]? ");
  if (AnswersNo()) {
    Line("No");
    EndProgram(1);
  }
  Line("Yes");
  CreateDefaultConfig();
}

// N loads the file in spite of its header and keeps its name. Any other key goes over to a default
// configuration in the home directory, which need not be where the corrupt file lies.
void ConfigCorrupt(const std::string& name) {
  Machine& m = M();
  Line();
  Attr(12);
  Line("The file " + name + " is corrupt!");
  Attr(7);
  Line("\nThis could be because you have upgraded, and Orvenix nows has a new");
  Line("format for the cfg file, or from a critical disk error.");
  SayWhereNewConfigGoes();
  m.ConsoleWrite("\nDo you wish to create a new configuration file [Y,n]? ");
  if (AnswersNo()) {
    Line("No");
    DefaultsTooLong.clear();
    LoadConfig(Run.ConfigFileName, &DefaultsTooLong);
    // The loaded record carries the header that was just refused, so it is overwritten with the
    // valid one. This changes the copy in memory, not the file.
    for (int i = 0; i < ConfigHeaderSize; ++i) Config.Bytes[i] = ConfigHeaderText[i];
    WarnTooLongDefaults();
    return;
  }
  Line("Yes");
  CreateDefaultConfig();
}

void CreateDefaultConfig() {
  // Set before anything is written, so the run goes on with this name in place of a missing or
  // corrupt file's.
  Run.ConfigFileName = Run.HomeDir + ConfigName;
  DefaultsTooLong.clear();
  SetConfigDefaults(Config, Colors, &DefaultsTooLong);
  // The directory has to be there before a file can be written into it.
  EnsureHomeDir();
  if (SaveConfig(Run.ConfigFileName)) Line("The configuration was written to " + Run.ConfigFileName);
  WarnTooLongDefaults();
  if (Config.SpellCommand().empty()) {
    Line();
    Attr(12);
    Line("Warning: no spelling checker was found (ispell, hunspell or aspell)!");
    Attr(7);
    Line("The setting is left empty; set it on the configuration screen.");
  }
}

namespace {

// An option instead of a message file: help, the version, or the usage
// text for one Orvenix does not have.  Nothing else of the start-up runs.
[[noreturn]] void AnswerOption(const std::vector<std::string>& args) {
  const std::string& option = args[1];
  const std::string program = args[0];
  // The banner, printed before options are looked at, has already shown the version.
  if (option == "--version") EndProgram(0);
  if (option == "-h" || option == "--help") ShowUsage(program, 0);
  Line();
  Attr(12);
  Line("Unknown option: " + option);
  Attr(7);
  ShowUsage(program, 1);
}

// A terminal below the screen's size shows its top-left part.
void WarnSmallTerminal() {
  int cols = 0, rows = 0;
  M().TerminalSize(cols, rows);
  // Both measures must be met: 100 x 24 still gets the warning. The run goes on either way.
  if (cols >= 80 && rows >= 25) return;
  Line();
  Attr(12);
  Line("Warning: the terminal is only " + NumberText(cols) + " x " + NumberText(rows) + "!");
  Attr(7);
  Line("Orvenix needs 80 x 25; it shows the top-left part of its screen.");
}

}  // namespace

void ConsolePhase(const std::vector<std::string>& args) {
  Machine& m = M();
  // Set before any step that leaves something on disk, so that an interruption from here on is
  // cleaned up.
  m.SetTerminateHook(TerminateRun);
  Run.StartHeapFree = m.FreeHeap();
  // Has to come before SetTimeZone and SeedFromClock, which both use the date.
  ReadCurrentDateTime();
  Banner();
  // Answered before a work directory exists or the message is touched.
  if (IsOptionArgument(args)) AnswerOption(args);
  WarnSmallTerminal();
  SetPgpPath();
  SetTimeZone();
  SetWorkDir();
  SeedFromClock();
  // SetHomeDir falls back on this path, so it is filled in first.
  Run.ProgramPath = m.ProgramPath();
  SetHomeDir();

  Run.MessageDecrypted = false;
  Run.SecretUserId.clear();
  Run.RecipientUserId.clear();
  Run.QuotePrefix.clear();
  for (auto& r : Run.RecipientList) r.clear();
  Run.RecipientCount = 0;

  if (args.size() < 2) ShowUsage(args.empty() ? std::string(ProgramName) : args[0]);
  std::string message;
  // Checked before the configuration is looked for, so a bad name is refused without asking about
  // new settings.
  if (!UsablePath(args[1], message, true)) EndProgram(1);
  // The working name must fit as well.
  if (WorkingMessageName(message).size() > RunPathMax) {
    ConsoleRefusal(args[1], "The path is longer than 255 characters.");
    EndProgram(1);
  }

  FindConfiguration(args.size() > 2 ? args[2] : std::string());
  // These values are copied out of Config, so they can be read only after FindConfiguration has
  // filled it.
  Run.ForceMonochrome = Config.ForceMonochrome();
  Run.PubRingPath = Config.PublicRing();
  Run.SecRingPath = Config.SecretRing();

  // Comes last because EndProgram does not give the message its name back: the refusals above must
  // happen while it still has it.
  SetWorkingName(message);
}

bool HandMessageBack() {
  Machine& m = M();
  if (Run.MessageFile.empty() || Run.GivenMessageFile.empty() ||
      Run.MessageFile == Run.GivenMessageFile)
    return true;
  // Must be tested before the wipe below. After a successful return the message exists only under
  // its given name, and a second call would otherwise wipe it.
  if (m.KindOf(Run.MessageFile) == PathKind::None) return true;
  if (m.KindOf(Run.GivenMessageFile) != PathKind::None) WipeFile(Run.GivenMessageFile);
  return RenameFile(Run.MessageFile, Run.GivenMessageFile);
}

void RemoveWorkDir() {
  if (Run.WorkDir.empty()) return;
  WipeTree(Run.WorkDir);
  // Makes a second call do nothing, so EndProgram and the terminate hook can both come through
  // here.
  Run.WorkDir.clear();
}

void EndProgram(int code) {
  RemoveWorkDir();
  M().ExitProgram(code);
  std::abort();  // not reached: ExitProgram does not return
}

void EndRun() {
  int code = 0;
  // On failure the message stays whole under its working name, and the user is told that name
  // before the program ends.
  if (!HandMessageBack()) {
    Line();
    Attr(12);
    Line("Unable to give the message back its name: " + Run.GivenMessageFile);
    Attr(7);
    Line("It is kept as " + Run.MessageFile);
    code = 1;
  }
  EndProgram(code);
}

// Can run at any point after it is set: while the message names or WorkDir are still empty,
// HandMessageBack and RemoveWorkDir return without doing anything.
void TerminateRun() {
  // The child has ended by now: its backups and swap files go as well.
  WipeLeftoversOfEditorAtWork();
  WipeNewOutputs();
  HandMessageBack();
  RemoveWorkDir();
}
