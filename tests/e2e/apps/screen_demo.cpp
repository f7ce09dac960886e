// A small program that draws with the terminal machine directly, for the
// end-to-end tests of the terminal side: console lines, then the full
// screen with boxes, all 256 characters, colours, a key and mouse echo and
// a child run in child mode.
//
// Every key is echoed on row 21 as its codes ("Key #3: 0 72"), row 22
// shows the mouse pointer, its buttons and the presses seen, row 23 the
// number of keys.  Ctrl-A followed by a letter is a command:
//   q  end the full screen and exit 0     x  exit 3 from the full screen
//   c  run a child in child mode          b  beep
//   w  run a child that sleeps a minute
//   h, u, k  cursor hidden, underline, block
//   p  park the mouse at (80, 80)         m  bright backgrounds on/off
//   s  crash (SIGSEGV)                    a  abort
//
//   e2e_screen_demo           the demo
//   e2e_screen_demo --child   the child: prints its terminal mode, exits 3
//   e2e_screen_demo --sleep   a child that sleeps a minute
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/terminal_machine.h"

namespace {

void Put(int x, int y, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i)
    M().SetCell((y - 1) * M().ScreenCols() + (x - 1) + int(i), MakeCell(uint8_t(text[i]), attr));
}

void Fill(int x, int y, int count, uint8_t ch, uint8_t attr) {
  for (int i = 0; i < count; ++i) M().SetCell((y - 1) * M().ScreenCols() + (x - 1) + i, MakeCell(ch, attr));
}

void Box(int x1, int y1, int x2, int y2, const char* frame, uint8_t attr) {
  // frame: top-left, horizontal, top-right, vertical, bottom-left, bottom-right
  int w = x2 - x1 - 1;
  Fill(x1, y1, 1, uint8_t(frame[0]), attr);
  Fill(x1 + 1, y1, w, uint8_t(frame[1]), attr);
  Fill(x2, y1, 1, uint8_t(frame[2]), attr);
  for (int y = y1 + 1; y < y2; ++y) {
    Fill(x1, y, 1, uint8_t(frame[3]), attr);
    Fill(x1 + 1, y, w, ' ', attr);
    Fill(x2, y, 1, uint8_t(frame[3]), attr);
  }
  Fill(x1, y2, 1, uint8_t(frame[4]), attr);
  Fill(x1 + 1, y2, w, uint8_t(frame[1]), attr);
  Fill(x2, y2, 1, uint8_t(frame[5]), attr);
}

void Line(int y, const std::string& text, uint8_t attr) {
  std::string padded = text;
  padded.resize(60, ' ');
  Put(3, y, padded, attr);
}

bool MousePresent = false;

void Draw() {
  Machine& m = M();
  std::string title = " Orvenix screen demo " + std::to_string(m.ScreenCols()) + "x" +
                      std::to_string(m.ScreenRows()) + (m.IsColor() ? " colour" : " mono") +
                      (MousePresent ? " mouse" : "");
  Fill(1, 1, m.ScreenCols(), ' ', 0x70);
  Put(1, 1, title, 0x70);
  for (int y = 2; y <= m.ScreenRows(); ++y) Fill(1, y, m.ScreenCols(), 0xB0, 0x17);
  Box(3, 3, 42, 8, "\xC9\xCD\xBB\xBA\xC8\xBC", 0x1F);
  Put(5, 4, "Double box", 0x1F);
  Box(45, 3, 78, 8, "\xDA\xC4\xBF\xB3\xC0\xD9", 0x4E);
  Put(47, 4, "Single box", 0x4E);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 32; ++c) Fill(3 + c, 10 + r, 1, uint8_t(r * 32 + c), 0x07);
  for (int fg = 0; fg < 16; ++fg) Fill(3 + fg, 19, 1, 'X', uint8_t(fg));
  for (int bg = 0; bg < 16; ++bg) Fill(21 + bg, 19, 1, ' ', uint8_t(((bg & 7) << 4) | ((bg & 8) << 4) | 0x0F));
  Line(21, "Key: none", 0x1E);
  Line(22, "Mouse: none", 0x1E);
  Line(23, "Count: 0", 0x1E);
  Line(24, "Child: none", 0x1E);
  Fill(1, m.ScreenRows(), m.ScreenCols(), ' ', 0x30);
  Put(2, m.ScreenRows(), "Ctrl-A q quits", 0x30);
  Put(m.ScreenCols(), m.ScreenRows(), "*", 0x30);
}

std::string ReadKeyText(int& n) {
  uint8_t k = M().ReadKey();
  ++n;
  if (k != 0) return std::to_string(k);
  return "0 " + std::to_string(M().ReadKey());
}

