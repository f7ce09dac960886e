// The interface's tests: a scripted machine in full-screen output with a
// patterned screen, so that anything drawn or left behind shows.
#pragma once

#include <string>
#include <vector>

#include "fixture.h"
#include "tui/interface.h"

class TuiTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    Mach.BeginFullScreen();
    ScreenInit();
    Pattern();
  }

  // Every cell a different character and attribute.
  void Pattern() {
    const int cells = Mach.ScreenCols() * Mach.ScreenRows();
    for (int i = 0; i < cells; ++i)
      Mach.SetCell(i, MakeCell(uint8_t('!' + i % 90), uint8_t(i % 251)));
  }

  std::vector<Cell> Screen() const { return Mach.Video(); }

  // Dialogs and menus draw at once, without animation steps.
  static void NoAnimation() {
    DialogColors.OpenDelay = -1;
    DialogColors.CloseDelay = -1;
  }

  // Cells (1-based x, y) that differ between two screens.
  std::vector<std::pair<int, int>> Differences(const std::vector<Cell>& a,
                                               const std::vector<Cell>& b) const {
    std::vector<std::pair<int, int>> out;
    const int cols = Mach.ScreenCols();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (a[i] != b[i]) out.push_back({int(i) % cols + 1, int(i) / cols + 1});
    return out;
  }
};
