/*
 * Checks how GetKey, KeyPending and the waiting functions deal with typed keys, the push-back
 * buffer, hotkeys, the two hooks and the mouse. GetKey hands out pushed-back characters first,
 * then keys from the machine, where a hotkey runs its handlers and is dropped. An extended key
 * arrives as a zero and then its scan code, which waits in KeyPushBack. Durations are measured on
 * the machine's virtual clock, so they can be held to narrow limits.
 */
#include "tui_fixture.h"

namespace {

// What the hooks and handlers saw, reset by each test.
int Idles, Activities;
std::string Ran;

class KeyboardTest : public TuiTest {
 protected:
  void SetUp() override {
    TuiTest::SetUp();
    Idles = Activities = 0;
    Ran.clear();
  }
  void CountHooks() {
    IdleHook = [] { ++Idles; };
    ActivityHook = [] { ++Activities; };
  }
};

// A machine whose BIOS shift flags a test can set.
struct ShiftMachine : ScriptedMachine {
  uint16_t Flags = 0;
  uint16_t ShiftFlags() override { return Flags; }
};

TEST_F(KeyboardTest, PushedBackCharactersComeFirstWithoutWaitingOrHooks) {
  CountHooks();
  // This handler must not run: the b comes out of the push-back buffer, and hotkeys are matched
  // against keys from the machine.
  HotkeyRegister('b', HotkeyChar, [] { Ran += "b"; });
  KeyPushBack = "abc";
  Mach.QueueKeys("d");
  uint64_t t = Mach.VirtualMs();
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(GetKey(), 'b');
  EXPECT_EQ(GetKey(), 'c');
  EXPECT_EQ(Mach.VirtualMs(), t);
  EXPECT_EQ(Idles + Activities, 0);
  EXPECT_EQ(Ran, "");
  EXPECT_EQ(GetKey(), 'd');
  EXPECT_GT(Activities, 0);

  // 250 + 10 would make 260; the buffer stops at 255.
  KeyPushBack = std::string(250, 'x');
  KeyPushBackAppend("0123456789");
  EXPECT_EQ(KeyPushBack.size(), 255u);
}

TEST_F(KeyboardTest, ExtendedKeysAndHotkeyDispatch) {
  HotkeyRegister(0x17, HotkeyExtended, [] { Ran += "1"; });
  HotkeyRegister(0x17, HotkeyExtended, [] { Ran += "2"; });
  HotkeyRegister('H', HotkeyChar, [] { Ran += "H"; });      // same value as Up's scan code
  HotkeyRegister('A', HotkeyExtended, [] { Ran += "A"; });  // same value as the letter
  Mach.QueueExtKey(0x3B);
  Mach.QueueAltKey('I');
  Mach.QueueExtKey(ScanUp);
  Mach.QueueKeys("AH!");

  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), 0x3B);
  // Alt-I runs both its handlers, in order, and never reaches the caller.
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(Ran, "12");
  // Up's scan code has the value of 'H', but as the second half of an extended key it does not run
  // the H handler.
  EXPECT_EQ(GetKey(), ScanUp);
  EXPECT_EQ(GetKey(), 'A');
  EXPECT_EQ(Ran, "12");
  // The letter H runs its handler and GetKey reads on, so the caller gets the '!' after it.
  EXPECT_EQ(GetKey(), '!');
  EXPECT_EQ(Ran, "12H");
}

// Outside the full screen (child mode) a hotkey that would draw a box is
// refused with the bell and the key is gone; one that works on the console
// runs.
TEST_F(KeyboardTest, OnThePlainConsoleOnlyConsoleHotkeysRun) {
  HotkeyRegister(0x17, HotkeyExtended, [] { Ran += "box"; });
  // The last argument marks a hotkey that may run on the plain console.
  HotkeyRegister(0x24, HotkeyExtended, [] { Ran += "shell"; }, true);
  Mach.BeginChildMode();
  Mach.QueueAltKey('I');
  Mach.QueueAltKey('J');
  Mach.QueueKeys("x");
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(Ran, "shell");
  EXPECT_EQ(Mach.Beeps, 1);
  Mach.EndChildMode();
  Mach.QueueAltKey('I');
  Mach.QueueKeys("y");
  EXPECT_EQ(GetKey(), 'y');
  EXPECT_EQ(Ran, "shellbox");
  EXPECT_EQ(Mach.Beeps, 1);
}

// The handler takes y and z through its own GetKey calls while the outer call is still running;
// the outer call then reads on and returns q.
TEST_F(KeyboardTest, HandlerThatWaitsForKeysItselfReentersGetKey) {
  HotkeyRegister(0x24, HotkeyExtended, [] {
    Ran += char(GetKey());
    Ran += char(GetKey());
  });
  Mach.QueueAltKey('J');
  Mach.QueueKeys("yzq");
  EXPECT_EQ(GetKey(), 'q');
  EXPECT_EQ(Ran, "yz");
}

// A poll that finds no key counts as idle, one that finds a key as activity, and the key stays
// unread.
TEST_F(KeyboardTest, PendingTestRunsTheHooks) {
  CountHooks();
  EXPECT_FALSE(KeyPending());
  EXPECT_EQ(Idles, 1);
  EXPECT_EQ(Activities, 0);
  Mach.QueueKeys("a");
  EXPECT_TRUE(KeyPending());
  EXPECT_EQ(Activities, 1);
  EXPECT_EQ(GetKey(), 'a');
}

