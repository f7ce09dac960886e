// The colour configuration: its menu, the charts it opens, the monochrome
// question and the restore of the defaults.
#include <gtest/gtest.h>

#include <cstring>

#include "config/color_config.h"
#include "config_screen_fixture.h"
#include "util/text.h"

namespace {

// Drives the colour menu with keys and calls queued beforehand. They run only inside RunColors or
// RunScreen, so a variable captured by a queued call must live until then.
class ColorConfigTest : public ConfigScreenTest {
 protected:
  void SetUp() override {
    // The base comes first: it sets the PATH and the Run paths under which both sets of defaults
    // are made.
    ConfigScreenTest::SetUp();
    SetConfigDefaults(DefaultRecord, Defaults);
  }
  // The bar to item n of the colour menu (separators counted), Enter.
  void ChooseColorItem(int n) {
    // The down key passes over separators, so those before n are taken off: item 6 needs 5 downs
    // less the separator at 3, which makes 4.
    static const int separators[] = {3, 7, 12, 20, 28, 38};
    int downs = n - 1;
    for (int s : separators)
      if (s < n) --downs;
    Settle();
    Mach.QueueExtKey(ScanHome);
    for (int i = 0; i < downs; ++i) Mach.QueueExtKey(ScanDown);
    Mach.QueueKey(13);
  }
  // The text under the colour menu's bar.
  void GrabBar(std::string& into) {
    Settle();
    // The bar is the row whose cell at column 36 has 0x70; into stays empty when no row has it.
    Mach.QueueCall([this, &into] {
      into.clear();
      for (int y = 4; y <= 21; ++y)
        if (Mach.AttrAt(36, y) == 0x70) into = TrimRight(Mach.RowText(y, 37, 36));
    });
  }
  void RunColors() {
    ColorConfiguration(Colors, Defaults);
    EXPECT_TRUE(Mach.ScriptDone()) << Mach.ScriptLeft() << " steps left";
  }
  ConfigRecord DefaultRecord;
  ColorTable Defaults;
};

TEST_F(ColorConfigTest, ChartsSetTheSlotAndTheFileGetsItOnlyWhenTheScreenSaves) {
  std::string colourTitle, charTitle;
  uint8_t chartFrame = 0;
  // The clock's colour: white on blue, one row down from white on black.
  Choose(24);
  ChooseColorItem(1);
  Grab(colourTitle, 6);
  Mach.QueueCall([&] { chartFrame = Mach.AttrAt(20, 5); });
  Settle();
  Mach.QueueExtKey(ScanDown);
  Mach.QueueKey(13);
  // The fill character from the character chart.
  ChooseColorItem(6);
  Grab(charTitle, 6);
  Key('#');
  Mach.QueueKey(13);
  Key('Q');
  Choose(25);  // abort: nothing written
  RunScreen();
  EXPECT_TRUE(Has(colourTitle, "Choose color from chart")) << colourTitle;
  EXPECT_TRUE(Has(charTitle, "Choose character from chart")) << charTitle;
  EXPECT_EQ(chartFrame, DialogColorsBlack.FrameAttr);
  EXPECT_EQ(Colors.Slots[0], 0x1F);
  EXPECT_EQ(Colors.Slots[4], '#');
  EXPECT_FALSE(Exists(::Run.ConfigFileName));

  Leave();
  RunScreen();
  const std::string file = File();
  // The 745 bytes of settings come first and the 32 colour slots follow, so slot 0 lies at 745 and
  // slot 4 at 749.
  ASSERT_EQ(file.size(), 777u);
  EXPECT_EQ(uint8_t(file[745]), 0x1F);
  EXPECT_EQ(uint8_t(file[749]), '#');
}

TEST_F(ColorConfigTest, RestoreDefaultsBringsBackEveryDefaultButNotMonochrome) {
  // Slot 4 becomes 0xA4, for example, where the default is 0xB0, so a restore can be seen.
  for (int i = 0; i < ColorTableSize; ++i) Colors.Slots[i] = uint8_t(0xA0 + i);
  const ColorTable changed = Colors;
  Config.SetForceMonochrome(true);
  std::string question, message;
  Key('R');
  Key('N');
  // Runs between the two questions and shows that the answer No changed no slot.
  Mach.QueueCall([&] { EXPECT_EQ(memcmp(Colors.Slots, changed.Slots, 32), 0); });
  Key('R');
  Grab(question, 11);
  Key(13);
  Grab(message, 12);
  Key(' ');
  Key('Q');
  RunColors();
  EXPECT_TRUE(Has(question, "Do you wish to restore the defaults? Yes")) << question;
  EXPECT_TRUE(Has(message, "Default color configuration is now in effect")) << message;
  EXPECT_EQ(memcmp(Colors.Slots, Defaults.Slots, 32), 0);
  // A fixed value as well, since the comparison above would pass if both tables held the same
  // wrong defaults.
  EXPECT_EQ(Colors.Slots[4], 0xB0);
  EXPECT_TRUE(Config.ForceMonochrome());
}

TEST_F(ColorConfigTest, ForceMonochromeTranslatesWhatIsDrawnFromThenOn) {
  std::string question;
  uint8_t itemBefore = 0, itemAfter = 0;
  Settle();
  // The same cell is read before and after the answer, so that 0x3E turning into 0x07 shows the
  // translation.
  Mach.QueueCall([&] { itemBefore = Mach.AttrAt(40, 5); });
  Key('F');
  Grab(question, 11);
  Key('Y');
  Settle();
  Mach.QueueCall([&] { itemAfter = Mach.AttrAt(40, 5); });
  Key('Q');
  RunColors();
  EXPECT_TRUE(Has(question, "Force monochrome color set? No ")) << question;
  EXPECT_TRUE(Config.ForceMonochrome());
  EXPECT_TRUE(::Run.ForceMonochrome);
  EXPECT_EQ(itemBefore, 0x3E);
  EXPECT_EQ(itemAfter, 0x07);
  EXPECT_EQ(MonoAttr(0x1E), 0x07);

  // The second run starts with the setting on and turns it off, after which MonoAttr passes 0x1E
  // through unchanged.
  Key('F');
  Key('N');
  Key(27);
  RunColors();
  EXPECT_FALSE(Config.ForceMonochrome());
  EXPECT_EQ(MonoAttr(0x1E), 0x1E);
}

TEST_F(ColorConfigTest, ALetterOfSeveralItemsStepsThroughThemWithoutChoosing) {
  const char* const tagline[] = {"border", "shadow", "title", "taglines", "selected text",
                                 "comments", "tagfiles", "help", "hi help"};
  std::string bars[10], first;
  uint8_t corner = 0;
  GrabBar(first);
  Mach.QueueCall([&] { corner = Mach.CharAt(35, 22); });
  // Taken by reference because the queued call writes to it only during RunColors. Ten presses
  // over nine items bring the tenth back to "border".
  for (auto& bar : bars) {
    Key('T');
    GrabBar(bar);
  }
  Key(27);
  RunColors();
  EXPECT_EQ(first, "Clock");
  EXPECT_EQ(corner, 0xD4);  // 20 rows high on a 25-row screen
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(bars[i], std::string("Tagline menu - ") + tagline[i % 9]) << i;
}

}  // namespace
