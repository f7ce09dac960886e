// The machine: every service of the PC and DOS that the program uses, met
// on POSIX.  Everything above src/platform talks to the current machine
// through this header only.
//
// Two machines exist: the terminal machine (POSIX + ncursesw) that main
// installs, and the scripted machine of the tests.  File and system
// services have their POSIX implementation here in the base class and are
// shared by both; screen presentation, keyboard, mouse, clock, programs and
// exit differ.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

// DOS error codes as the file and program services return them.
enum : int {
  DosOk = 0,
  DosFileNotFound = 2,
  DosPathNotFound = 3,
  DosTooManyFiles = 4,
  DosAccessDenied = 5,
  DosBadHandle = 6,
  DosOutOfMemory = 8,
  DosWriteFault = 29,
  DosReadFault = 30,
  DosFileExists = 80,
};

// DOS file attribute bits.
enum : uint8_t {
  AttrReadOnly = 0x01,
  AttrHidden = 0x02,
  AttrSystem = 0x04,
  AttrVolume = 0x08,
  AttrDirectory = 0x10,
  AttrArchive = 0x20,
};

enum class OpenMode {
  Read,       // read only; follows symbolic links
  ReadWrite,  // an existing file for reading and writing; refused (5) when
              // the owner write permission is missing or the name is a link
  Create,     // create or truncate, mode 0600; never through a link
  CreateNew,  // create a file that must not exist yet, mode 0600
};

// What a name is in the file system, without following a final link.
enum class PathKind { None, Regular, Directory, Link, Other };

// Local date and time as the system clock gives it.
struct MachineTime {
  uint16_t Year = 1980, Month = 1, Day = 1;
  uint16_t Hour = 0, Minute = 0, Second = 0;
  uint16_t DayOfWeek = 2;  // 0 = Sunday
  uint16_t Hundredths = 0;
};

// What lies at a name, without following a final link: enough to tell a
// file that was replaced or rewritten from the one that was there before.
struct FileStamp {
  PathKind Kind = PathKind::None;
  uint64_t Device = 0, Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;  // modification time, nanoseconds since 1970
};

struct FoundFile {
  std::string Name;  // last component as found
  uint8_t Attr = 0;
  int64_t Size = 0;
};

// How a program that was started ended.
struct ChildExit {
  bool Ran = false;  // it started and was waited for
  int Code = 0;      // its exit code
  int Signal = 0;    // the signal that ended it, or 0
};

// A screen cell: character in the low byte, attribute in the high byte.
using Cell = uint16_t;
inline Cell MakeCell(uint8_t ch, uint8_t attr) { return Cell(ch | (attr << 8)); }
inline uint8_t CellChar(Cell c) { return uint8_t(c & 0xFF); }
inline uint8_t CellAttr(Cell c) { return uint8_t(c >> 8); }

// Cursor shapes.
enum : uint16_t {
  CursorUnderline = 0x0607,
  CursorBlock = 0x0008,
  CursorHidden = 0xFFFF,
};

// Mouse buttons.
enum : int { MouseLeft = 1, MouseRight = 2, MouseMiddle = 4 };

class Machine {
 public:
  Machine();
  virtual ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- Environment and process -------------------------------------
  // True when the variable is set (possibly empty).
  virtual bool GetEnv(const std::string& name, std::string& value);
  virtual std::string ProgramPath();  // the running program, absolute
  // Free memory: available at start less what was allocated since.
  virtual int64_t FreeHeap();
  // The local zone in POSIX form ("CET-1CEST", "EST5EDT", "LCL0"); empty
  // when the system has no zone at all.
  virtual std::string LocalZoneText();
  // Code page 437 upper-case table for characters 128..255.
  virtual bool CountryUpperTable(uint8_t table[128]);

  // ---- Paths and directories ---------------------------------------
  virtual std::string CurrentDir();  // absolute, no trailing "/" but for "/"
  virtual bool ChangeDir(const std::string& dir);
  // The current directory prefixed to a relative path; the directory part
  // resolved by the file system where it exists, else folded; the last
  // component kept as given.  A path ending in "/" keeps its "/".
  virtual std::string MakeAbsolute(const std::string& path);
  virtual PathKind KindOf(const std::string& path);  // lstat
  virtual bool MakeDir(const std::string& path);     // mode 0700
  // Creates a fresh private directory (mode 0700) inside parent; gives its
  // absolute path without a trailing "/".
  virtual bool MakePrivateDir(const std::string& parent, std::string& made);
  virtual bool RemoveDir(const std::string& path);
  // Names in a directory (without "." and ".."), unsorted.
  virtual bool ListDir(const std::string& dir, std::vector<std::string>& names);
  // Size and free space of the file system holding dir.
  virtual bool DiskSpace(const std::string& dir, uint64_t& size, uint64_t& free);

