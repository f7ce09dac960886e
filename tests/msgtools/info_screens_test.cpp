// The about box and the debug information box.
#include <gtest/gtest.h>

#include "../tui/tui_fixture.h"
#include "config/config.h"
#include "msgtools/info_screens.h"
#include "run/runstate.h"
#include "util/text.h"

namespace {

// The first number is the total and the second the free space, both in bytes. With 349 of 400 MB
// free, 51 / 400 gives 12.75% used. A single free byte of 3 rounds to 0.00mb yet counts as 66.67%
// used, and a total of 0 must give 0.00% instead of a division by zero. In the date, a one-digit
// day is padded with a blank and comes out with a leading zero.
TEST(InfoTexts, DiskSpaceAndBuildDate) {
  const uint64_t mb = 1048576;
  EXPECT_EQ(DiskSpaceText(100 * mb, mb * 25 / 2), "12.50mb (87.50% used)");
  EXPECT_EQ(DiskSpaceText(400 * mb, 349 * mb), "349.00mb (12.75% used)");
  EXPECT_EQ(DiskSpaceText(3, 1), "0.00mb (66.67% used)");
  EXPECT_EQ(DiskSpaceText(0, 0), "0.00mb (0.00% used)");
  EXPECT_EQ(BuildDateText("Dec  2 2025"), "12/02/2025");
  EXPECT_EQ(BuildDateText("Jan 22 2026"), "01/22/2026");
}

// Puts fixed values into the global run state and configuration so that whole rows of the box can
// be compared. MessageDecrypted is not set here; a test that depends on it sets it itself.
class InfoTest : public TuiTest {
 protected:
  void SetUp() override {
    TuiTest::SetUp();
    ::Run.WorkDir = "/tmp/orvenix-abc/";
    ::Run.PubRingPath = "/home/jo/.pgp/PUBRING.PGP";
    ::Run.SecRingPath = "/home/jo/.pgp/SECRING.PGP";
    ::Run.MessageFile = "/home/jo/mail/REPLY.TMP";
    ::Run.ConfigFileName = "/home/jo/.config/orvenix/ORVENIX.CFG";
    Config.SetPgpCommand("/usr/bin/pgp");
    // 4096000 / 1024 gives the 4000kb shown as available. The same value as the heap at the start
    // makes the used amount 0kb.
    Mach.FreeHeapValue = 4096000;
    ::Run.StartHeapFree = 4096000;
  }
  // Row y of the box's interior (64 wide at column 8).
  std::string BoxRow(int y) const { return Mach.RowText(y, 10, 61); }
};

TEST_F(InfoTest, DebugBoxShowsTheRunAndRefusesASecondOpening) {
  // Makes Alt-I call ShowDebugInfo, so the key queued below asks for the box while it is already
  // open.
  HotkeyRegister(0x17, HotkeyExtended, ShowDebugInfo);
  ::Run.MessageDecrypted = true;
  const std::vector<Cell> before = Screen();
  std::vector<std::string> rows;
  std::vector<Cell> open, afterBeep;
  // The queue is worked through in order while the box is open: the first snapshot, Alt-I, the
  // second snapshot, then the blank that closes it.
  Mach.QueuePause(500);
  Mach.QueueCall([&] {
    for (int y = 4; y <= 21; ++y) rows.push_back(BoxRow(y));
    open = Screen();
  });
  Mach.QueueAltKey('I');
  Mach.QueuePause(100);
  Mach.QueueCall([&] { afterBeep = Screen(); });
  Mach.QueueKey(' ');
  ShowDebugInfo();
  // Stops the test here if the snapshot did not run, since row() indexes into these 18 rows.
  ASSERT_EQ(rows.size(), 18u);
  auto row = [&](int y) { return TrimRight(rows[size_t(y - 4)]); };
  EXPECT_EQ(row(4), "Detailed debug information");
  EXPECT_EQ(row(7), "Written by: the Orvenix developers");
  // The date changes with each build, so just the label is compared. Free disk space is treated
  // the same way.
  EXPECT_EQ(row(9).substr(0, 15), "Date compiled: ");
  EXPECT_EQ(row(12), "Temp path: /tmp/orvenix-abc/");
  EXPECT_EQ(row(13), "PGP.EXE setting: /usr/bin/pgp");
  EXPECT_EQ(row(14), "Current public key: /home/jo/.pgp/PUBRING.PGP");
  EXPECT_EQ(row(15), "Current secret key: /home/jo/.pgp/SECRING.PGP");
  EXPECT_EQ(row(16), "Message filename: /home/jo/mail/REPLY.TMP");
  EXPECT_EQ(row(17), "Cfg filename: /home/jo/.config/orvenix/ORVENIX.CFG");
  EXPECT_EQ(row(18), "Security discrepency: True");
  EXPECT_EQ(row(19), "Heap space currently available: 4000kb available");
  EXPECT_EQ(row(20), "Heap space currently used: 0kb used");
  EXPECT_EQ(row(21).substr(0, 17), "Free disk space: ");
  EXPECT_EQ(Mach.Beeps, 1);
  // The refused opening beeps once and must leave the open box unchanged.
  EXPECT_EQ(afterBeep, open);
  EXPECT_EQ(Screen(), before);

  // Closed, it opens again; a long path shows its end inside the frame.
  ::Run.MessageDecrypted = false;
  ::Run.MessageFile = "/home/jo/" + std::string(80, 'd') + "/REPLY.TMP";
  std::string message, discrepancy;
  uint8_t frame = 0;
  Mach.QueuePause(500);
  Mach.QueueCall([&] {
    message = TrimRight(BoxRow(16));
    discrepancy = TrimRight(BoxRow(18));
    frame = Mach.CharAt(71, 16);
  });
  Mach.QueueKey(' ');
  ShowDebugInfo();
  // The text fills the 61 columns exactly: 18 for the label, 3 dots, 30 letters and 10 for
  // /REPLY.TMP. It ends at column 70, so the frame character at column 71 must survive.
  EXPECT_EQ(message, "Message filename: ..." + std::string(30, 'd') + "/REPLY.TMP");
  EXPECT_EQ(frame, 0xB3);
  EXPECT_EQ(discrepancy, "Security discrepency: False");
}

TEST_F(InfoTest, AboutBoxWaitsForAKeyAndPutsTheScreenBack) {
  const std::vector<Cell> before = Screen();
  std::string praise, manual, footer;
  Mach.QueuePause(500);
  Mach.QueueCall([&] {
    praise = Mach.RowText(8, 10, 61);
    manual = Mach.RowText(19, 10, 61);
    // Read over the full 64 columns from column 8, because the key prompt is looked for in the
    // box's bottom row.
    footer = Mach.RowText(20, 8, 64);
  });
  Mach.QueueKey('x');
  ShowAbout();
  EXPECT_NE(praise.find("Orvenix"), std::string::npos) << praise;
  EXPECT_EQ(TrimRight(manual), "For further information please consult the manual");
  EXPECT_NE(footer.find(" Press any key "), std::string::npos) << footer;
  EXPECT_EQ(Screen(), before);
}

}  // namespace
