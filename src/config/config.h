// The settings record, the colour table and the configuration file.
//
// The record is kept as its 745 bytes, so that whatever a file holds (the
// bytes behind a text's length included) is written back as it came.
// Fields are read and changed through the accessors, named as the fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int ConfigRecordSize = 745;
constexpr int ColorTableSize = 32;
constexpr int ConfigHeaderSize = 86;
constexpr int ConfigFileSize = ConfigRecordSize + ColorTableSize;  // 777
constexpr size_t ConfigTextMax = 79;  // characters of a text field

// "Orvenix configuration file" CR LF, the binary-file notice, CR LF, 0x1A.
extern const uint8_t* const ConfigHeaderText;  // 86 bytes

enum class ConfigField : uint8_t {
  EditorCommand,
  SpellCommand,
  PublicRing,
  PgpCommand,
  TaglineFile,
  SignatureFile,
  ScreenSaverDelay,
  SwapOnEditor,
  SwapOnPgp,
  SwapOnShell,
  SwapOnSpell,
  ConfirmPrivateKey,
  ShowClock,
  AlwaysAddSignature,
  AlwaysAddTagline,
  GroupListFile,
  AppendBeforeSigning,
  AlwaysCheckSpelling,
  SecretRing,
  ForceMonochrome,
  AlternateKeyrings,
  UseKeyId,
  LastEnterInSig,
  EntryMode,
};
constexpr int ConfigFieldCount = 24;

enum class ConfigKind : uint8_t {
  Text,    // 80 bytes: length 0..79, then the characters
  Flag,    // one byte, any non-zero value is yes
  Number,  // signed 16-bit, little-endian
  Byte,    // one byte, a small number
};

struct ConfigFieldInfo {
  ConfigField Field;
  const char* Name;   // the field's name
  const char* Label;  // the configuration screen's item; empty for none
  uint16_t Offset;
  ConfigKind Kind;
};

// Every field in record order.
extern const ConfigFieldInfo ConfigFields[ConfigFieldCount];
const ConfigFieldInfo& FieldInfo(ConfigField field);

struct ConfigRecord {
  uint8_t Bytes[ConfigRecordSize] = {};

  // By field.  A text longer than 79 characters is refused (false, the
  // field unchanged); a damaged length reads as 79.
  std::string Text(ConfigField field) const;
  bool SetText(ConfigField field, const std::string& value);
  bool Flag(ConfigField field) const;
  void SetFlag(ConfigField field, bool on);

  int16_t StoredSize() const { return Int16At(86); }
  void SetStoredSize(int16_t size) { SetInt16At(86, size); }

