// Kept apart: term.h defines the capability names as macros.
#include "platform/terminfo.h"

#include <curses.h>
#include <term.h>

namespace {

// Both failure results of tigetstr, null for an absent capability and -1 for a name that is no
// string capability, become an empty string, so callers need only test empty().
std::string Cap(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return std::string();
  return s;
}

// Expands the parameter in the capability, so one format gives a different sequence for each style
// number.
std::string Style(const char* format, int style) {
  if (format == nullptr || format == reinterpret_cast<char*>(-1)) return std::string();
  char* s = tiparm(format, style);
  return s ? std::string(s) : std::string();
}

}  // namespace

bool LoadTermInfo(int fd, TermInfo& info) {
  info = TermInfo();
  int err = 0;
  // Because err is passed, setupterm returns on failure instead of printing a message and ending
  // the process.
  if (setupterm(nullptr, fd, &err) != OK) return false;
  bool colour = !Cap("setaf").empty() || !Cap("setf").empty();
  info.Colours = colour ? tigetnum("colors") : 0;
  if (info.Colours < 0) info.Colours = 0;
  info.Pairs = tigetnum("pairs");
  if (info.Pairs < 0) info.Pairs = 0;
  info.CanAddress = !Cap("cup").empty();
  info.HasMouse = !Cap("kmous").empty();
  info.Clear = Cap("clear");
  info.ClearEol = Cap("el");
  info.Bell = Cap("bel");
  char* ss = tigetstr("Ss");
  info.StyleBlock = Style(ss, 1);
  info.StyleUnderline = Style(ss, 3);
  info.StyleReset = Cap("Se");
  // Without a reset sequence of its own, a terminal that can set styles gets style 0.
  if (info.StyleReset.empty() && !info.StyleBlock.empty()) info.StyleReset = Style(ss, 0);
  info.Leave = info.StyleReset + Cap("cnorm") + Cap("sgr0") + Cap("rmcup");
  // Frees the entry; the strings in info are copies and outlive it.
  del_curterm(cur_term);
  return true;
}

TermFit CheckTermType(const std::string& term, int fd) {
  int err = 0;
  if (term.empty() || setupterm(term.c_str(), fd, &err) != OK) return TermFit::NoEntry;
  TermFit fit = Cap("cup").empty() ? TermFit::NoCursorAddressing : TermFit::Usable;
  del_curterm(cur_term);
  return fit;
}
