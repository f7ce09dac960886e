/*
 * Keeps the program's settings as a raw byte record plus a colour table, and moves both between
 * memory and one file. A field table gives each setting its offset and kind, and the accessors use
 * it to read and change the bytes. Loading first fills the global Config and Colors with defaults
 * worked out from the environment, PATH and the run's directories, then lays the file's bytes over
 * them, so a short file still yields a full set of settings. Saving stamps the current record
 * size, which the next load uses to find the colours.
 */
#include "config/config.h"

#include <cstring>

#include "run/runstate.h"
#include "platform/machine.h"
#include "tui/dialogs.h"
#include "util/cmdline.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/text.h"

namespace {

constexpr char HeaderChars[] =
    "Orvenix configuration file\r\n"
    "This is a binary file. Use Orvenixs setup to edit this!\r\n"
    "\x1A";
// The extra one is the string's terminating zero, which is not part of the header in the file.
static_assert(sizeof HeaderChars == ConfigHeaderSize + 1);

// Indexed by slot number: the rows cover slots 0-8, 9-15, 16-22 and 23-31.
constexpr uint8_t DefaultColors[ColorTableSize] = {
    0x0F, 0x0F, 0x09, 0x3B, 0xB0, 0x1B, 0x1B, 0x1F, 0x01,        // clock, credit, title
    0x1B, 0x1F, 0x1B, 0x1F, 0x70, 0x71, 0x01,                    // main menu
    0x1B, 0x1F, 0x1B, 0x1F, 0x70, 0x71, 0x01,                    // utility menus
    0x1B, 0x01, 0x1F, 0x1B, 0x70, 0x1E, 0x1A, 0x1B, 0x1F,        // tagline selector
};

// The first blank-separated word and the rest behind it (its blank kept).
void SplitFirstWord(const std::string& text, std::string& word, std::string& rest) {
  // "aspell -c" gives the word "aspell" and the rest " -c"; a lone "vim" leaves the rest empty.
  std::string s = TrimLeft(text);
  size_t blank = s.find(' ');
  word = s.substr(0, blank);
  rest = blank == std::string::npos ? std::string() : TrimRight(s.substr(blank));
}

// A program by a name or a path: a name is searched along PATH, a path
// must exist.
bool ResolveProgram(const std::string& program, std::string& found) {
  if (program.empty()) return false;
  // Anything with a slash is taken as a path and never looked up along PATH, even when the file
  // does not exist.
  if (program.find('/') != std::string::npos) {
    std::string full = M().MakeAbsolute(program);
    if (!FileExists(full)) return false;
    found = full;
    return true;
  }
  return SearchAlongPath(program, found);
}

// The first of the commands (program and its options) whose program is
// found, as a command line; the fallback when none is.
std::string FirstCommand(const std::vector<std::string>& commands, const std::string& fallback) {
  for (auto& command : commands) {
    std::string word, rest, found;
    SplitFirstWord(command, word, rest);
    // Only the program is quoted; its options follow as they were written, so they remain separate
    // arguments.
    if (ResolveProgram(word, found)) return QuoteCommandArg(found) + rest;
  }
  // The fallback is used without checking that it exists. An empty one is returned unquoted, so
  // the caller can still test for "nothing found".
  return fallback.empty() ? fallback : QuoteCommandArg(fallback);
}

std::string FirstAlongPath(const std::vector<std::string>& names, const std::string& fallback) {
  std::string hit;
  for (auto& name : names)
    if (SearchAlongPath(name, hit)) return hit;
  return fallback;
}

// A value over 79 characters leaves the field empty instead of cut short, since a truncated path
// would name some other file.
void SetDefault(ConfigRecord& record, ConfigField field, const std::string& value,
                std::vector<ConfigField>* tooLong) {
  if (record.SetText(field, value)) return;
  record.SetText(field, std::string());
  if (tooLong) tooLong->push_back(field);
}

}  // namespace

const uint8_t* const ConfigHeaderText = reinterpret_cast<const uint8_t*>(HeaderChars);

