/*
 * Expands "@" codes in one pass from left to right, taking the date, zone and message path from
 * Run. Inserted text is not scanned again, so an "@" inside a path or zone name stays plain text.
 */
#include "launch/macros.h"

#include "run/runstate.h"
#include "run/version.h"
#include "util/cmdline.h"
#include "util/text.h"

DateTime LocalToUtc(const DateTime& local) {
  int32_t seconds = DateTimeToUnix(local);
  // The offset is what must be added to local time, so zones behind UTC are positive: with 5,
  // 12:00 becomes 17:00, or 16:00 while daylight time holds.
  int32_t offset = Run.TzOffsetHours;
  if (IsDst(local) && Run.TzHasDaylight) offset -= 1;
  // 32-bit arithmetic that wraps rather than overflows.
  uint32_t moved = uint32_t(seconds) + uint32_t(offset * 3600);
  return UnixToDateTime(int32_t(moved));
}

std::string ExpandMacros(const std::string& text, MacroMode mode) {
  const DateTime& now = Run.CurrentDateTime;
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '@' || i + 1 >= text.size()) {
      result += c;
      continue;
    }
    // The code character is consumed here together with its "@", so "@@d" gives "@d" and not a
    // date.
    char code = text[++i];
    switch (code) {
      case '@': result += '@'; break;
      case 'A': case 'a': result += AuthorCredit; break;
      case 'D': result += DateText(now); break;
      case 'd': result += DateText(LocalToUtc(now)); break;
      case 'F': case 'f':
        result += mode == MacroMode::CommandLine ? QuoteCommandArg(Run.MessageFile)
                                                 : Run.MessageFile;
        break;
      case 'P': case 'p': result += ProgramName; break;
      case 'R': case 'r': result += ReleaseStage; break;
      case 'T': result += TimeText(now); break;
      case 't': result += TimeText(LocalToUtc(now)); break;
      case 'V': case 'v': result += ProgramVersion; break;
      case 'Z': result += UpperStr(Run.TzName); break;
      case 'z': result += LowerStr(Run.TzName); break;
      default:
        result += '@';
        result += code;
        break;
    }
  }
  // The cut applies to the expanded text. A command line is exempt, since losing its tail would
  // change what is run.
  if (mode == MacroMode::Text && result.size() > MacroTextMax) result.resize(MacroTextMax);
  return result;
}