  // ---- Files -------------------------------------------------------
  // Find-first: a regular file (links followed, dangling ones match
  // nothing) whose attributes fit the mask; directories only with
  // AttrDirectory in the mask.  The literal name is tried first; only when
  // nothing has that name are "*" and "?" wildcards in the last component.
  virtual bool FindFirst(const std::string& pattern, uint8_t mask, FoundFile& found);
  virtual bool GetAttributes(const std::string& path, uint8_t& attr);
  // Read-only clears the owner write permission, anything else gives it
  // back.  Never follows a link (a link is refused).
  virtual bool SetAttributes(const std::string& path, uint8_t attr);
  // Rename that never replaces an existing name.
  virtual bool Rename(const std::string& from, const std::string& to);
  // Rename that puts from in the place of to in one step, replacing what
  // is there (a link at to is itself replaced; nothing behind it is
  // touched).
  virtual bool RenameReplacing(const std::string& from, const std::string& to);
  // Forces the entries of a directory (a rename into it) onto the disk.
  virtual bool SyncDir(const std::string& dir);
  virtual bool Erase(const std::string& path);  // unlink, never a directory
  // Kind None when nothing is there.
  virtual FileStamp FileIdentity(const std::string& path);

  // Open gives DosOk and a handle, or a DOS error code; anything but a
  // regular file (a directory, a FIFO, a device) is refused (5).
  virtual int FileOpen(const std::string& path, OpenMode mode, int& handle);
  virtual bool FileClose(int handle);
  // Read and write give the bytes moved, -1 on an error.
  virtual long FileRead(int handle, void* buffer, long count);
  virtual long FileWrite(int handle, const void* buffer, long count);
  // Reads at a position without moving the file position (pread).
  virtual long FileReadAt(int handle, int64_t position, void* buffer, long count);
  virtual bool FileSeek(int handle, int64_t position);
  virtual int64_t FilePosition(int handle);
  virtual int64_t FileSize(int handle);  // -1 on an error
  virtual bool FileTruncate(int handle);  // at the current position
  virtual bool FileSync(int handle);      // data onto the disk

  // ---- Clock -------------------------------------------------------
  virtual void GetTime(MachineTime& now) = 0;
  virtual uint64_t Ticks() = 0;  // milliseconds, monotonic
  // Waits; outside child mode the screen is brought up to date first.
  virtual void Delay(int ms) = 0;

  // ---- Screen ------------------------------------------------------
  // Fixed for the run once the machine is made.
  int ScreenCols() const { return Cols; }
  int ScreenRows() const { return Rows; }
  // The terminal's own size at start: below the screen's when the terminal
  // is smaller than 80 x 25 (it then shows the top-left part).
  virtual void TerminalSize(int& cols, int& rows) {
    cols = Cols;
    rows = Rows;
  }
  // Video memory, the single source of truth of the screen.  Writes past
  // the end are dropped; reads past the end give a blank.
  Cell GetCell(int index) const;
  void SetCell(int index, Cell value);
  void SetCellChar(int index, uint8_t ch);
  void SetCellAttr(int index, uint8_t attr);
  const std::vector<Cell>& Video() const { return VideoRam; }
  void CopyVideo(std::vector<Cell>& out) const { out = VideoRam; }
  void LoadVideo(const std::vector<Cell>& in);

  virtual bool IsColor() = 0;   // a colour terminal (IsVga)
  virtual bool IsMono() { return !IsColor(); }  // monochrome mode 7
  // Attribute bit 7: bright background after this, blink before.
  virtual void SetBrightBackgrounds(bool on) { BrightBg = on; }
  bool BrightBackgrounds() const { return BrightBg; }
  virtual void SetCursorShape(uint16_t shape) { Shape = shape; }
  uint16_t CursorShape() const { return Shape; }
  void SetBorder(uint8_t colour) { BorderColour = colour; }  // kept, not shown
  uint8_t Border() const { return BorderColour; }
  // Shows the current frame and waits one frame (1/60 s).
  virtual void WaitRetrace() = 0;
  // Brings the terminal up to date from video memory (outside child mode).
  virtual void Present() = 0;

  // Full screen: from the title screen to the closing of the screen.  Before
  // it and in child mode, console output goes out as ordinary lines.
  virtual void BeginFullScreen() = 0;
  virtual void EndFullScreen() = 0;
  // Child mode: the terminal in its normal mode while a program runs; from
  // the runner's screen save to its restore.  Ending it repaints the full
  // screen whole (when the full screen had begun).
  virtual void BeginChildMode() = 0;
  virtual void EndChildMode() = 0;
  bool InChildMode() const { return ChildMode; }
  bool InFullScreen() const { return FullScreen; }
  // Console output lands in video memory only in the full screen outside
  // child mode.
  bool ScreenOutput() const { return FullScreen && !ChildMode; }

  // ---- Console: text window, cursor, attribute -----------------------
  // Positions are 1-based; the window is absolute, the cursor relative to
  // the window.
  void ConsoleWindow(int x1, int y1, int x2, int y2);
  uint16_t WindowMinWord() const;  // row << 8 | column, 0-based
  uint16_t WindowMaxWord() const;
  void SetWindowWords(uint16_t minWord, uint16_t maxWord);
  void GotoXY(int x, int y);
  int WhereX() const { return CurX; }
  int WhereY() const { return CurY; }
  uint8_t TextAttr = 0x07;
  // Writes text at the cursor in TextAttr: CR, LF, BS and BEL act as on the
  // DOS console; the cursor wraps at the window's right edge and the window
  // scrolls at its bottom.  Outside the screen it goes out as line text.
  void ConsoleWrite(const std::string& text);
  void ConsoleWriteLn(const std::string& text = std::string());
  void ConsoleClearScreen();  // the window (or the terminal) in TextAttr
  void ConsoleClearEol();