// Entries must stand in the order of the enum, because FieldInfo uses the enum value as the index.
// Offsets are the file format: a text takes 80 bytes, so 88 is followed by 168, and the last byte,
// 744, closes the 745-byte record. The accessors for ScreenSaverDelay and EntryMode repeat their
// offsets as literals in the header.
const ConfigFieldInfo ConfigFields[ConfigFieldCount] = {
    {ConfigField::EditorCommand, "EditorCommand", "Text editor", 88, ConfigKind::Text},
    {ConfigField::SpellCommand, "SpellCommand", "Spell checker", 168, ConfigKind::Text},
    {ConfigField::PublicRing, "PublicRing", "Public key ring", 248, ConfigKind::Text},
    {ConfigField::PgpCommand, "PgpCommand", "PGP executable", 328, ConfigKind::Text},
    {ConfigField::TaglineFile, "TaglineFile", "Tagline file", 408, ConfigKind::Text},
    {ConfigField::SignatureFile, "SignatureFile", "Signature file", 488, ConfigKind::Text},
    {ConfigField::ScreenSaverDelay, "ScreenSaverDelay", "Screen saver delay", 568,
     ConfigKind::Number},
    {ConfigField::SwapOnEditor, "SwapOnEditor", "Swap on editor", 570, ConfigKind::Flag},
    {ConfigField::SwapOnPgp, "SwapOnPgp", "Swap on PGP", 571, ConfigKind::Flag},
    {ConfigField::SwapOnShell, "SwapOnShell", "Swap on dos shell", 572, ConfigKind::Flag},
    {ConfigField::SwapOnSpell, "SwapOnSpell", "Swap on spell checker", 573, ConfigKind::Flag},
    {ConfigField::ConfirmPrivateKey, "ConfirmPrivateKey", "Confirm private key", 574,
     ConfigKind::Flag},
    {ConfigField::ShowClock, "ShowClock", "Show clock", 575, ConfigKind::Flag},
    {ConfigField::AlwaysAddSignature, "AlwaysAddSignature", "Always add signature", 576,
     ConfigKind::Flag},
    {ConfigField::AlwaysAddTagline, "AlwaysAddTagline", "Always add tagline", 577,
     ConfigKind::Flag},
    {ConfigField::GroupListFile, "GroupListFile", "Grouplist file", 578, ConfigKind::Text},
    {ConfigField::AppendBeforeSigning, "AppendBeforeSigning", "Append sig before signing", 658,
     ConfigKind::Flag},
    {ConfigField::AlwaysCheckSpelling, "AlwaysCheckSpelling", "Always check spelling", 659,
     ConfigKind::Flag},
    {ConfigField::SecretRing, "SecretRing", "Private key ring", 660, ConfigKind::Text},
    {ConfigField::ForceMonochrome, "ForceMonochrome", "", 740, ConfigKind::Flag},
    {ConfigField::AlternateKeyrings, "AlternateKeyrings", "Specify default keyring", 741,
     ConfigKind::Flag},
    {ConfigField::UseKeyId, "UseKeyId", "Use hexadecimal keyid", 742, ConfigKind::Flag},
    {ConfigField::LastEnterInSig, "LastEnterInSig", "Write last enter in sig", 743,
     ConfigKind::Flag},
    {ConfigField::EntryMode, "EntryMode", "Entering PGP (how to)", 744, ConfigKind::Byte},
};

const ConfigFieldInfo& FieldInfo(ConfigField field) { return ConfigFields[int(field)]; }

ConfigRecord Config;
ColorTable Colors;

// ---- Record ---------------------------------------------------------------

std::string ConfigRecord::Text(ConfigField field) const {
  const ConfigFieldInfo& info = FieldInfo(field);
  if (info.Kind != ConfigKind::Text) return std::string();
  size_t length = Bytes[info.Offset];
  // Keeps the read inside the field's own 80 bytes: a stored length of 200 would otherwise run on
  // into the fields behind it.
  if (length > ConfigTextMax) length = ConfigTextMax;
  return std::string(reinterpret_cast<const char*>(Bytes + info.Offset + 1), length);
}

bool ConfigRecord::SetText(ConfigField field, const std::string& value) {
  const ConfigFieldInfo& info = FieldInfo(field);
  if (info.Kind != ConfigKind::Text || value.size() > ConfigTextMax) return false;
  Bytes[info.Offset] = uint8_t(value.size());
  // Bytes behind the new length are left alone, so a shorter text keeps the tail of the old one in
  // the record.
  for (size_t i = 0; i < value.size(); ++i) Bytes[info.Offset + 1 + i] = uint8_t(value[i]);
  return true;
}

bool ConfigRecord::Flag(ConfigField field) const { return Bytes[FieldInfo(field).Offset] != 0; }

// The kind is not checked, so the field must be a one-byte one; on a text field this would
// overwrite the length.
void ConfigRecord::SetFlag(ConfigField field, bool on) {
  Bytes[FieldInfo(field).Offset] = on ? 1 : 0;
}

