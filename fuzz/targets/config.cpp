// The settings file: any bytes load into the record and the colour table,
// every field reads back within its bounds, and what was loaded is saved
// and loaded again unchanged.
#include <cstring>

#include "config/config.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMachine();
  ResetProgramState();
  static const std::string file = FuzzPath("ORVENIX.CFG");
  FuzzWriteFile(file, data, size);
  ConfigHeaderValid(file);
  std::vector<ConfigField> tooLong;
  FUZZ_CHECK(LoadConfig(file, &tooLong));
  for (const ConfigFieldInfo& info : ConfigFields) {
    if (info.Kind == ConfigKind::Text) FUZZ_CHECK(Config.Text(info.Field).size() <= ConfigTextMax);
    if (info.Kind == ConfigKind::Flag) Config.Flag(info.Field);
  }
  Config.ScreenSaverDelay();
  Config.EntryMode();

  FUZZ_CHECK(SaveConfig(file));
  const ConfigRecord saved = Config;
  const ColorTable colors = Colors;
  FUZZ_CHECK(LoadConfig(file));
  FUZZ_CHECK(memcmp(saved.Bytes, Config.Bytes, ConfigRecordSize) == 0);
  FUZZ_CHECK(memcmp(colors.Slots, Colors.Slots, ColorTableSize) == 0);
  return 0;
}