  std::string EditorCommand() const { return Text(ConfigField::EditorCommand); }
  bool SetEditorCommand(const std::string& v) { return SetText(ConfigField::EditorCommand, v); }
  std::string SpellCommand() const { return Text(ConfigField::SpellCommand); }
  bool SetSpellCommand(const std::string& v) { return SetText(ConfigField::SpellCommand, v); }
  std::string PublicRing() const { return Text(ConfigField::PublicRing); }
  bool SetPublicRing(const std::string& v) { return SetText(ConfigField::PublicRing, v); }
  std::string PgpCommand() const { return Text(ConfigField::PgpCommand); }
  bool SetPgpCommand(const std::string& v) { return SetText(ConfigField::PgpCommand, v); }
  std::string TaglineFile() const { return Text(ConfigField::TaglineFile); }
  bool SetTaglineFile(const std::string& v) { return SetText(ConfigField::TaglineFile, v); }
  std::string SignatureFile() const { return Text(ConfigField::SignatureFile); }
  bool SetSignatureFile(const std::string& v) { return SetText(ConfigField::SignatureFile, v); }
  int16_t ScreenSaverDelay() const { return Int16At(568); }
  void SetScreenSaverDelay(int16_t seconds) { SetInt16At(568, seconds); }
  bool SwapOnEditor() const { return Flag(ConfigField::SwapOnEditor); }
  void SetSwapOnEditor(bool on) { SetFlag(ConfigField::SwapOnEditor, on); }
  bool SwapOnPgp() const { return Flag(ConfigField::SwapOnPgp); }
  void SetSwapOnPgp(bool on) { SetFlag(ConfigField::SwapOnPgp, on); }
  bool SwapOnShell() const { return Flag(ConfigField::SwapOnShell); }
  void SetSwapOnShell(bool on) { SetFlag(ConfigField::SwapOnShell, on); }
  bool SwapOnSpell() const { return Flag(ConfigField::SwapOnSpell); }
  void SetSwapOnSpell(bool on) { SetFlag(ConfigField::SwapOnSpell, on); }
  bool ConfirmPrivateKey() const { return Flag(ConfigField::ConfirmPrivateKey); }
  void SetConfirmPrivateKey(bool on) { SetFlag(ConfigField::ConfirmPrivateKey, on); }
  bool ShowClock() const { return Flag(ConfigField::ShowClock); }
  void SetShowClock(bool on) { SetFlag(ConfigField::ShowClock, on); }
  bool AlwaysAddSignature() const { return Flag(ConfigField::AlwaysAddSignature); }
  void SetAlwaysAddSignature(bool on) { SetFlag(ConfigField::AlwaysAddSignature, on); }
  bool AlwaysAddTagline() const { return Flag(ConfigField::AlwaysAddTagline); }
  void SetAlwaysAddTagline(bool on) { SetFlag(ConfigField::AlwaysAddTagline, on); }
  std::string GroupListFile() const { return Text(ConfigField::GroupListFile); }
  bool SetGroupListFile(const std::string& v) { return SetText(ConfigField::GroupListFile, v); }
  bool AppendBeforeSigning() const { return Flag(ConfigField::AppendBeforeSigning); }
  void SetAppendBeforeSigning(bool on) { SetFlag(ConfigField::AppendBeforeSigning, on); }
  bool AlwaysCheckSpelling() const { return Flag(ConfigField::AlwaysCheckSpelling); }
  void SetAlwaysCheckSpelling(bool on) { SetFlag(ConfigField::AlwaysCheckSpelling, on); }
  std::string SecretRing() const { return Text(ConfigField::SecretRing); }
  bool SetSecretRing(const std::string& v) { return SetText(ConfigField::SecretRing, v); }
  bool ForceMonochrome() const { return Flag(ConfigField::ForceMonochrome); }
  void SetForceMonochrome(bool on) { SetFlag(ConfigField::ForceMonochrome, on); }
  bool AlternateKeyrings() const { return Flag(ConfigField::AlternateKeyrings); }
  void SetAlternateKeyrings(bool on) { SetFlag(ConfigField::AlternateKeyrings, on); }
  bool UseKeyId() const { return Flag(ConfigField::UseKeyId); }
  void SetUseKeyId(bool on) { SetFlag(ConfigField::UseKeyId, on); }
  bool LastEnterInSig() const { return Flag(ConfigField::LastEnterInSig); }
  void SetLastEnterInSig(bool on) { SetFlag(ConfigField::LastEnterInSig, on); }
  // 0 menu, 1 editor, 2 editor unless the message holds a PGP block.
  uint8_t EntryMode() const { return Bytes[744]; }
  void SetEntryMode(uint8_t mode) { Bytes[744] = mode; }

  int16_t Int16At(int offset) const {
    return int16_t(uint16_t(Bytes[offset]) | uint16_t(Bytes[offset + 1]) << 8);
  }
  void SetInt16At(int offset, int16_t value) {
    Bytes[offset] = uint8_t(uint16_t(value) & 0xFF);
    Bytes[offset + 1] = uint8_t(uint16_t(value) >> 8);
  }
};

// Slot 4 holds the background fill character, every other slot an
// attribute.
struct ColorTable {
  uint8_t Slots[ColorTableSize] = {};
};

// The settings of the run.
extern ConfigRecord Config;
extern ColorTable Colors;

// True when the file opens and its first 86 bytes are the header.
bool ConfigHeaderValid(const std::string& name);
// Defaults first, then what the file holds (see the stored size).  False
// when the file cannot be opened; the settings are then the defaults.
// tooLong gets the fields left empty because their default did not fit
// and the file did not give them.
bool LoadConfig(const std::string& name, std::vector<ConfigField>* tooLong = nullptr);
// Sets StoredSize to 745 and writes the 777 bytes: a new file beside the
// old one (mode 0600) takes its place once it is on the disk, so a failure
// leaves the old file whole.  A link, a read-only file or anything but a
// regular file at the name is refused.  A failure shows "Unable to save
// configuration file!" and gives false.
bool SaveConfig(const std::string& name);
// Fills both with the defaults, found from PATH, the run's PgpPath and
// HomeDir.  A default that does not fit its field is left empty and named
// in tooLong.
void SetConfigDefaults(ConfigRecord& record, ColorTable& table,
                       std::vector<ConfigField>* tooLong = nullptr);

// Zeroes the record and the table, as they are before start-up.
void ResetConfig();