// ---- Defaults -------------------------------------------------------------

namespace {

// The keyring of a GnuPG home without PGP 2.x rings: its keybox, else the
// older pubring.gpg (the file itself, not a link to a PGP 2.x ring); in
// the GnuPG home itself with neither, the keybox gpg makes with the first
// key.  Empty for a PGP 2.x home.
std::string HomeKeyring() {
  Machine& m = M();
  const std::string keybox = Run.PgpPath + "pubring.kbx", old = Run.PgpPath + "pubring.gpg";
  // Anything at this name, even a directory, marks a PGP 2.x home, so this test has to come before
  // the GnuPG files are considered.
  if (m.KindOf(Run.PgpPath + "PUBRING.PGP") != PathKind::None) return std::string();
  if (FileExists(keybox)) return keybox;
  if (m.KindOf(old) == PathKind::Regular) return old;
  if (Run.PgpPathIsGnupgHome && m.KindOf(keybox) == PathKind::None &&
      m.KindOf(old) == PathKind::None)
    return keybox;
  return std::string();
}

}  // namespace

void SetConfigDefaults(ConfigRecord& record, ColorTable& table, std::vector<ConfigField>* tooLong) {
  Machine& m = M();
  // Clears the stored size as well; it stays 0 until SaveConfig sets it.
  memset(record.Bytes, 0, sizeof record.Bytes);
  memcpy(record.Bytes, ConfigHeaderText, ConfigHeaderSize);

  // Order is preference: VISUAL, then EDITOR, then the fixed names. The first whose program is
  // found wins, so a variable naming a missing editor is passed over.
  std::vector<std::string> editors;
  std::string value;
  if (m.GetEnv("VISUAL", value) && !TrimLeft(value).empty()) editors.push_back(value);
  if (m.GetEnv("EDITOR", value) && !TrimLeft(value).empty()) editors.push_back(value);
  for (const char* e : {"nano", "vim", "vi"}) editors.push_back(e);
  SetDefault(record, ConfigField::EditorCommand, FirstCommand(editors, "/usr/bin/vi") + " @F",
             tooLong);
  // Only a checker that is installed; without one the setting stays empty.
  std::string speller = FirstCommand({"ispell", "hunspell", "aspell -c"}, std::string());
  // The " @F" is added only behind a real command, otherwise the setting would not be empty.
  SetDefault(record, ConfigField::SpellCommand, speller.empty() ? speller : speller + " @F",
             tooLong);

  // A GnuPG home without PGP 2.x rings: its own keyring is both rings.
  const std::string own = HomeKeyring();
  SetDefault(record, ConfigField::SecretRing, own.empty() ? Run.PgpPath + "SECRING.PGP" : own,
             tooLong);
  SetDefault(record, ConfigField::PublicRing, own.empty() ? Run.PgpPath + "PUBRING.PGP" : own,
             tooLong);
  std::string pgp = Run.PgpPath + "pgp";
  // Tried in turn: the PgpPath directory, the program's own directory, then PATH. With no hit the
  // PgpPath name stays as the default although no file is there.
  if (!FileExists(pgp)) {
    std::string dir, name, ext, hit;
    SplitPath(Run.ProgramPath, dir, name, ext);
    if (!dir.empty() && FileExists(dir + "pgp"))
      pgp = dir + "pgp";
    else if (SearchAlongPath("pgp", hit))
      pgp = hit;
  }
  SetDefault(record, ConfigField::PgpCommand, pgp, tooLong);
  SetDefault(record, ConfigField::TaglineFile,
             FirstAlongPath({"DEFAULT.TAG", "TAGLINES.BW"}, Run.HomeDir + "DEFAULT.TAG"), tooLong);
  SetDefault(record, ConfigField::GroupListFile, Run.HomeDir + "GRPLIST.CFG", tooLong);
  SetDefault(record, ConfigField::SignatureFile, Run.HomeDir + "MY.SIG", tooLong);

  record.SetScreenSaverDelay(120);
  record.SetConfirmPrivateKey(false);
  record.SetAppendBeforeSigning(true);
  record.SetAlwaysCheckSpelling(false);
  record.SetShowClock(true);
  record.SetAlwaysAddSignature(false);
  record.SetAlwaysAddTagline(false);
  record.SetSwapOnEditor(true);
  record.SetSwapOnPgp(true);
  record.SetSwapOnShell(true);
  record.SetSwapOnSpell(true);
  record.SetForceMonochrome(false);
  record.SetAlternateKeyrings(false);
  record.SetUseKeyId(false);
  record.SetLastEnterInSig(true);
  record.SetEntryMode(0);

  memcpy(table.Slots, DefaultColors, sizeof table.Slots);
}

