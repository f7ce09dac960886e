/*
 * Takes the program from the end of the console phase to its exit: hook and hotkeys first, then
 * perhaps the editor, the windows, the main menu and the closing. An operation that changes the
 * message for PGP leaves the path of a copy in MessageOriginal, and TerminateScreenRun puts that
 * copy back if the run is cut short. ClockWindow is set when the background window opens and
 * cleared when it closes.
 */
#include "control/screen_phase.h"

#include "config/config.h"
#include "config/config_screen.h"
#include "msgtools/info_screens.h"
#include "control/main_menu.h"
#include "run/mail_headers.h"
#include "run/message_files.h"
#include "run/runstate.h"
#include "control/startup.h"
#include "run/version.h"
#include "keys/armour.h"
#include "launch/macros.h"
#include "launch/runner.h"
#include "platform/machine.h"
#include "tui/clock.h"
#include "tui/interface.h"
#include "util/files.h"

Window MainWindow;
Window TitleWindow;

namespace {

// A private copy of the message as it was before an operation changed it
// for PGP; put back if the run is cut short meanwhile.
std::string MessageOriginal;

constexpr char AuthorName[] = "Orvenix developers";

// Slots of the colour table.
enum : uint8_t {
  SlotCredit = 1,
  SlotBackFrame = 2,
  SlotBackInterior = 3,
  SlotBackChar = 4,
  SlotTitleFrame = 5,
  SlotTitleText = 6,
  SlotTitleHigh = 7,
  SlotTitleShadow = 8,
};

uint8_t Slot(uint8_t n) { return Colors.Slots[n]; }

std::string TitleLine() {
  return std::string(ProgramName) + " v" + ProgramVersion + " (" + ReleaseStage + ")";
}

// The spaces at both ends set the text off from the border it is written over.
std::string CreditLine() {
  return std::string(" ") + ProgramName + " v" + ProgramVersion + " " + ReleaseStage + ", " +
         AuthorCredit + " ";
}

}  // namespace

void RegisterGlobalHotkeys() {
  RegisterShellHotkeys();
  RegisterConfigHotkeys();
  HotkeyRegister(0x17, HotkeyExtended, ShowDebugInfo);
}

void RunEditor() {
  NoteEditorAtWork(true);
  RunProgram(ExpandMacros(Config.EditorCommand(), MacroMode::CommandLine), Config.SwapOnEditor(),
             false, true);
  NoteEditorAtWork(false);
  // Waits until the editor has ended, since it may need its backup and swap files while it runs.
  WipeEditorLeftovers(Run.MessageFile);
}

void OpenMainScreen() {
  M().BeginFullScreen();
  MainWindow.WindowOpen(1, 1, ScreenCols, ScreenRows, 2, Slot(SlotBackChar), Slot(SlotBackFrame),
                        Slot(SlotBackInterior), 1, 0);
  MainWindow.CursorFollows = false;
  // Set before DrawClock, because the clock goes on this window's top border.
  ClockWindow = &MainWindow;
  CallHook(IdleHook);
  DrawClock();
  MainWindow.WindowSetColor(Slot(SlotCredit));
  // On an 80 by 25 screen this is column 17 of row 24, counted from 0, which is the bottom border.
  MainWindow.WindowWrite(ScreenCols / 2 - 23, ScreenRows - 1, CreditLine());

  TitleWindow.WindowOpen(uint8_t(ScreenCols / 2 - 14), uint8_t(ScreenRows / 2 - 3), 28, 8, 1, ' ',
                         Slot(SlotTitleFrame), Slot(SlotTitleHigh), 3, Slot(SlotTitleShadow));
  TitleWindow.WindowWrite(3, 1, TitleLine());
  TitleWindow.WindowSetColor(Slot(SlotTitleText));
  TitleWindow.WindowWrite(2, 2, "The Offline Mail Reader");
  TitleWindow.WindowWrite(3, 3, "user interface to PGP");
  TitleWindow.WindowWrite(9, 5, "Written by");
  TitleWindow.WindowWrite(7, 6, AuthorName);

  PauseOrKey(250);
  TitleWindow.WindowMove(4, 3, 0);
  // A key that cut the pause short is dropped here, so that it does not act on the menu.
  FlushKeys();
}

void ScreenPhase() {
  // Set first, so that a run cut short from here on, even in the editor, ends through
  // TerminateScreenRun.
  M().SetTerminateHook(TerminateScreenRun);
  RegisterGlobalHotkeys();
  HideCursor();
  InstallClock();
  const uint8_t mode = Config.EntryMode();
  // Mode 1 opens the editor in any case, mode 2 only when the message has no PGP block; other
  // values go straight to the menu.
  if (mode == 1 || (mode == 2 && !HasPgpBlock(Run.MessageFile))) RunEditor();
  OpenMainScreen();
  CreateMainMenu();
  MainMenuLoop();
  CloseScreen();
}

void CloseScreen() {
  // Closed in the reverse order of opening, the topmost first.
  MainMenu.MenuClose();
  TitleWindow.WindowClose(1);
  MainWindow.WindowClose(1);
  ClockWindow = nullptr;
  M().EndFullScreen();
  // Tried after the full screen has ended, so that the headers can be printed on the plain console
  // if this fails.
  if (!PutMailHeadersBack()) {
    // Not lost: the user can put them back by hand.
    Machine& m = M();
    m.TextAttr = 12;
    m.ConsoleWriteLn("Unable to put the mail headers back on " + Run.MessageFile + "! They were:");
    m.TextAttr = 7;
    m.ConsoleWrite(HeldMailHeaders());
  }
  EndRun();
}

// An empty string drops the note without wiping a file, as DecryptMessage does once the copy has
// become the message.
void NoteMessageOriginal(const std::string& copy) { MessageOriginal = copy; }

void ForgetMessageOriginal() {
  // The copy may be gone already; the note is cleared either way.
  if (!MessageOriginal.empty() && M().KindOf(MessageOriginal) != PathKind::None)
    WipeFile(MessageOriginal);
  MessageOriginal.clear();
}

void TerminateScreenRun() {
  if (!MessageOriginal.empty()) {
    if (M().KindOf(MessageOriginal) == PathKind::Regular) ReplaceMessage(MessageOriginal);
    MessageOriginal.clear();
  }
  // Follows the restoring of the message, or the headers would go on a text about to be replaced.
  PutMailHeadersBack();
  TerminateRun();
}

void ResetScreenPhase() {
  MainWindow = Window();
  TitleWindow = Window();
  ClockWindow = nullptr;
  // Drops only the name; a copy on disk is not wiped here.
  MessageOriginal.clear();
  ResetMainMenu();
  ResetInfoScreens();
}
