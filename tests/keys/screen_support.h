// Tests on the scripted screen: the key prompts, the key list, the quote
// functions' messages.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "config/config.h"
#include "run/runstate.h"
#include "fixture.h"
#include "keys/keyselect.h"
#include "tui/interface.h"

// Where the prompt of ChoosePublicKey and ChooseSecretKey puts its field:
// "UserId: " and 25 characters in a box centred on an 80-column screen.
constexpr int PromptFieldX = 33, PromptRow = 11;

// A scripted test on the full screen, every cell of it different, so that
// anything left behind shows.
class KeysScreenTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    StartScreen();
  }

  void StartScreen() {
    M().BeginFullScreen();
    ScreenInit();
    const int cells = ScreenCols * ScreenRows;
    for (int i = 0; i < cells; ++i)
      M().SetCell(i, MakeCell(uint8_t('!' + i % 90), uint8_t(i % 251)));
  }
  // The machine installed now.
  static ScriptedMachine& S() { return static_cast<ScriptedMachine&>(M()); }
  // Runs fn when the script gets here, once the windows that open meanwhile
  // have finished opening (their animation takes virtual time).
  static void Later(std::function<void()> fn) {
    S().QueuePause(500);
    S().QueueCall(std::move(fn));
  }
  // Reads what is on the screen when the script gets here.
  static void Capture(std::string& into, int y, int x, int count) {
    Later([&into, y, x, count] { into = S().RowText(y, x, count); });
  }
};

// The four detail values of the highlighted key, as the window shows them.
struct Details {
  std::string Id, Size, Type, Date;
  bool operator==(const Details&) const = default;
};

class KeySelectTest : public KeysScreenTest {
 protected:
  // The key list for count keys: the menu's height and the first row of the
  // details window's values.
  static int ListHeight(int count) { return std::min(ScreenRows - 12, count + 2); }
  static int DetailsRow(int count) { return ListHeight(count) + 5; }

  Details ReadDetails(int count) const {
    int row = DetailsRow(count);
    return {S().RowText(row, 25, 10), S().RowText(row + 1, 25, 11), S().RowText(row + 2, 25, 12),
            S().RowText(row + 3, 25, ScreenCols / 2)};
  }
  // The texts of the visible list items.
  std::vector<std::string> ReadItems(int count) const {
    std::vector<std::string> items;
    for (int row = 4; row < 4 + ListHeight(count) - 2; ++row) {
      std::string text = S().RowText(row, 5, ScreenCols - 8);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      items.push_back(text);
    }
    return items;
  }
  std::string Field() const { return S().RowText(PromptRow, PromptFieldX, 25); }
  void QueueDown(int n) {
    for (int i = 0; i < n; ++i) S().QueueExtKey(0x50);
  }
};

inline void PrintTo(const Details& d, std::ostream* os) {
  *os << "{" << d.Id << "|" << d.Size << "|" << d.Type << "|" << d.Date << "}";
}
