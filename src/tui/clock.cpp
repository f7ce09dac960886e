#include "tui/clock.h"

#include "config/config.h"
#include "run/runstate.h"
#include "tui/keyboard.h"
#include "tui/screen.h"
#include "util/text.h"

Window* ClockWindow = nullptr;
uint8_t LastSecond = 0;
uint16_t SaverCountdown = 0;
bool SaverActive = false;

namespace {

// The hooks that were installed before the clock's own.
Procedure KeptIdleHook = nullptr;
Procedure KeptActivityHook = nullptr;

constexpr uint8_t ClockSlot = 0;

// The saver counts whole seconds from the reset: CountFrom is the tick of
// the reset or of the last second counted.  A stretch without polls longer
// than this (a child ran, a long operation) is no idle time.
uint64_t CountFrom = 0;
constexpr uint64_t PollGapMs = 2000;

// A damaged setting below zero turns the saver off as zero does.
bool SaverOn() { return Config.ScreenSaverDelay() > 0; }

}  // namespace

std::string ClockTimeText(uint16_t hour, uint16_t minute, uint16_t second) {
  int h12 = hour % 12 == 0 ? 12 : hour % 12;
  return " " + NumberText(h12) + ":" + ZeroPad(minute, 2) + ":" + ZeroPad(second, 2) +
         (hour < 12 ? "am" : "pm") + " ";
}

std::string ClockDateText(uint16_t dayOfWeek, uint16_t month, uint16_t day, uint16_t year) {
  return " " + DayName(dayOfWeek) + " " + MonthName(month) + " " + NumberText(day) + ", " +
         NumberText(year) + " ";
}

void DrawClock() {
  if (!Config.ShowClock() || ClockWindow == nullptr) return;
  const CurrentDateTimeRecord& t = Run.CurrentDateTime;
  std::string time = ClockTimeText(t.Hour, t.Minute, t.Second);
  std::string date = ClockDateText(t.DayOfWeek, t.Month, t.Day, t.Year);
  const size_t limit = 40;
  if (time.size() > limit) time.resize(limit);
  if (date.size() > limit) date.resize(limit);
  Window& w = *ClockWindow;
  uint8_t kept = w.Color;
  w.WindowSetColor(Colors.Slots[ClockSlot]);
  w.WindowWrite(w.Width - int(time.size()) - 2, 0, time);
  w.WindowWrite(2, 0, date);
  w.Color = kept;
}

void ClockTick() {
  ReadCurrentDateTime();
  const uint16_t second = Run.CurrentDateTime.Second;
  if (second != LastSecond) {
    DrawClock();
    LastSecond = uint8_t(second);
  }
  const uint64_t now = M().Ticks();
  if (SaverOn() && now - CountFrom >= 1000) {
    if (now - CountFrom > PollGapMs) {
      CountFrom = now;
    } else {
      CountFrom += 1000;
      if (SaverCountdown > 0) --SaverCountdown;
      if (SaverCountdown == 0) {
        ScreenSaver();
        ResetSaverTimer();
      }
    }
  }
  CallHook(KeptIdleHook);
}

void ResetSaverTimer() {
  SaverCountdown = uint16_t(Config.ScreenSaverDelay());
  CountFrom = M().Ticks();
  CallHook(KeptActivityHook);
}

void ScreenSaver() {
  if (SaverActive) return;
  SaverActive = true;
  Machine& m = M();
  SavedScreen saved;
  ScreenSave(saved);
  const int cells = ScreenCols * ScreenRows;
  for (int i = 0; i < cells; ++i) m.SetCell(i, MakeCell(' ', 0));
  HideCursor();
  Procedure keptIdle = IdleHook;
  IdleHook = nullptr;

  int x0 = 0, y0 = 0, b0 = 0;
  if (MousePresent) MouseState(x0, y0, b0);
  for (;;) {
    bool pending = KeyOrMousePending();
    bool moved = false;
    if (MousePresent) {
      int x, y, b;
      MouseState(x, y, b);
      moved = x != x0 || y != y0 || b != b0;
    }
    if (pending || moved) break;
  }
  FlushKeys();
  if (MousePresent) WaitMouseRelease();

  ScreenRestore(saved);
  SaverActive = false;
  IdleHook = keptIdle;
}

void InstallClock() {
  ResetSaverTimer();
  // Installed twice, the clock would call itself as the hook it kept.
  if (IdleHook != ClockTick) {
    KeptIdleHook = IdleHook;
    IdleHook = ClockTick;
  }
  if (ActivityHook != ResetSaverTimer) {
    KeptActivityHook = ActivityHook;
    ActivityHook = ResetSaverTimer;
  }
}

void ResetClock() {
  ClockWindow = nullptr;
  LastSecond = 0;
  SaverCountdown = 0;
  SaverActive = false;
  CountFrom = 0;
  KeptIdleHook = nullptr;
  KeptActivityHook = nullptr;
}
