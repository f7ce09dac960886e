/*
 * Two boxes are drawn here, each held open until a key or a click. The about box has fixed text;
 * the debug box first gathers paths, heap and disk figures into a table and then writes it row by
 * row. The helpers before them shorten long values and turn byte counts and the compiler's date
 * into text. A flag shared with the reset function keeps a second debug box from opening over the
 * first.
 */
#include "msgtools/info_screens.h"

#include <cmath>
#include <cstring>

#include "config/config.h"
#include "run/runstate.h"
#include "run/version.h"
#include "platform/machine.h"
#include "tui/keyboard.h"
#include "tui/window.h"
#include "util/text.h"

namespace {

// True while the debug box is up. The box waits for a key itself, so its own hotkey can arrive
// inside that wait.
bool DebugOpen = false;

// Both boxes are 64 wide: text from column 2 keeps clear of the frame
// within this many characters.
constexpr size_t LineRoom = 61;

// The label and the value; a value too long for the box shows its end,
// which is the telling part of a path.
std::string Fit(const std::string& label, const std::string& value) {
  if (label.size() + value.size() <= LineRoom) return label + value;
  // The dots count towards the limit: for "Temp path: " (11 characters) 61 - 11 - 3 keeps the last
  // 47 of the value. A label of 58 or more keeps none, where the subtraction would wrap.
  size_t keep = LineRoom > label.size() + 3 ? LineRoom - label.size() - 3 : 0;
  return label + "..." + value.substr(value.size() - std::min(keep, value.size()));
}

// The credit without its leading "by ".
std::string AuthorName() {
  std::string credit = AuthorCredit;
  return credit.rfind("by ", 0) == 0 ? credit.substr(3) : credit;
}

// Hundredths as "12.34".
std::string Hundredths(uint64_t value) {
  return std::to_string(value / 100) + "." + ZeroPad(int32_t(value % 100), 2);
}

void Praise(Window& w) {
  w.WindowWrite(2, 1, "Orvenix: PGP made easy for your offline mail reader.");
  w.WindowWrite(2, 12, "For further information please consult the manual");
  w.WindowSetColor(0x03);
  static const char* const Lines[] = {
      "Orvenix is an easy to use, mouse driven program that connects",
      "offline mail readers to PGP, and to other programs such as a",
      "spell checker, where the mail software does not support them",
      "itself. It acts as a shell around the software you already",
      "use and adds the missing features to it, so that a strong and",
      "well tested encryption program becomes easy to use: write,",
      "check, sign, encrypt, decrypt and verify your replies from",
      "one menu, and hand them back to your mail reader when done.",
  };
  int row = 3;
  for (const char* line : Lines) w.WindowWrite(2, row++, line);
}

}  // namespace

std::string DiskSpaceText(uint64_t size, uint64_t free) {
  const uint64_t mb = 1048576;
  uint64_t whole = free / mb;
  // Only the remainder is multiplied, so a large count can't overflow. Rounding may give 100: one
  // byte under 2 MB has whole 1 and frac 100, which the sum below carries to 200, shown as "2.00".
  uint64_t frac = ((free % mb) * 100 + mb / 2) / mb;
  uint64_t freeHundredths = whole * 100 + frac;
  uint64_t usedHundredths = 0;
  if (size > 0) {
    // Free space at or above the size counts as nothing used, as the unsigned difference would
    // wrap.
    uint64_t used = free < size ? size - free : 0;
    usedHundredths = uint64_t(std::llround(static_cast<long double>(used) * 10000.0L / size));
  }
  return Hundredths(freeHundredths) + "mb (" + Hundredths(usedHundredths) + "% used)";
}

std::string BuildDateText(const char* compilerDate) {
  static const char Months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // The fixed offsets below read up to the eleventh character.
  if (!compilerDate || std::strlen(compilerDate) < 11) return "";
  std::string date(compilerDate);
  int month = 0;
  for (int i = 0; i < 12; ++i)
    if (date.compare(0, 3, Months + 3 * i, 3) == 0) month = i + 1;
  // A one-digit day is padded with a blank: "Jan  5 2025" gives " 5" here, and "05" in the result.
  int day = TextToNumber(TrimLeft(date.substr(4, 2)));
  return ZeroPad(month, 2) + "/" + ZeroPad(day, 2) + "/" + date.substr(7, 4);
}

void ShowAbout() {
  Window w;
  w.WindowOpen(8, 7, 64, 14, 4, ' ', 0x09, 0x0B, 3, 0x01);
  w.WindowFooter(" Press any key ", 0x17);
  Praise(w);
  WaitKeyOrClick();
  w.WindowClose(1);
}

void ShowDebugInfo() {
  if (DebugOpen) {
    ErrorBeep();
    return;
  }
  DebugOpen = true;
  Machine& m = M();
  Window w;
  w.WindowOpen(8, 3, 64, 20, 4, ' ', 0x09, 0x0B, 3, 0x01);
  w.WindowWrite(2, 1, "Detailed debug information");
  w.WindowSetColor(0x03);

  const int64_t freeHeap = m.FreeHeap();
  uint64_t size = 0, free = 0;
  // A failed query shows as 0.00mb (0.00% used).
  if (!m.DiskSpace(m.CurrentDir(), size, free)) size = free = 0;
  const struct {
    int Row;
    std::string Text;
  } lines[] = {
      {4, Fit("Written by: ", AuthorName())},
      {6, "Date compiled: " + BuildDateText(__DATE__)},
      {7, std::string("Time compiled: ") + __TIME__},
      {9, Fit("Temp path: ", Run.WorkDir)},
      {10, Fit("PGP.EXE setting: ", Config.PgpCommand())},
      {11, Fit("Current public key: ", Run.PubRingPath)},
      {12, Fit("Current secret key: ", Run.SecRingPath)},
      {13, Fit("Message filename: ", Run.MessageFile)},
      {14, Fit("Cfg filename: ", Run.ConfigFileName)},
      {15, "Security discrepency: " + BoolText(Run.MessageDecrypted)},
      {16, "Heap space currently available: " + std::to_string(freeHeap / 1024) + "kb available"},
      {17, "Heap space currently used: " + std::to_string((Run.StartHeapFree - freeHeap) / 1024) +
               "kb used"},
      {18, "Free disk space: " + DiskSpaceText(size, free)},
  };
  for (const auto& line : lines) w.WindowWrite(2, line.Row, line.Text);

  w.WindowFooter(" Press any key ", 0x17);
  WaitKeyOrClick();
  w.WindowClose(1);
  DebugOpen = false;
}

void ResetInfoScreens() { DebugOpen = false; }