TEST_F(KeyboardTest, FlushDiscardsEverythingTypedAhead) {
  Mach.QueueExtKey(0x3B);
  Mach.QueueKeys("abc");
  Mach.QueueExtKey(ScanDown);
  EXPECT_EQ(GetKey(), 0);  // its scan code waits in the push-back buffer
  FlushKeys();
  EXPECT_FALSE(KeyPending());
  EXPECT_TRUE(KeyPushBack.empty());
  EXPECT_TRUE(Mach.ScriptDone());
}

// If the scan code were left behind, the next GetKey would return 0x3B instead of z.
TEST_F(KeyboardTest, WaitKeyOrClickConsumesWholeKeys) {
  Mach.QueueExtKey(0x3B);
  Mach.QueueKeys("z");
  WaitKeyOrClick();
  EXPECT_EQ(GetKey(), 'z');
  Mach.QueueKeys("ab");
  WaitKeyOrClick();
  EXPECT_EQ(GetKey(), 'b');
}

TEST_F(KeyboardTest, WaitKeyOrClickEndsWhenTheButtonIsReleased) {
  Mach.MouseAttached = true;
  MouseInit();
  ASSERT_TRUE(MousePresent);
  Mach.QueuePause(150);
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueuePause(400);
  Mach.QueueMouseButtons(0);
  Mach.QueueKeys("k");
  WaitKeyOrClick();
  EXPECT_GE(Mach.VirtualMs(), 550u);
  EXPECT_EQ(Mach.MouseButtons(), 0);
  EXPECT_EQ(GetKey(), 'k') << "the click left a key behind or took one";
}

TEST_F(KeyboardTest, HeldShiftEndsTheWaitOnReleaseAndCountsAsActivity) {
  ShiftMachine shift;
  InstallMachine(&shift);
  shift.BeginFullScreen();
  ScreenInit();
  CountHooks();
  for (uint16_t flags : {uint16_t(0x0001), uint16_t(0x0004), uint16_t(0x1000)}) {
    uint64_t start = shift.VirtualMs();
    Activities = 0;
    shift.QueueCall([&shift, flags] { shift.Flags = flags; });
    shift.QueuePause(300);
    shift.QueueCall([&shift] { shift.Flags = 0; });
    // With this pause still queued, returning before 500 ms shows that the release ended the wait.
    shift.QueuePause(1000);
    WaitKeyOrClick();
    uint64_t took = shift.VirtualMs() - start;
    EXPECT_GE(took, 300u) << flags;
    EXPECT_LT(took, 500u) << flags;
    EXPECT_GT(Activities, 0);
    shift.ClearScript();
  }
  // shift is a local, so Mach has to be installed again before it goes out of scope.
  InstallMachine(&Mach);
}

// The upper limits leave a little slack over the requested pause. A key cuts the pause short and
// stays unread, while a held button stretches it until release, here 600 ms against the 250 asked
// for.
TEST_F(KeyboardTest, PauseOrKeyTimesOutReturnsOnAKeyAndWaitsForTheButton) {
  uint64_t t = Mach.VirtualMs();
  PauseOrKey(250);
  EXPECT_GE(Mach.VirtualMs() - t, 250u);
  EXPECT_LE(Mach.VirtualMs() - t, 280u);

  t = Mach.VirtualMs();
  PauseOrKey(5);
  EXPECT_LE(Mach.VirtualMs() - t, 30u);

  Mach.QueueKeys("q");
  t = Mach.VirtualMs();
  PauseOrKey(250);
  EXPECT_LE(Mach.VirtualMs() - t, 20u);
  EXPECT_EQ(GetKey(), 'q');

  Mach.MouseAttached = true;
  MouseInit();
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueuePause(600);
  Mach.QueueMouseButtons(0);
  t = Mach.VirtualMs();
  PauseOrKey(250);
  EXPECT_GE(Mach.VirtualMs() - t, 600u);
  EXPECT_EQ(Mach.MouseButtons(), 0);
}

TEST_F(KeyboardTest, ErrorBeepIsOneBellWithItsPauses) {
  uint64_t t = Mach.VirtualMs();
  ErrorBeep();
  EXPECT_EQ(Mach.Beeps, 1);
  EXPECT_EQ(Mach.VirtualMs() - t, 25u);
}

// The first MouseInit decides: with no mouse at that time, attaching one later changes nothing
// until ResetInterfaceState lets the next call look again.
TEST_F(KeyboardTest, MouseResetOnlyOnTheFirstCall) {
  MouseInit();
  EXPECT_FALSE(MousePresent);
  Mach.MouseAttached = true;
  MouseInit();
  EXPECT_FALSE(MousePresent);
  ResetInterfaceState();
  MouseInit();
  EXPECT_TRUE(MousePresent);
  MouseSetPosition(40, 48);
  int x, y, b;
  MouseState(x, y, b);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 48);
  EXPECT_FALSE(MouseButtonDown());
}

}  // namespace