// Unlike SetConfigDefaults this clears the header too, so a record in this state must not be
// saved: ConfigHeaderValid would refuse the file.
void ResetConfig() {
  Config = ConfigRecord();
  Colors = ColorTable();
}

// ---- File -------------------------------------------------------------------

bool ConfigHeaderValid(const std::string& name) {
  Machine& m = M();
  int h;
  if (m.FileOpen(name, OpenMode::Read, h) != DosOk) return false;
  uint8_t bytes[ConfigHeaderSize];
  long got = m.FileRead(h, bytes, sizeof bytes);
  m.FileClose(h);
  // The count is compared first, so a file shorter than the header fails without looking at unread
  // bytes.
  return got == ConfigHeaderSize && memcmp(bytes, ConfigHeaderText, ConfigHeaderSize) == 0;
}

bool LoadConfig(const std::string& name, std::vector<ConfigField>* tooLong) {
  Machine& m = M();
  int h;
  bool opened = m.FileOpen(name, OpenMode::Read, h) == DosOk;
  uint8_t stored[ConfigRecordSize] = {};
  int64_t fileSize = 0;
  long got = 0;
  if (opened) {
    fileSize = m.FileSize(h);
    if (fileSize < 0) fileSize = 0;
    got = m.FileRead(h, stored, ConfigRecordSize);
    if (got < 0) got = 0;
  }
  // Done before the early return, so a missing file still leaves usable settings, and whatever the
  // previous Config and Colors held is dropped.
  SetConfigDefaults(Config, Colors, tooLong);
  if (!opened) return false;

  // The stored size says where the colour table begins.  One that cannot
  // be (shorter than the header and the size itself) is taken as the
  // file's own record length.
  int64_t size = got >= 88 ? int16_t(uint16_t(stored[86]) | uint16_t(stored[87]) << 8) : -1;
  // A stored size of 0 in a 777-byte file becomes 745, which leaves the last 32 bytes as colours.
  if (size < 88) size = fileSize < ConfigRecordSize ? fileSize : ConfigRecordSize;
  // Limited by the stored size, the record and the bytes really read. With a stored size of 700,
  // bytes 700 to 744 keep their defaults.
  int64_t recordBytes = size < ConfigRecordSize ? size : ConfigRecordSize;
  if (recordBytes > got) recordBytes = got;
  for (int64_t i = 0; i < recordBytes; ++i) Config.Bytes[i] = stored[i];
  // Only defaults the file did not overlay are in use.
  if (tooLong) {
    std::vector<ConfigField> kept;
    for (ConfigField field : *tooLong)
      if (FieldInfo(field).Offset + 80 > recordBytes) kept.push_back(field);
    *tooLong = kept;
  }

  if (size < fileSize) {
    // A file may hold fewer than 32 colours: 760 bytes with a stored size of 745 give 15, and the
    // other slots keep their defaults.
    int64_t colorBytes = fileSize - size < ColorTableSize ? fileSize - size : ColorTableSize;
    uint8_t colors[ColorTableSize];
    // The seek is needed because the first read asked for 745 bytes whatever the stored size says,
    // so the position may not be where the colours begin.
    if (m.FileSeek(h, size)) {
      long n = m.FileRead(h, colors, long(colorBytes));
      // A failed read gives a negative count, and the loop then changes nothing.
      for (long i = 0; i < n; ++i) Colors.Slots[i] = colors[i];
    }
  }
  m.FileClose(h);
  // True means only that the file opened; a short or failed read is not reported.
  return true;
}

bool SaveConfig(const std::string& name) {
  // Needed even after a load, which may have brought in another size from the file; the colours
  // are always written at 745, and LoadConfig looks for them where this size says.
  Config.SetStoredSize(ConfigRecordSize);
  uint8_t file[ConfigFileSize];
  for (int i = 0; i < ConfigRecordSize; ++i) file[i] = Config.Bytes[i];
  for (int i = 0; i < ColorTableSize; ++i) file[ConfigRecordSize + i] = Colors.Slots[i];
  // Never half written: the old file stays whole until the new one is
  // complete on the disk.
  if (ReplaceFileContents(name, file, ConfigFileSize)) return true;
  DialogColors = DialogColorsRed;
  MessageBox(10, 10, "Unable to save configuration file!");
  return false;
}
