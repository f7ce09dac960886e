// The terminal machine.  Console lines go out with colour escapes; keys are
// read in raw mode and mapped to DOS codes.
#include "platform/terminal_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/cp437.h"

namespace {

volatile sig_atomic_t SignalSeen = 0;
TerminalMachine* Instance = nullptr;

void OnSignal(int) { SignalSeen = 1; }

void WriteAll(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += size_t(n);
  }
}

// SGR sequence for a text attribute.
std::string Sgr(uint8_t attr) {
  static const int Ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour order to ANSI
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  std::string s = "\033[0;";
  s += std::to_string(fg >= 8 ? 90 + Ansi[fg - 8] : 30 + Ansi[fg]);
  s += ";" + std::to_string(40 + Ansi[bg]);
  s += "m";
  return s;
}

}  // namespace

struct TerminalMachine::Impl {
  struct termios Saved {};
  bool HaveSaved = false;
  bool Raw = false;
  bool OutTty = false;
  bool InTty = false;
  bool Colour = true;
  uint8_t Queue[32];
  int QueueCount = 0;
  int MX = 0, MY = 0, MB = 0;
};

TerminalMachine::TerminalMachine() : P(new Impl) {
  Instance = this;
  P->OutTty = isatty(STDOUT_FILENO);
  P->InTty = isatty(STDIN_FILENO);
  if (P->InTty && tcgetattr(STDIN_FILENO, &P->Saved) == 0) P->HaveSaved = true;
  const char* term = getenv("TERM");
  P->Colour = P->OutTty && term && strcmp(term, "dumb") != 0;

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

TerminalMachine::~TerminalMachine() {
  RestoreTerminal();
  if (Instance == this) Instance = nullptr;
  delete P;
}

void TerminalMachine::RestoreTerminal() {
  if (P->HaveSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &P->Saved);
  P->Raw = false;
  if (P->Colour) WriteAll("\033[0m");
}

void TerminalMachine::KeysRaw(bool on) {
  if (!P->HaveSaved || on == P->Raw) return;
  if (on) {
    struct termios raw = P->Saved;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  } else {
    tcsetattr(STDIN_FILENO, TCSANOW, &P->Saved);
  }
  P->Raw = on;
}

void TerminalMachine::PollSignals() {
  if (SignalSeen) RequestTerminate();
}

// ---- Clock ------------------------------------------------------------------

void TerminalMachine::GetTime(MachineTime& now) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  now.Year = uint16_t(tm.tm_year + 1900);
  now.Month = uint16_t(tm.tm_mon + 1);
  now.Day = uint16_t(tm.tm_mday);
  now.Hour = uint16_t(tm.tm_hour);
  now.Minute = uint16_t(tm.tm_min);
  now.Second = uint16_t(tm.tm_sec);
  now.DayOfWeek = uint16_t(tm.tm_wday);
  now.Hundredths = uint16_t(ts.tv_nsec / 10000000);
}

uint64_t TerminalMachine::Ticks() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec / 1000000);
}

void TerminalMachine::Delay(int ms) {
  if (ScreenOutput()) Present();
  if (ms <= 0) return;
  struct timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
  PollSignals();
}

// ---- Screen (full screen comes with the terminal presentation) --------------

bool TerminalMachine::IsColor() { return P->Colour; }
void TerminalMachine::WaitRetrace() { Delay(16); }
void TerminalMachine::Present() {}
void TerminalMachine::BeginFullScreen() { FullScreen = true; }
void TerminalMachine::EndFullScreen() { FullScreen = false; }
void TerminalMachine::BeginChildMode() {
  KeysRaw(false);
  ChildMode = true;
}
void TerminalMachine::EndChildMode() { ChildMode = false; }

// ---- Console lines ------------------------------------------------------------

void TerminalMachine::LineOut(const std::string& text, uint8_t attr) {
  KeysRaw(false);
  std::string out;
  if (P->Colour) out += Sgr(attr);
  out += Cp437ToUtf8(text, true);
  if (P->Colour) out += "\033[0m";
  WriteAll(out);
}

void TerminalMachine::LineClearEol(uint8_t attr) {
  if (P->Colour) WriteAll(Sgr(attr) + "\033[K\033[0m");
}

void TerminalMachine::LineClearScreen(uint8_t attr) {
  if (P->Colour)
    WriteAll(Sgr(attr) + "\033[H\033[2J\033[0m");
  else if (P->OutTty)
    WriteAll("\n");
}

// ---- Keyboard -------------------------------------------------------------------

namespace {

bool WaitReadable(int timeoutMs) {
  struct pollfd pfd{STDIN_FILENO, POLLIN, 0};
  int rc = poll(&pfd, 1, timeoutMs);
  return rc > 0;
}

}  // namespace

