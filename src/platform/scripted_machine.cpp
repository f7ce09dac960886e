/*
 * Plays a queued script of keys, mouse steps, pauses and calls to the program in place of a
 * terminal, on a clock that counts virtual milliseconds. Input methods look only at the front of
 * the queue, so steps take effect strictly in the order queued. Settle first clears the calls and
 * finished pauses from the front; the key and mouse methods then take the steps meant for them.
 * Waiting moves NowMs instead of sleeping, and a wait for keys that makes no progress for too long
 * throws ScriptStall. Console text and program starts are recorded for later inspection.
 */
#include "platform/scripted_machine.h"

#include <time.h>

#include <cstdint>
#include <unistd.h>

namespace {

// Alt scan codes of the letters A..Z.
const uint8_t AltScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Gives the days since 1970-01-01. Years are counted from March, so a leap day falls at the end:
// 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468
// = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // The -3 wraps in unsigned arithmetic, yet the sum comes out right: March gives 0, February 11.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

// A relative move far past an earlier far position stops at the ends of int.
int Saturated(int64_t v) {
  return int(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

}  // namespace

ScriptedMachine::ScriptedMachine(int cols, int rows) {
  SetGeometry(cols, rows);
  MachineTime t;
  t.Year = 1996;
  t.Month = 7;
  t.Day = 4;
  t.Hour = 12;
  SetClock(t);
}

ScriptedMachine::~ScriptedMachine() = default;

// ---- Script ---------------------------------------------------------------

void ScriptedMachine::QueueKey(uint8_t ch) {
  Step s;
  s.Type = Step::KeyPress;
  s.Key = ch;
  Script.push_back(s);
}

void ScriptedMachine::QueueKeys(const std::string& chars) {
  for (unsigned char c : chars) QueueKey(c);
}

// Two separate key steps, so the program needs two ReadKey calls to take them.
void ScriptedMachine::QueueExtKey(uint8_t scan) {
  QueueKey(0);
  QueueKey(scan);
}

// Either case works, and anything but a letter queues nothing: 'b' becomes 'B', index 1, scan code
// 0x30.
void ScriptedMachine::QueueAltKey(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z') QueueExtKey(AltScan[letter - 'A']);
}

void ScriptedMachine::QueueMouseTo(int x, int y) {
  Step s;
  s.Type = Step::MouseAbs;
  s.A = x;
  s.B = y;
  Script.push_back(s);
}

// Cells are 1-based and 8 units wide, so column 80 gives x = 632.
void ScriptedMachine::QueueMouseCell(int col, int row) { QueueMouseTo((col - 1) * 8, (row - 1) * 8); }

void ScriptedMachine::QueueMouseMove(int dx, int dy) {
  Step s;
  s.Type = Step::MouseRel;
  s.A = dx;
  s.B = dy;
  Script.push_back(s);
}

void ScriptedMachine::QueueMouseButtons(int buttons) {
  Step s;
  s.Type = Step::Buttons;
  s.A = buttons;
  Script.push_back(s);
}

void ScriptedMachine::QueuePause(int ms) {
  Step s;
  s.Type = Step::Pause;
  s.A = ms;
  Script.push_back(s);
}

void ScriptedMachine::QueueCall(std::function<void()> fn) {
  Step s;
  s.Type = Step::Call;
  s.Fn = std::move(fn);
  Script.push_back(s);
}

// Returns true only while an unfinished pause holds the front; false means an input step is next
// or the script is empty.
bool ScriptedMachine::Settle() {
  while (!Script.empty()) {
    Step& s = Script.front();
    if (s.Type == Step::Call) {
      // The step is taken out before it runs, because the function may queue steps or poll for
      // input and so come back here; left in place, it would run again.
      auto fn = std::move(s.Fn);
      Script.pop_front();
      IdleSince = NowMs;
      fn();
      continue;
    }
    if (s.Type == Step::Pause) {
      // A pause starts when it reaches the front, not when queued: 50 ms reached at 1000 ends at
      // 1050.
      if (!s.Started) {
        s.Started = true;
        s.Until = NowMs + uint64_t(s.A);
      }
      if (NowMs >= s.Until) {
        Script.pop_front();
        IdleSince = NowMs;
        continue;
      }
      // Time spent in a scripted pause does not count towards the stall limit.
      IdleSince = NowMs;
      return true;
    }
    return false;
  }
  return false;
}

void ScriptedMachine::Idle(int ms) {
  NowMs += uint64_t(ms);
  bool pausing = Settle();
  if (pausing) return;
  if (NowMs - IdleSince > uint64_t(StallMs)) {
    std::string what = Script.empty() ? "the script ran dry" : "the script waits on a mouse step";
    throw ScriptStall("waiting for input after " + what + " (" + std::to_string(StallMs) +
                      " ms of virtual time)");
  }
}

// Only peeks; ReadKey takes the key. The second test is needed because the 10 ms may have ended a
// pause with a key behind it.
bool ScriptedMachine::KeyAvailable() {
  CheckTerminate();
  Settle();
  if (!Script.empty() && Script.front().Type == Step::KeyPress) return true;
  Idle(10);
  CheckTerminate();
  return !Script.empty() && Script.front().Type == Step::KeyPress;
}

// A mouse step at the front is not skipped: unless MouseRead takes it, the loop idles until
// ScriptStall is thrown.
uint8_t ScriptedMachine::ReadKey() {
  for (;;) {
    Settle();
    if (!Script.empty() && Script.front().Type == Step::KeyPress) {
      uint8_t k = Script.front().Key;
      Script.pop_front();
      IdleSince = NowMs;
      return k;
    }
    Idle(10);
    CheckTerminate();
  }
}

void ScriptedMachine::FlushTypeAhead() {
  Settle();
  while (!Script.empty() && Script.front().Type == Step::KeyPress) Script.pop_front();
  IdleSince = NowMs;
}

// Takes at most one mouse step per call, so a press and release queued together are seen by two
// separate reads. With another step in front, the last state is repeated.
void ScriptedMachine::MouseRead(int& x, int& y, int& buttons) {
  Settle();
  if (!Script.empty()) {
    Step& s = Script.front();
    bool used = true;
    switch (s.Type) {
      case Step::MouseAbs:
        MX = s.A;
        MY = s.B;
        break;
      case Step::MouseRel:
        MX = Saturated(int64_t(MX) + s.A);
        MY = Saturated(int64_t(MY) + s.B);
        break;
      case Step::Buttons:
        MB = s.A;
        break;
      default:
        used = false;
        break;
    }
    if (used) {
      Script.pop_front();
      IdleSince = NowMs;
    }
  }
  x = MX;
  y = MY;
  buttons = MB;
}

void ScriptedMachine::MouseSetPosition(int x, int y) {
  MX = x;
  MY = y;
}

// ---- Clock ------------------------------------------------------------------

void ScriptedMachine::SetClock(const MachineTime& t) {
  int64_t days = DaysFromCivil(t.Year, t.Month, t.Day);
  int64_t secs = days * 86400 + t.Hour * 3600 + t.Minute * 60 + t.Second;
  // Whole seconds already elapsed are taken off, so that GetTime, which adds them back, gives t at
  // this moment.
  EpochAtZero = secs - int64_t(NowMs / 1000);
  // Keep the hundredths: move the millisecond counter's phase is not needed.
}

void ScriptedMachine::AdvanceClock(int ms) { NowMs += uint64_t(ms); }

void ScriptedMachine::GetTime(MachineTime& now) {
  int64_t secs = EpochAtZero + int64_t(NowMs / 1000);
  time_t tt = time_t(secs);
  struct tm tm;
  // UTC conversion matches SetClock, which applies no zone, so the host's time zone cannot shift
  // the result.
  gmtime_r(&tt, &tm);
  now.Year = uint16_t(tm.tm_year + 1900);
  now.Month = uint16_t(tm.tm_mon + 1);
  now.Day = uint16_t(tm.tm_mday);
  now.Hour = uint16_t(tm.tm_hour);
  now.Minute = uint16_t(tm.tm_min);
  now.Second = uint16_t(tm.tm_sec);
  now.DayOfWeek = uint16_t(tm.tm_wday);
  // For example, NowMs 1234 gives 23.
  now.Hundredths = uint16_t((NowMs % 1000) / 10);
}

void ScriptedMachine::Delay(int ms) {
  if (ms > 0) NowMs += uint64_t(ms);
  if (ScreenOutput()) ++Presents;
  Settle();
}

void ScriptedMachine::WaitRetrace() { Delay(16); }

void ScriptedMachine::BeginChildMode() {
  ChildMode = true;
  ++ChildModes;
}

// ---- Environment ------------------------------------------------------------

bool ScriptedMachine::GetEnv(const std::string& name, std::string& value) {
  // Looks only in Env, so the host's environment has no influence.
  auto it = Env.find(name);
  if (it == Env.end()) {
    value.clear();
    return false;
  }
  value = it->second;
  return true;
}

std::string ScriptedMachine::ProgramPath() {
  return OwnPath.empty() ? Machine::ProgramPath() : OwnPath;
}

int64_t ScriptedMachine::FreeHeap() {
  return FreeHeapValue >= 0 ? FreeHeapValue : Machine::FreeHeap();
}

// ---- Output -----------------------------------------------------------------

void ScriptedMachine::LineOut(const std::string& text, uint8_t attr) {
  Transcript += text;
  // Neighbouring pieces in the same attribute merge, so the segments do not depend on how the text
  // was split into writes.
  if (!Segments.empty() && Segments.back().Attr == attr)
    Segments.back().Text += text;
  else
    Segments.push_back({text, attr});
}

uint8_t ScriptedMachine::CharAt(int x, int y) const {
  return CellChar(GetCell((y - 1) * Cols + (x - 1)));
}

uint8_t ScriptedMachine::AttrAt(int x, int y) const {
  return CellAttr(GetCell((y - 1) * Cols + (x - 1)));
}

std::string ScriptedMachine::RowText(int y) const { return RowText(y, 1, Cols); }

std::string ScriptedMachine::RowText(int y, int x, int count) const {
  std::string out;
  // Stops at the right edge; CharAt would otherwise run on into the next row.
  for (int i = 0; i < count && x + i <= Cols; ++i) out += char(CharAt(x + i, y));
  return out;
}

// ---- Programs ---------------------------------------------------------------

ProgramCall ScriptedMachine::Record(const std::string& path, const std::vector<std::string>& args,
                                    bool swap) {
  ProgramCall call;
  call.Path = path;
  call.Args = args;
  call.Dir = CurrentDir();
  call.Swapped = swap;
  call.FullScreenDuring = ScreenOutput();
  Programs.push_back(call);
  // Handed back by value, so the caller's copy stays valid if Programs grows during the run.
  return call;
}

int ScriptedMachine::Play(const ProgramCall& call, bool swap) {
  int rc = OnProgram(call);
  LastExit = ChildExit();
  // For a swapped run -1 means it did not start and other values are exit codes; otherwise only
  // DosOk means it ran.
  LastExit.Ran = swap ? rc != -1 : rc == DosOk;
  if (LastExit.Ran) {
    LastExit.Code = PlayedExitCode;
    LastExit.Signal = PlayedSignal;
    // A swapped run's result is its exit code.
    if (swap && !PlayedExitCode && !PlayedSignal) LastExit.Code = rc;
  }
  // Played results serve one run only and must be set again for the next.
  PlayedExitCode = 0;
  PlayedSignal = 0;
  CheckTerminate();
  return rc;
}

int ScriptedMachine::Execute(const std::string& path, const std::vector<std::string>& args) {
  ProgramCall call = Record(path, args, false);
  if (OnProgram) return Play(call, false);
  return Machine::Execute(path, args);
}

int ScriptedMachine::SwapSpawn(const std::string& path, const std::vector<std::string>& args) {
  ProgramCall call = Record(path, args, true);
  if (OnProgram) return Play(call, true);
  return Machine::SwapSpawn(path, args);
}

// Throwing unwinds to whoever catches ScriptedExit, so the process lives on and control still
// never returns to the caller.
void ScriptedMachine::ExitProgram(int code) { throw ScriptedExit{code}; }
