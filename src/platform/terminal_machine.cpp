// The terminal machine.  The full screen is drawn with ncursesw from video
// memory; keys and mouse reports are read from the terminal directly and
// decoded here, so ncurses never reads input.
#include "platform/terminal_machine.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include <cerrno>
#include <deque>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/term_look.h"
#include "platform/terminfo.h"

namespace {

const int In = STDIN_FILENO;
const int Out = STDOUT_FILENO;

// Any-motion mouse tracking in SGR form, and off again.
const char MouseOnSeq[] = "\033[?1000h\033[?1003h\033[?1006h";
const char MouseOffSeq[] = "\033[?1006l\033[?1003l\033[?1000l";

// Keys and mouse reports kept at most; beyond that a flood is dropped.
const size_t MaxQueued = 65536;

// ---- State shared with the signal handlers -----------------------------------

enum : int { TtyNormal = 0, TtyRaw = 1, TtyScreen = 2, TtyUnknown = 3 };

volatile sig_atomic_t TerminateSignal = 0;  // SIGTERM, SIGHUP, SIGINT
volatile sig_atomic_t ResizeSignal = 0;
volatile sig_atomic_t ContinueSignal = 0;
volatile sig_atomic_t TtyState = TtyNormal;  // what the terminal is set to
TerminalMachine* volatile Instance = nullptr;
struct termios SavedTty;
volatile sig_atomic_t HaveSavedTty = 0;
// What leaves the full screen, ready for the handlers.
char LeaveSeq[512];
volatile sig_atomic_t LeaveLen = 0;

const int FatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
struct sigaction OldFatal[sizeof FatalSignals / sizeof FatalSignals[0]];

void WriteAll(const char* s, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(Out, s + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += size_t(w);
  }
}

void WriteAll(const std::string& s) { WriteAll(s.data(), s.size()); }

// tcsetattr, also from the background (a child holding the terminal),
// where it would otherwise stop us with SIGTTOU.  Async-signal-safe.
void PutBackTty() {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetattr(In, TCSANOW, &SavedTty);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Async-signal-safe: the terminal back to its normal mode and screen.
void RestoreTtyNow() {
  int state = TtyState;
  if (state == TtyScreen || state == TtyUnknown) WriteAll(LeaveSeq, size_t(LeaveLen));
  if (HaveSavedTty && state != TtyNormal) PutBackTty();
  TtyState = TtyNormal;
}

void OnTerminateSignal(int) {
  TerminateSignal = 1;
  if (Instance) Instance->RequestTerminate();
}

void OnResize(int) { ResizeSignal = 1; }

void OnContinue(int) { ContinueSignal = 1; }

// Ctrl-Z reaches us only from outside (raw mode delivers it as a key): the
// terminal is put back, we stop, and on return the screen is set up again.
void OnStop(int) {
  int saved = errno;
  int state = TtyState;
  RestoreTtyNow();
  struct sigaction dfl {}, mine {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, &old);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  if (state != TtyNormal) TtyState = TtyUnknown;
  ContinueSignal = 1;
  errno = saved;
}

// A fatal signal: the terminal back, then the earlier handler (the
// sanitizers' report) or the default action.
void OnFatal(int sig, siginfo_t* info, void* context) {
  RestoreTtyNow();
  for (size_t i = 0; i < sizeof FatalSignals / sizeof FatalSignals[0]; ++i) {
    if (FatalSignals[i] != sig) continue;
    struct sigaction& old = OldFatal[i];
    if (old.sa_flags & SA_SIGINFO) {
      if (old.sa_sigaction) {
        old.sa_sigaction(sig, info, context);
      }
    } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
      old.sa_handler(sig);
    }
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void AtExitRestore() {
  if (Instance) Instance->RestoreTerminal();
}

#if defined(__SANITIZE_ADDRESS__)
void OnSanitizerDeath() { RestoreTtyNow(); }
#endif

void Catch(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// ncursesw draws the glyphs only with a UTF-8 character type.
void UseUtf8Locale() {
  const char* got = setlocale(LC_CTYPE, "");
  if (got && strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "C.utf8");
}

bool MeasureTerminal(int& cols, int& rows) {
  struct winsize ws {};
  if ((ioctl(Out, TIOCGWINSZ, &ws) == 0 || ioctl(In, TIOCGWINSZ, &ws) == 0) && ws.ws_col > 0 &&
      ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
    return true;
  }
  return false;
}

}  // namespace

struct TerminalMachine::Impl {
  bool InTty = false, OutTty = false;
  int TermCols = 80, TermRows = 25;  // the terminal's size at start
  TermInfo Info;
  bool HaveInfo = false;
  TermCaps Caps;       // colours of the full screen
  bool CanScreen = false;
  bool LineAttrs = false;  // console lines may carry attributes
  wchar_t Glyph[256];

  SCREEN* Screen = nullptr;
  bool CursesUp = false;  // ncurses in program mode (not ended for a child)
  int VisCols = 0, VisRows = 0;  // the part of the screen the terminal shows
  ShownScreen Shown;
  bool Repaint = false;  // everything again, the terminal cleared first
  bool LastBright = false;
  int CursorCol = -2, CursorRow = -2;
  CursorKind CursorShown = CursorKind::Underline;
  bool CursorKnown = false;

  bool MouseWanted = false;  // a reset found a mouse
  bool MouseOn = false;
  KeyDecoder Decoder;
  std::vector<TermInput> Decoded;
  std::deque<uint16_t> Keys;  // a character, or 0x100 | scan code
  bool HaveScan = false;      // the 0 of an extended key was read
  uint8_t Scan = 0;
  // The pointer moves as reports arrive; changes of the buttons wait in
  // turn, one for each read.
  MousePointer Pointer;
  int ArrivedButtons = 0, Buttons = 0;
  std::deque<int> ButtonChanges;
  bool InputEnded = false;
};

TerminalMachine::TerminalMachine() : P(new Impl) {
  Instance = this;
  UseUtf8Locale();
  P->InTty = isatty(In);
  P->OutTty = isatty(Out);
  if (P->InTty && tcgetattr(In, &SavedTty) == 0) HaveSavedTty = 1;
  TtyState = TtyNormal;
  SetRaw();  // outside child mode keys are read raw, Ctrl-C among them

  int cols = 80, rows = 25;
  MeasureTerminal(cols, rows);
  P->TermCols = cols;
  P->TermRows = rows;
  SetGeometry(cols, rows);
  P->Shown.Reset(Cols, Rows);
  P->Pointer.SetScreen(Cols, Rows);
  P->Pointer.Reset();

  const char* term = getenv("TERM");
  if (P->OutTty && term && *term) P->HaveInfo = LoadTermInfo(Out, P->Info);
  const TermInfo& info = P->Info;
  if (P->HaveInfo && info.Colours >= 8) {
    int fg = info.Colours >= 16 ? 16 : 8, bg = fg;
    if (fg * bg > info.Pairs) bg = 8;
    if (fg * bg > info.Pairs) fg = 8;
    if (fg * bg <= info.Pairs) {
      P->Caps.Foregrounds = fg;
      P->Caps.Backgrounds = bg;
    }
  }
  P->CanScreen = P->HaveInfo && info.CanAddress;
  P->LineAttrs = P->HaveInfo && term && strcmp(term, "dumb") != 0;
  std::string leave = std::string(MouseOffSeq) + info.Leave;
  if (leave.size() >= sizeof LeaveSeq) leave = MouseOffSeq;
  memcpy(LeaveSeq, leave.data(), leave.size());
  LeaveLen = sig_atomic_t(leave.size());

  for (int c = 0; c < 256; ++c) {
    wchar_t g = wchar_t(Cp437Glyph(uint8_t(c)));
    P->Glyph[c] = wcwidth(g) == 1 ? g : L'?';
  }

  // Outside children, Ctrl-C and Ctrl-\ are keys (raw mode); in the
  // moments the terminal is in its normal mode, they end the run through
  // the terminate hook, as SIGTERM and a hang-up do.
  Catch(SIGTERM, OnTerminateSignal, 0);
  Catch(SIGHUP, OnTerminateSignal, 0);
  Catch(SIGINT, OnTerminateSignal, 0);
  Catch(SIGQUIT, OnTerminateSignal, 0);
  Catch(SIGWINCH, OnResize, SA_RESTART);
  Catch(SIGCONT, OnContinue, SA_RESTART);
  Catch(SIGTSTP, OnStop, SA_RESTART);
  // A write past a file-size limit or into a closed pipe fails instead, and
  // the operation's own failure path runs.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  for (size_t i = 0; i < sizeof FatalSignals / sizeof FatalSignals[0]; ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = OnFatal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
    sigaction(FatalSignals[i], &sa, &OldFatal[i]);
  }
  static bool registered = false;
  if (!registered) {
    registered = true;
    atexit(AtExitRestore);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
  }
}

bool TerminalMachine::TerminalUsable(std::string& problem) {
  const char* term = getenv("TERM");
  if (!term || !*term) {
    problem = "Orvenix needs a terminal it can draw on, and TERM is not set.";
    return false;
  }
  switch (CheckTermType(term, Out)) {
    case TermFit::Usable:
      return true;
    case TermFit::NoEntry:
      problem = std::string("Orvenix can not use the terminal \"") + term +
                "\": it has no terminfo entry.";
      return false;
    case TermFit::NoCursorAddressing:
      problem = std::string("Orvenix can not use the terminal \"") + term +
                "\": it can not move the cursor.";
      return false;
  }
  return false;
}

void TerminalMachine::TerminalSize(int& cols, int& rows) {
  cols = P->TermCols;
  rows = P->TermRows;
}

TerminalMachine::~TerminalMachine() {
  RestoreTerminal();
  for (size_t i = 0; i < sizeof FatalSignals / sizeof FatalSignals[0]; ++i)
    sigaction(FatalSignals[i], &OldFatal[i], nullptr);
  if (Instance == this) Instance = nullptr;
  delete P;
}

// ---- Terminal modes -------------------------------------------------------------

void TerminalMachine::SetRaw() {
  if (!HaveSavedTty || TtyState == TtyRaw) return;
  struct termios raw = SavedTty;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(In, TCSANOW, &raw);
  TtyState = TtyRaw;
}

void TerminalMachine::SetNormal() {
  if (!HaveSavedTty || TtyState == TtyNormal) return;
  tcsetattr(In, TCSANOW, &SavedTty);
  TtyState = TtyNormal;
}

void TerminalMachine::MouseReporting(bool on) {
  if (on == P->MouseOn) return;
  if (on && !(P->MouseWanted && P->CursesUp)) return;
  fflush(stdout);
  WriteAll(on ? MouseOnSeq : MouseOffSeq);
  P->MouseOn = on;
}

// Ends ncurses and gives the terminal its normal screen back.
void TerminalMachine::CloseCurses() {
  if (P->CursesUp) {
    MouseReporting(false);
    if (!P->Info.StyleReset.empty()) {
      fflush(stdout);
      WriteAll(P->Info.StyleReset);
    }
    endwin();
    P->CursesUp = false;
    TtyState = TtyNormal;
  }
  if (P->Screen) {
    delscreen(P->Screen);
    P->Screen = nullptr;
  }
  fflush(stdout);
}

void TerminalMachine::RestoreTerminal() {
  CloseCurses();
  // Whatever mode a child left (one cut short in raw mode), the terminal
  // gets the settings it had when we started.
  if (HaveSavedTty) PutBackTty();
  TtyState = TtyNormal;
  FullScreen = false;
  ChildMode = false;
}

void TerminalMachine::PollSignals() {
  if (TerminateSignal) RequestTerminate();
  if (ContinueSignal) {
    ContinueSignal = 0;
    // Back from a stop: the terminal may have been changed meanwhile.
    if (P->CursesUp) {
      endwin();
      P->MouseOn = false;
      P->Repaint = true;
      P->CursorKnown = false;
      ResizeSignal = 1;
      TtyState = TtyScreen;
      Present();
      MouseReporting(true);
    } else if (TtyState != TtyNormal) {
      TtyState = TtyUnknown;
    }
  }
}

// ---- Clock ----------------------------------------------------------------------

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
  PollSignals();
  if (ScreenOutput()) Present();
  if (ms <= 0) return;
  struct timespec ts {ms / 1000, long(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
  PollSignals();
}

// ---- Full screen ----------------------------------------------------------------

bool TerminalMachine::IsColor() { return P->Caps.Foregrounds > 0; }

void TerminalMachine::WaitRetrace() { Delay(16); }

void TerminalMachine::SizeScreen() {
  int cols = COLS, rows = LINES;
  if (MeasureTerminal(cols, rows) && (cols != COLS || rows != LINES)) resize_term(rows, cols);
  P->VisCols = COLS < Cols ? COLS : Cols;
  P->VisRows = LINES < Rows ? LINES : Rows;
  P->Shown.Invalidate();
  P->Repaint = true;
}

void TerminalMachine::BeginFullScreen() {
  if (FullScreen) return;
  FullScreen = true;
  if (!P->CanScreen || ChildMode) return;
  SetNormal();
  fflush(stdout);
  P->Screen = newterm(nullptr, stdout, stdin);
  if (!P->Screen) return;
  set_term(P->Screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  typeahead(-1);  // never hold drawing back for pending input
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, TRUE);
  if (P->Caps.Foregrounds > 0 && has_colors()) {
    start_color();
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    int nfg = P->Caps.Foregrounds, nbg = P->Caps.Backgrounds;
    for (int bg = 0; bg < nbg; ++bg)
      for (int fg = 0; fg < nfg; ++fg) {
        int pair = PairNumber(fg, bg, P->Caps);
        if (pair != 0) init_pair(short(pair), short(fg), short(bg));
      }
  }
  P->CursesUp = true;
  TtyState = TtyScreen;
  P->CursorKnown = false;
  P->LastBright = BrightBg;
  SizeScreen();
  Present();
  MouseReporting(true);
}

void TerminalMachine::EndFullScreen() {
  if (!FullScreen) return;
  CloseCurses();
  FullScreen = false;
  if (!ChildMode) SetRaw();
}

void TerminalMachine::ShowCursor() {
  CursorKind kind = CursorKindOf(Shape);
  int col = WinX1 + CurX - 2, row = WinY1 + CurY - 2;
  if (col < 0 || row < 0 || col >= P->VisCols || row >= P->VisRows) kind = CursorKind::Hidden;
  if (kind == CursorKind::Hidden) {
    col = 0;
    row = 0;
  }
  if (!P->CursorKnown || kind != P->CursorShown) {
    if (kind == CursorKind::Hidden)
      curs_set(0);
    else
      curs_set(kind == CursorKind::Block && P->Info.StyleBlock.empty() ? 2 : 1);
  }
  wmove(stdscr, row, col);
  P->CursorCol = col;
  P->CursorRow = row;
}

void TerminalMachine::Present() {
  PollSignals();
  if (!ScreenOutput() || !P->CursesUp) return;
  if (ResizeSignal) {
    ResizeSignal = 0;
    SizeScreen();
  }
  if (BrightBg != P->LastBright) {
    P->LastBright = BrightBg;
    P->Shown.Invalidate();
  }
  const TermCaps caps = P->Caps;
  const bool bright = BrightBg;
  int sent = P->Shown.Update(VideoRam, P->VisCols, P->VisRows, [&](int x, int y, Cell cell) {
    CellLook look = LookOf(CellAttr(cell), caps, bright);
    wchar_t text[2] = {look.Blank ? L' ' : P->Glyph[CellChar(cell)], 0};
    attr_t a = A_NORMAL;
    if (look.Bold) a |= A_BOLD;
    if (look.Blink) a |= A_BLINK;
    if (look.Reverse) a |= A_REVERSE;
    if (look.Underline) a |= A_UNDERLINE;
    short pair = short(caps.Foregrounds > 0 ? PairNumber(look.Fg, look.Bg, caps) : 0);
    cchar_t cc;
    setcchar(&cc, text, a, pair, nullptr);
    mvwadd_wch(stdscr, y, x, &cc);
  });
  CursorKind kind = CursorKindOf(Shape);
  int col = WinX1 + CurX - 2, row = WinY1 + CurY - 2;
  bool cursorMoved = !P->CursorKnown || kind != P->CursorShown ||
                     (kind != CursorKind::Hidden && (col != P->CursorCol || row != P->CursorRow));
  if (sent == 0 && !cursorMoved && !P->Repaint) return;
  ShowCursor();
  if (P->Repaint) clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  P->Repaint = false;
  // The cursor's style goes out after the frame, with the terminal's own
  // control where it has one.
  CursorKind shown = CursorKindOf(Shape);
  if (col < 0 || row < 0 || col >= P->VisCols || row >= P->VisRows) shown = CursorKind::Hidden;
  if ((!P->CursorKnown || shown != P->CursorShown) && shown != CursorKind::Hidden) {
    const std::string& style =
        shown == CursorKind::Block ? P->Info.StyleBlock : P->Info.StyleUnderline;
    if (!style.empty()) {
      fflush(stdout);
      WriteAll(style);
    }
  }
  P->CursorShown = shown;
  P->CursorKnown = true;
}

// ---- Child mode ---------------------------------------------------------------------

void TerminalMachine::BeginChildMode() {
  if (ChildMode) return;
  ChildMode = true;
  if (P->CursesUp) {
    MouseReporting(false);
    if (!P->Info.StyleReset.empty()) {
      fflush(stdout);
      WriteAll(P->Info.StyleReset);
    }
    endwin();  // the normal screen and mode back
    fflush(stdout);
    P->CursesUp = false;
    TtyState = TtyNormal;
  } else {
    SetNormal();
  }
}

void TerminalMachine::EndChildMode() {
  if (!ChildMode) return;
  ChildMode = false;
  if (FullScreen && P->Screen) {
    P->CursesUp = true;
    TtyState = TtyScreen;
    P->CursorKnown = false;
    ResizeSignal = 1;  // the size may have changed meanwhile
    Present();         // ncurses takes its mode back and repaints whole
    MouseReporting(true);
  } else {
    SetRaw();
  }
}

bool TerminalMachine::BeforeChild() {
  bool implicit = ScreenOutput() && P->CursesUp;
  if (implicit) BeginChildMode();
  SetNormal();
  fflush(stdout);
  return implicit;
}

void TerminalMachine::AfterChild(bool implicitChildMode) {
  // Whatever the child did to the terminal, it is in its normal mode now.
  if (HaveSavedTty) PutBackTty();
  TtyState = TtyNormal;
  if (TerminateRequested()) {
    // The run ends: no screen comes back, and what a child cut short left
    // of its own (another screen, mouse reports) is undone.
    fflush(stdout);
    WriteAll(LeaveSeq, size_t(LeaveLen));
    return;
  }
  if (implicitChildMode)
    EndChildMode();
  else if (!ChildMode)
    SetRaw();
}

int TerminalMachine::Execute(const std::string& path, const std::vector<std::string>& args) {
  bool implicit = BeforeChild();
  int rc = RunChild(path, args, false);
  AfterChild(implicit);
  CheckTerminate();
  return rc;
}

int TerminalMachine::SwapSpawn(const std::string& path, const std::vector<std::string>& args) {
  bool implicit = BeforeChild();
  int rc = RunChild(path, args, true);
  AfterChild(implicit);
  CheckTerminate();
  return rc;
}

// ---- Console lines --------------------------------------------------------------------

void TerminalMachine::LineOut(const std::string& text, uint8_t attr) {
  std::string sgr = P->LineAttrs ? LineSgr(attr, P->Caps, BrightBg) : std::string();
  std::string out;
  bool coloured = false;
  for (unsigned char ch : text) {
    bool control = ch == '\r' || ch == '\n' || ch == 8 || ch == 7 || ch == '\t';
    if (control) {
      // Colours end before a line end, so that a scrolled line is not
      // filled with the background.
      if (coloured) out += "\033[0m";
      coloured = false;
      out += char(ch);
    } else {
      if (!coloured && !sgr.empty()) {
        out += sgr;
        coloured = true;
      }
      AppendUtf8(out, Cp437Glyph(ch));
    }
  }
  if (coloured) out += "\033[0m";
  fflush(stdout);
  WriteAll(out);
}

void TerminalMachine::LineClearEol(uint8_t attr) {
  if (!P->LineAttrs || P->Info.ClearEol.empty()) return;
  std::string sgr = LineSgr(attr, P->Caps, BrightBg);
  WriteAll(sgr + P->Info.ClearEol + (sgr.empty() ? "" : "\033[0m"));
}

void TerminalMachine::LineClearScreen(uint8_t attr) {
  if (!P->LineAttrs || P->Info.Clear.empty()) {
    if (P->OutTty) WriteAll("\r\n");
    return;
  }
  std::string sgr = LineSgr(attr, P->Caps, BrightBg);
  WriteAll(sgr + P->Info.Clear + (sgr.empty() ? "" : "\033[0m"));
}

// ---- Keyboard and mouse input -----------------------------------------------------------

bool TerminalMachine::ReadSome(int timeoutMs) {
  if (P->InputEnded) {
    if (timeoutMs > 0) {
      struct timespec ts {timeoutMs / 1000, long(timeoutMs % 1000) * 1000000L};
      nanosleep(&ts, nullptr);
    }
    return false;
  }
  struct pollfd pfd {In, POLLIN, 0};
  int rc = poll(&pfd, 1, timeoutMs);
  if (rc <= 0) return false;
  if (!(pfd.revents & POLLIN)) {
    if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      P->InputEnded = true;
      RequestTerminate();
    }
    return false;
  }
  uint8_t buf[4096];
  ssize_t n = read(In, buf, sizeof buf);
  if (n > 0) {
    P->Decoder.Feed(buf, size_t(n));
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of input or a broken terminal: a hang-up.
    P->InputEnded = true;
    RequestTerminate();
  }
  return false;
}

void TerminalMachine::TakeDecoded() {
  for (const TermInput& in : P->Decoded) {
    if (in.Type == TermInput::Mouse) {
      P->Pointer.Track(in.Report);
      int after = ButtonsAfter(P->ArrivedButtons, in.Report);
      if (after != P->ArrivedButtons && P->ButtonChanges.size() < MaxQueued) {
        P->ArrivedButtons = after;
        P->ButtonChanges.push_back(after);
      }
    } else if (P->Keys.size() < MaxQueued) {
      P->Keys.push_back(in.Type == TermInput::Extended ? uint16_t(0x100 | in.Code) : in.Code);
    }
  }
  P->Decoded.clear();
}

void TerminalMachine::Pump(int timeoutMs, bool resolve) {
  if (!P->CursesUp) SetRaw();
  if (ReadSome(timeoutMs)) {
    P->Decoder.Decode(false, P->Decoded);
    // Take what else is there at once, so that fast typing is not lost.
    for (int more = 0; more < 16 && ReadSome(0); ++more) P->Decoder.Decode(false, P->Decoded);
  }
  for (int round = 0; resolve && P->Decoder.Incomplete() && round < 64; ++round)
    P->Decoder.Decode(!ReadSome(25), P->Decoded);
  TakeDecoded();
}

void TerminalMachine::CheckEnd() {
  // The keys that came before the end of input are still read; a signal
  // ends the run at once.
  if (P->InputEnded && !TerminateSignal && (P->HaveScan || !P->Keys.empty())) return;
  CheckTerminate();
}

bool TerminalMachine::KeyAvailable() {
  PollSignals();
  CheckEnd();
  if (ScreenOutput()) Present();
  if (P->HaveScan || !P->Keys.empty()) return true;
  Pump(10, true);
  PollSignals();
  CheckEnd();
  return P->HaveScan || !P->Keys.empty();
}

uint8_t TerminalMachine::ReadKey() {
  if (P->HaveScan) {
    P->HaveScan = false;
    return P->Scan;
  }
  for (;;) {
    PollSignals();
    CheckEnd();
    if (!P->Keys.empty()) break;
    if (P->InputEnded && Terminating) return 27;  // nothing more will come
    if (ScreenOutput()) Present();
    Pump(50, true);
  }
  uint16_t k = P->Keys.front();
  P->Keys.pop_front();
  if (k & 0x100) {
    P->HaveScan = true;
    P->Scan = uint8_t(k & 0xFF);
    return 0;
  }
  return uint8_t(k);
}

void TerminalMachine::FlushTypeAhead() {
  // Pending bytes go through the decoder, so that a sequence is never cut
  // in two; the keys are dropped, mouse reports kept.  The second half of
  // an extended key already begun stays, as with the DOS console.
  Pump(0, false);
  P->Keys.clear();
}

bool TerminalMachine::MouseReset() {
  P->MouseWanted = P->HaveInfo && P->Info.HasMouse && P->InTty && P->OutTty;
  P->Pointer.SetScreen(Cols, Rows);
  P->Pointer.Reset();
  P->ArrivedButtons = P->Buttons = 0;
  P->ButtonChanges.clear();
  if (P->MouseWanted) MouseReporting(true);
  return P->MouseWanted;
}

void TerminalMachine::MouseRead(int& x, int& y, int& buttons) {
  Pump(0, false);
  // One change of the buttons per read, so that a click that came in one
  // piece is still seen down and then up.
  if (!P->ButtonChanges.empty()) {
    P->Buttons = P->ButtonChanges.front();
    P->ButtonChanges.pop_front();
  }
  x = P->Pointer.X;
  y = P->Pointer.Y;
  buttons = P->Buttons;
}

void TerminalMachine::MouseSetPosition(int x, int y) {
  Pump(0, false);  // movement that came before counts from the old place
  P->Pointer.SetPosition(x, y);
}

// ---- Sound and ending ---------------------------------------------------------------------

void TerminalMachine::Beep() {
  if (P->CursesUp) {
    beep();
    return;
  }
  fflush(stdout);
  WriteAll(P->Info.Bell.empty() ? std::string("\a") : P->Info.Bell);
}

void TerminalMachine::ExitProgram(int code) {
  RestoreTerminal();
  exit(code);
}