void RunChild(const char* what) {
  Machine& m = M();
  std::vector<Cell> saved;
  m.CopyVideo(saved);
  uint16_t shape = m.CursorShape();
  m.BeginChildMode();
  m.TextAttr = 7;
  m.ConsoleClearScreen();
  m.TextAttr = 14;
  m.ConsoleWriteLn("Executing: " + m.ProgramPath() + " " + what);
  m.TextAttr = 7;
  int rc = m.SwapSpawn(m.ProgramPath(), {what});
  m.TextAttr = 11;
  m.ConsoleWrite("Press any key..");
  int n = 0;
  ReadKeyText(n);
  m.LoadVideo(saved);
  m.SetCursorShape(shape);
  m.EndChildMode();
  Line(24, "Child: " + std::to_string(rc), 0x1E);
}

void ChildMain() {
  struct termios t;
  bool normal = tcgetattr(STDIN_FILENO, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO) &&
                (t.c_lflag & ISIG);
  printf("child: %s\n", normal ? "normal mode" : "raw mode");
  fflush(stdout);
  exit(3);
}

std::string MarkFile() {
  std::string temp;
  if (!M().GetEnv("TEMP", temp)) temp = "/tmp";
  return temp + "/demo-terminated";
}

void OnTerminate() {
  FILE* f = fopen(MarkFile().c_str(), "w");
  if (f) {
    fputs("terminated\n", f);
    fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") ChildMain();
  if (argc > 1 && std::string(argv[1]) == "--sleep") {
    printf("child: sleeping\n");
    fflush(stdout);
    sleep(60);
    return 0;
  }
  TerminalMachine machine;
  InstallMachine(&machine);
  machine.SetTerminateHook(OnTerminate);
  MousePresent = machine.MouseReset();

  // Line mode: console lines in their colours, a key, a child run before
  // the full screen.
  machine.TextAttr = 12;
  machine.ConsoleWriteLn("Warning: a light red console line");
  machine.TextAttr = 7;
  machine.ConsoleWriteLn("A plain console line");
  machine.TextAttr = 0x4F;
  machine.ConsoleWrite(" A red box line ");
  machine.TextAttr = 7;
  machine.ConsoleWriteLn();
  for (;;) {
    machine.ConsoleWrite("Press a key (e runs a child): ");
    int n = 0;
    std::string key = ReadKeyText(n);
    machine.ConsoleWriteLn("got " + key);
    if (key != "101") break;
    machine.BeginChildMode();
    int rc = machine.SwapSpawn(machine.ProgramPath(), {"--child"});
    machine.EndChildMode();
    machine.ConsoleWriteLn("Back in line mode, child gave " + std::to_string(rc));
  }

  machine.BeginFullScreen();
  if (machine.IsColor()) machine.SetBrightBackgrounds(true);
  Draw();
  machine.ConsoleWindow(3, 21, 62, 21);
  machine.GotoXY(10, 1);
  int count = 0;
  bool command = false;
  int mx = -1, my = -1, mb = -1, clicks = 0;
  for (;;) {
    if (machine.KeyAvailable()) {
      uint8_t k = machine.ReadKey();
      ++count;
      std::string text = k ? std::to_string(k) : "0 " + std::to_string(machine.ReadKey());
      Line(21, "Key #" + std::to_string(count) + ": " + text, 0x1E);
      Line(23, "Count: " + std::to_string(count), 0x1E);
      if (command) {
        command = false;
        switch (k) {
          case 'q':
            machine.EndFullScreen();
            machine.ConsoleWriteLn("Demo ended");
            machine.ExitProgram(0);
          case 'x': machine.ExitProgram(3);
          case 'c': RunChild("--child"); break;
          case 'w': RunChild("--sleep"); break;
          case 'b': machine.Beep(); break;
          case 'h': machine.SetCursorShape(CursorHidden); break;
          case 'u': machine.SetCursorShape(CursorUnderline); break;
          case 'k': machine.SetCursorShape(CursorBlock); break;
          case 'p': machine.MouseSetPosition(80, 80); break;
          case 'm': machine.SetBrightBackgrounds(!machine.BrightBackgrounds()); break;
          case 's': raise(SIGSEGV); break;
          case 'a': abort();
          default: break;
        }
      } else if (k == 1) {
        command = true;
      }
    }
    if (MousePresent) {
      int x, y, b;
      machine.MouseRead(x, y, b);
      if (x != mx || y != my || b != mb) {
        if (b && !mb) ++clicks;
        mx = x;
        my = y;
        mb = b;
        Line(22, "Mouse: " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(b) +
                     " clicks " + std::to_string(clicks),
             0x1E);
      }
    }
  }
}