bool TerminalMachine::ReadByte(uint8_t& b, int timeoutMs) {
  if (!WaitReadable(timeoutMs)) return false;
  ssize_t n = read(STDIN_FILENO, &b, 1);
  if (n == 1) return true;
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) RequestTerminate();
  return false;
}

bool TerminalMachine::PollInput(int timeoutMs) {
  if (P->QueueCount > 0) return true;
  KeysRaw(true);
  uint8_t b;
  if (!ReadByte(b, timeoutMs)) return false;
  Decode(b);
  return P->QueueCount > 0;
}

void TerminalMachine::Decode(uint8_t first) {
  auto push = [&](uint8_t k) {
    if (P->QueueCount < int(sizeof P->Queue)) P->Queue[P->QueueCount++] = k;
  };
  auto ext = [&](uint8_t scan) {
    push(0);
    push(scan);
  };
  if (first == 127) {
    push(8);
    return;
  }
  if (first != 27) {
    if (first < 0x80) {
      push(first);
      return;
    }
    // A UTF-8 character: collect it and map it to the code page.
    std::string seq(1, char(first));
    int more = (first & 0xE0) == 0xC0 ? 1 : (first & 0xF0) == 0xE0 ? 2 : (first & 0xF8) == 0xF0 ? 3 : 0;
    for (int i = 0; i < more; ++i) {
      uint8_t b;
      if (!ReadByte(b, 25)) break;
      seq += char(b);
    }
    bool lost = false;
    std::string cp = Utf8ToCp437(seq, &lost);
    if (!lost && cp.size() == 1) push(uint8_t(cp[0]));
    return;
  }
  uint8_t b;
  if (!ReadByte(b, 25)) {
    push(27);
    return;
  }
  if (b != '[' && b != 'O') {
    static const uint8_t AltScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (b >= 'a' && b <= 'z') ext(AltScan[b - 'a']);
    else if (b >= 'A' && b <= 'Z') ext(AltScan[b - 'A']);
    else push(27);
    return;
  }
  std::string params;
  uint8_t final = 0;
  for (int i = 0; i < 16; ++i) {
    uint8_t c;
    if (!ReadByte(c, 25)) break;
    if (c >= 0x40 && c <= 0x7E) {
      final = c;
      break;
    }
    params += char(c);
  }
  switch (final) {
    case 'A': ext(0x48); return;
    case 'B': ext(0x50); return;
    case 'C': ext(0x4D); return;
    case 'D': ext(0x4B); return;
    case 'H': ext(0x47); return;
    case 'F': ext(0x4F); return;
    case 'P': ext(0x3B); return;
    case 'Q': ext(0x3C); return;
    case 'R': ext(0x3D); return;
    case 'S': ext(0x3E); return;
    case '~': {
      int n = atoi(params.c_str());
      switch (n) {
        case 1: case 7: ext(0x47); return;
        case 4: case 8: ext(0x4F); return;
        case 2: ext(0x52); return;
        case 3: ext(0x53); return;
        case 5: ext(0x49); return;
        case 6: ext(0x51); return;
        case 15: ext(0x3F); return;
        case 17: ext(0x40); return;
        case 18: ext(0x41); return;
        case 19: ext(0x42); return;
        case 20: ext(0x43); return;
        case 21: ext(0x44); return;
        default: return;
      }
    }
    default:
      return;
  }
}

bool TerminalMachine::KeyAvailable() {
  PollSignals();
  CheckTerminate();
  bool got = PollInput(10);
  PollSignals();
  CheckTerminate();
  return got;
}

uint8_t TerminalMachine::ReadKey() {
  while (P->QueueCount == 0) {
    PollInput(100);
    PollSignals();
    CheckTerminate();
  }
  uint8_t k = P->Queue[0];
  memmove(P->Queue, P->Queue + 1, size_t(P->QueueCount - 1));
  --P->QueueCount;
  return k;
}

void TerminalMachine::FlushTypeAhead() {
  P->QueueCount = 0;
  if (P->InTty) tcflush(STDIN_FILENO, TCIFLUSH);
}

// ---- Mouse, sound ---------------------------------------------------------------

bool TerminalMachine::MouseReset() { return false; }
void TerminalMachine::MouseRead(int& x, int& y, int& buttons) {
  x = P->MX;
  y = P->MY;
  buttons = P->MB;
}
void TerminalMachine::MouseSetPosition(int x, int y) {
  P->MX = x;
  P->MY = y;
}
void TerminalMachine::Beep() { WriteAll("\a"); }

// ---- Ending ---------------------------------------------------------------------

void TerminalMachine::ExitProgram(int code) {
  RestoreTerminal();
  exit(code);
}