  // ---- Keyboard ----------------------------------------------------
  // True when a key is waiting; when none is, waits up to 10 ms first.
  virtual bool KeyAvailable() = 0;
  // The next key, waiting as long as needed; an extended key comes as 0
  // and then its scan code.
  virtual uint8_t ReadKey() = 0;
  // Discards the terminal's pending input.
  virtual void FlushTypeAhead() = 0;
  // BIOS shift flags (0040:0017 low byte, 0040:0018 high byte): clear in a
  // terminal.
  virtual uint16_t ShiftFlags() { return 0; }

  // ---- Mouse (8 units per cell) --------------------------------------
  virtual bool MouseReset() = 0;  // true when a mouse is present
  virtual void MouseRead(int& x, int& y, int& buttons) = 0;
  // The pointer and buttons as they are when a list begins: on the
  // scripted machine without taking the next step of the script.
  virtual void MouseNow(int& x, int& y, int& buttons) { MouseRead(x, y, buttons); }
  virtual void MouseSetPosition(int x, int y) = 0;

  // ---- Sound ---------------------------------------------------------
  virtual void Beep() = 0;  // one terminal bell

  // ---- Programs ------------------------------------------------------
  // Runs the program by its own path (argv[0] is the path), waits for it.
  // 0 when it ran, else DOS error 2, 5 or 8; how it ended is kept
  // (LastChildExit).
  virtual int Execute(const std::string& path, const std::vector<std::string>& args);
  virtual void SwapInit(const std::string& dir) { SwapDir = dir; }
  // 0 for exit code 0, -1 when it cannot start, else the exit code
  // (128 + signal for a signal).
  virtual int SwapSpawn(const std::string& path, const std::vector<std::string>& args);
  // How the program of the last Execute or SwapSpawn ended.
  const ChildExit& LastChildExit() const { return LastExit; }

  // ---- Ending --------------------------------------------------------
  // The hook program control registers for SIGTERM, SIGHUP and the end of
  // input: it hands the message back and leaves through ExitProgram(1).
  using TerminateHook = void (*)();
  void SetTerminateHook(TerminateHook hook) { OnTerminate = hook; }
  // Set by the signal handlers and by end of input.
  void RequestTerminate() { TerminatePending = 1; }
  bool TerminateRequested() const { return TerminatePending != 0; }
  // Runs the terminate hook when termination is pending (once).  Called by
  // the input poll and at the end of every child wait.
  void CheckTerminate();
  // Restores the terminal and ends the process.
  [[noreturn]] virtual void ExitProgram(int code) = 0;

 protected:
  // Sets the screen size (clamped to 80..255 x 25..255) and clears video
  // memory.  Called by the constructors of the machines.
  void SetGeometry(int cols, int rows);
  // Console text outside the screen: text in the attribute, CR LF etc. as
  // given.
  virtual void LineOut(const std::string& text, uint8_t attr) = 0;
  virtual void LineClearEol(uint8_t attr) = 0;
  virtual void LineClearScreen(uint8_t attr) = 0;
  // Spawns path with args in a process group of its own, which owns the
  // terminal while it runs, and waits; gives the wait status in status and
  // a DOS error code for a failed start.  SIGINT and SIGQUIT are ignored by
  // us meanwhile and reach the child.  A terminate request is forwarded to
  // the child's group as SIGTERM; a group still there after a few seconds
  // is killed.  The terminal is ours again afterwards.
  int SpawnAndWait(const std::string& path, const std::vector<std::string>& args,
                   int& status);
  // Execute's result (swapResult false) or SwapSpawn's, without the check
  // for termination that both do afterwards.
  int RunChild(const std::string& path, const std::vector<std::string>& args, bool swapResult);

  int Cols = 80, Rows = 25;
  std::vector<Cell> VideoRam;
  bool FullScreen = false;
  bool ChildMode = false;
  bool BrightBg = false;
  uint16_t Shape = CursorUnderline;
  uint8_t BorderColour = 0;
  // Console window, 1-based absolute; cursor 1-based relative.
  int WinX1 = 1, WinY1 = 1, WinX2 = 80, WinY2 = 25;
  int CurX = 1, CurY = 1;
  std::string SwapDir;
  ChildExit LastExit;
  TerminateHook OnTerminate = nullptr;
  // Written by signal handlers, read after every interrupted wait.
  volatile std::sig_atomic_t TerminatePending = 0;
  bool Terminating = false;
  int64_t StartFree = 0;

 private:
  void ScreenPutChar(uint8_t ch);
  void ScrollWindowUp();
};

// The current machine.  main installs the terminal machine; tests install a
// scripted one.
Machine& M();
void InstallMachine(Machine* machine);
bool MachineInstalled();
