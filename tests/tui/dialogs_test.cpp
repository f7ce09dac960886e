/*
 * Drives the line editor, the yes/no questions and the message box with scripted input and checks
 * values, screen cells and what remains of the script. Edit is the common path for the editor: it
 * queues the keys, a snapshot of the field and an Enter, then runs InputLine. Input is queued
 * before the dialog call because that call reads it. Many tests compare the screen before and
 * after, since a dialog must put back what it covered. InsertMode, EscMode and the beep count
 * carry over between calls within a test.
 */
#include <random>

#include "tui_fixture.h"
#include "util/text.h"

namespace {

const uint8_t Home = ScanHome, End = ScanEnd, Left = ScanLeft, Right = ScanRight, Ins = ScanIns,
              Del = ScanDel;

// One step of a script: a character, or an extended key when Ext is set.
struct Key {
  uint8_t Code;
  bool Ext = false;
};
// Key lists write plain characters as {'x'}, which leaves Ext false; X keeps a scan code apart
// from the letter of equal value.
Key X(uint8_t scan) { return {scan, true}; }

class DialogTest : public TuiTest {
 protected:
  void SetUp() override {
    TuiTest::SetUp();
    NoAnimation();
  }

  void Queue(const std::vector<Key>& keys) {
    for (const Key& k : keys) {
      if (k.Ext)
        Mach.QueueExtKey(k.Code);
      else
        Mach.QueueKey(k.Code);
    }
  }
  static std::vector<Key> Text(const std::string& s) {
    std::vector<Key> keys;
    for (unsigned char c : s) keys.push_back({c});
    return keys;
  }

  // Runs InputLine at row 10 with the prompt "Value: ", the keys and a
  // final Enter; Field is what the field shows right before that Enter.
  struct Edited {
    std::string Value, Field;
    bool FieldInFieldColour = true;
  };
  // The old text goes in through Value and the result comes out there. An Esc among the keys ends
  // the edit before the final Enter, so Field has a meaning only when the edit ran that far.
  Edited Edit(const std::string& old, const std::vector<Key>& keys, uint8_t maxLen,
              uint8_t kind = EditPlain) {
    Edited e;
    const std::string prompt = "Value: ";
    const int width = int(prompt.size()) + 4 + maxLen;
    // The box is centred, with two cells between its left edge and the prompt. For maxLen 20 the
    // width is 7 + 4 + 20 = 31, the left edge 40 - 15 + 1 = 26 and the field starts at 26 + 2 + 7
    // = 35.
    const int fieldX = 80 / 2 - width / 2 + 1 + 2 + int(prompt.size());
    Queue(keys);
    Mach.QueueCall([&, fieldX, maxLen] {
      e.Field = Mach.RowText(11, fieldX, maxLen);
      for (int i = 0; i < maxLen; ++i)
        if (Mach.AttrAt(fieldX + i, 11) != DialogColors.FieldAttr) e.FieldInFieldColour = false;
    });
    Mach.QueueKeys("\r");
    e.Value = old;
    InputLine(10, prompt, e.Value, maxLen, kind);
    Mach.ClearScript();  // what an Esc left unread
    return e;
  }
};

TEST_F(DialogTest, InputLineGeometryFieldAndRestoredState) {
  auto before = Screen();
  Mach.TextAttr = 0x1E;
  SetCursorShape(CursorBlock);
  int cursorX = 0, cursorY = 0;
  uint16_t shape = 0;
  std::vector<Cell> during;
  Mach.QueueCall([&] {
    during = Screen();
    cursorX = Mach.WhereX();
    cursorY = Mach.WhereY();
    shape = Mach.CursorShape();
  });
  Mach.QueueKeys("hello\r");
  std::string value;
  InputLine(10, "Enter value:", value, 80, EditPlain);
  EXPECT_EQ(value, "hello");

  // 12 + 4 + 80 = 96 is more than the screen: a 78-wide box, a 62-cell field.
  auto cell = [&](int x, int y) { return during[size_t((y - 1) * 80 + x - 1)]; };
  EXPECT_EQ(CellChar(cell(2, 10)), 0xD5);
  EXPECT_EQ(CellChar(cell(79, 10)), 0xB8);
  EXPECT_EQ(CellChar(cell(2, 12)), 0xD4);
  EXPECT_EQ(CellAttr(cell(80, 11)), 0x08) << "shadow";
  EXPECT_EQ(cursorX, 16);
  EXPECT_EQ(cursorY, 11);
  EXPECT_EQ(CellAttr(cell(16, 11)), 0x71);
  EXPECT_EQ(CellAttr(cell(77, 11)), 0x71);
  EXPECT_EQ(CellAttr(cell(78, 11)), 0x0B);
  EXPECT_EQ(CellAttr(cell(15, 11)), 0x0B);
  EXPECT_EQ(shape, CursorUnderline);

  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(Mach.TextAttr, 0x1E);
  EXPECT_EQ(Mach.CursorShape(), CursorBlock);
}

// In insert mode a full field has no room for another character and refuses it with a beep. In
// overwrite mode the character replaces the one at the cursor, so the length stays 5 and nothing
// beeps.
TEST_F(DialogTest, InsertAndOverwriteAtAFullField) {
  Edited e = Edit("abcde", {X(Home), {'x'}}, 5);
  EXPECT_EQ(e.Value, "abcde");
  EXPECT_EQ(Mach.Beeps, 1);

  InsertMode = false;
  e = Edit("abcde", {X(Home), {'x'}}, 5);
  EXPECT_EQ(e.Value, "xbcde");
  EXPECT_EQ(e.Field, "xbcde");

  // Ins toggles the mode, and the mode outlives the edit.
  InsertMode = true;
  e = Edit("abcde", {X(Ins), X(Home), X(Right), {'Y'}}, 5);
  EXPECT_EQ(e.Value, "aYcde");
  EXPECT_FALSE(InsertMode);
  EXPECT_EQ(Mach.Beeps, 1);
}

// The old text passes through the editor like typed keys: f, g and h are refused with a beep each,
// then z as well, which makes 4.
TEST_F(DialogTest, OldValueLongerThanTheFieldIsTypedBackToItsWidth) {
  Edited e = Edit("abcdefgh", {{'z'}}, 5);
  EXPECT_EQ(e.Value, "abcde");
  EXPECT_EQ(Mach.Beeps, 4);
}

struct EditCase {
  const char* Name;
  std::string Old;
  std::vector<Key> Keys;
  std::string Value;
};

// Keys with nothing to do stay silent, hence no beep over the whole table. In the delete case Home
// and Del give "ello", Right steps past the e and Del takes an l, leaving "elo". Padding the
// expected field to 20 cells exposes remains of a longer text.
TEST_F(DialogTest, EditingKeysKeepValueAndFieldInStep) {
  const std::vector<EditCase> cases = {
      {"typed", "", Text("hello"), "hello"},
      {"backspace at end", "hello", {{8}, {8}}, "hel"},
      {"backspace inside", "hello", {X(Left), X(Left), {8}}, "helo"},
      {"backspace at start", "hello", {X(Home), {8}}, "hello"},
      {"delete", "hello", {X(Home), X(Del), X(Right), X(Del)}, "elo"},
      {"delete at end", "hello", {X(Del)}, "hello"},
      {"insert inside", "hello", {X(Home), X(Right), {'X'}, {'Y'}}, "hXYello"},
      {"end then append", "hello", {X(Home), X(End), {'!'}}, "hello!"},
      {"left at start", "ab", {X(Home), X(Left), {'<'}}, "<ab"},
      {"right at end", "ab", {X(Right), {'>'}}, "ab>"},
      {"ctrl-y", "hello", {{25}, {'n'}, {'e'}, {'w'}}, "new"},
      {"ctrl-y alone", "hello", {{25}}, ""},
      {"other control keys and extended keys", "ab", {{9}, {3}, {1}, X(0x3B), X(ScanUp)}, "ab"},
  };
  for (const EditCase& c : cases) {
    Edited e = Edit(c.Old, c.Keys, 20);
    EXPECT_EQ(e.Value, c.Value) << c.Name;
    EXPECT_EQ(e.Field, PadRight(c.Value, 20)) << c.Name;
    EXPECT_TRUE(e.FieldInFieldColour) << c.Name;
  }
  EXPECT_EQ(Mach.Beeps, 0);
}

// Characters a kind refuses are dropped without a beep. The old text is converted too, so "old"
// comes back as "OLD". The hidden field keeps the real value behind its dots: e inserted before t
// makes "secret", then Home and Del leave "ecret" and five dots.
TEST_F(DialogTest, EditingKinds) {
  Edited e = Edit("", Text("three lower words"), 30, EditWords);
  EXPECT_EQ(e.Value, "Three Lower Words");
  e = Edit("old", Text(" mixed Case 1"), 30, EditUpper);
  EXPECT_EQ(e.Value, "OLD MIXED CASE 1");
  e = Edit("", Text("12a,3-4b.5/x:+"), 30, EditNumeric);
  EXPECT_EQ(e.Value, "12,3-4.5/:+");
  EXPECT_EQ(Mach.Beeps, 0);
  e = Edit("", {{'s'}, {'e'}, {'c'}, {'r'}, {'t'}, X(Left), {'e'}, X(Home), X(Del)}, 30,
           EditHidden);
  EXPECT_EQ(e.Value, "ecret");
  EXPECT_EQ(e.Field, PadRight(".....", 30));
}

// EscMode decides the result: as the fixture leaves it, Esc empties the value; with 3 the caller's
// text returns, even after edits and even when it is longer than the field.
TEST_F(DialogTest, EscClearsOrLeavesTheValueAsItWas) {
  Edited e = Edit("old", {{27}}, 20);
  EXPECT_EQ(e.Value, "");
  EscMode = 3;
  e = Edit("old", {{27}}, 20);
  EXPECT_EQ(e.Value, "old");
  e = Edit("old", {{'x'}, {8}, {8}, {27}}, 20);
  EXPECT_EQ(e.Value, "old");
  // A value longer than the field comes back whole.
  e = Edit("a long old value", {{27}}, 5);
  EXPECT_EQ(e.Value, "a long old value");
}

TEST_F(DialogTest, RandomKeysInEveryKindStayInTheFieldAndLeaveTheScreenAsItWas) {
  std::mt19937 rng(99);
  auto before = Screen();
  for (int run = 0; run < 60; ++run) {
    const uint8_t kind = uint8_t(run % 5), maxLen = uint8_t(1 + rng() % 30);
    InsertMode = rng() % 2;
    std::vector<Key> keys;
    for (int i = 0; i < 200; ++i) {
      // Zero is left out because GetKey returns it ahead of a scan code. Enter and Esc are skipped
      // below, as they would end the edit before the field snapshot.
      uint8_t k = uint8_t(1 + rng() % 255);
      if (rng() % 4 == 0)
        keys.push_back(X(uint8_t(rng() % 256)));
      else if (k != 13 && k != 27)
        keys.push_back({k});
    }
    // The old text has up to 39 characters and the field 1 to 30, so a run can start with text
    // that does not fit.
    Edited e = Edit(std::string(rng() % 40, 'o'), keys, maxLen, kind);
    ASSERT_LE(e.Value.size(), maxLen);
    if (kind == EditHidden)
      EXPECT_EQ(e.Field, PadRight(std::string(e.Value.size(), '.'), maxLen));
    else
      EXPECT_EQ(e.Field, PadRight(e.Value, maxLen)) << "run " << run;
    ASSERT_EQ(Screen(), before) << "run " << run;
  }
}

// InputLine returns without reading input here: the three letters and the Enter are the 4 steps
// left in the script.
TEST_F(DialogTest, UnknownKindShowsThePromptAndEditsNothing) {
  auto before = Screen();
  Mach.QueueKeys("abc\r");
  std::string value = "kept";
  InputLine(10, "Value: ", value, 20, 9);
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(Mach.ScriptLeft(), 4u);
  EXPECT_EQ(Screen(), before);
}

TEST_F(DialogTest, InputLineWithHintLaysOutPromptAndHint) {
  auto before = Screen();
  std::vector<Cell> during;
  Mach.QueueCall([&] { during = Screen(); });
  Mach.QueueKeys("joe\r");
  std::string value;
  const std::string hint = "Enter part of a user id, or ? to pick one from the list";
  InputLineWithHint(8, "User id: ", hint, value, 20, EditPlain);
  EXPECT_EQ(value, "joe");
  // The hint is the widest line: the box is its length + 4 wide.
  const int width = int(hint.size()) + 4, left = 40 - width / 2 + 1;
  auto cell = [&](int x, int y) { return during[size_t((y - 1) * 80 + x - 1)]; };
  EXPECT_EQ(CellChar(cell(left, 8)), 0xD5);
  EXPECT_EQ(CellChar(cell(left + width - 1, 8)), 0xB8);
  EXPECT_EQ(CellChar(cell(left, 11)), 0xD4);
  std::string hintRow, promptRow;
  for (int x = left + 2; x < left + 2 + int(hint.size()); ++x)
    hintRow += char(CellChar(cell(x, 10)));
  for (int x = left + 2; x < left + 11; ++x) promptRow += char(CellChar(cell(x, 9)));
  EXPECT_EQ(hintRow, hint);
  EXPECT_EQ(promptRow, "User id: ");
  EXPECT_EQ(CellAttr(cell(left + 2, 9)), 0x0F);
  EXPECT_EQ(CellAttr(cell(left + 2, 10)), 0x0B);
  EXPECT_EQ(CellAttr(cell(left + 11, 9)), 0x71);
  EXPECT_EQ(CellAttr(cell(left + 11 + 20, 9)), 0x0B) << "a field of maxLen cells";
  EXPECT_EQ(Screen(), before);
}

// The exact value is not compared, since the field may be narrower than the typed text, but some
// of the text must fit. The row limits include the shadow: the box with a hint is one row taller.
TEST_F(DialogTest, PromptsAndHintsTooLongForTheScreenStayInTheBox) {
  const std::string longText(120, 'p');
  for (bool withHint : {false, true}) {
    auto before = Screen();
    std::vector<std::pair<int, int>> diff;
    Mach.QueueCall([&] { diff = Differences(before, Screen()); });
    Mach.QueueKeys("typed text\r");
    std::string value;
    if (withHint)
      InputLineWithHint(5, longText, longText, value, 40, EditPlain);
    else
      InputLine(5, longText, value, 40, EditPlain);
    EXPECT_FALSE(value.empty());
    ASSERT_FALSE(diff.empty());
    for (auto [x, y] : diff) {
      EXPECT_GE(y, 5);
      EXPECT_LE(y, withHint ? 9 : 8);
      EXPECT_GE(x, 2);
    }
    EXPECT_EQ(Screen(), before);
  }
}

TEST_F(DialogTest, AskYesNoAnswers) {
  auto before = Screen();
  // "Continue?: " has 11 characters: the answer shows at window column 13.
  std::string first, afterArrow;
  Mach.QueueCall([&] { first = Mach.RowText(11, 10 + 13, 3); });
  Mach.QueueExtKey(ScanDown);
  Mach.QueueCall([&] { afterArrow = Mach.RowText(11, 10 + 13, 3); });
  Mach.QueueKeys("\r");
  EXPECT_FALSE(AskYesNo(10, 10, "Continue?: ", true));
  EXPECT_EQ(first, "Yes");
  EXPECT_EQ(afterArrow, "No ");
  EXPECT_EQ(Screen(), before);

  struct Case {
    std::string Keys;
    bool Default, Result;
  };
  // Esc gives back the default whatever is shown: x flips Yes to No, yet the result is Yes. Other
  // keys without a meaning flip too, so a, b and c lead from Yes to No, Yes, No before Enter. y
  // and N answer at once, without Enter.
  const Case cases[] = {
      {"x\x1b", true, true}, {"\x1b", false, false}, {"y", false, true},
      {"N", true, false},    {"abc\r", true, false}, {"\r", false, false},
  };
  for (const Case& c : cases) {
    Mach.QueueKeys(c.Keys);
    EXPECT_EQ(AskYesNo(0, 0, "Question?: ", c.Default), c.Result) << c.Keys;
    EXPECT_TRUE(Mach.ScriptDone());
  }
}

// The right button flips the answer and the left one takes it, so right then left turns Yes into
// No. Both together beep and change nothing.
TEST_F(DialogTest, AskYesNoWithTheMouse) {
  Mach.MouseAttached = true;
  MouseInit();
  Mach.QueueMouseButtons(MouseRight);
  Mach.QueueMouseButtons(0);
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueueMouseButtons(0);
  EXPECT_FALSE(AskYesNo(10, 10, "Continue?: ", true));
  Mach.QueueMouseButtons(MouseLeft | MouseRight);
  Mach.QueueMouseButtons(0);
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueueMouseButtons(0);
  EXPECT_TRUE(AskYesNo(10, 10, "Continue?: ", true));
  EXPECT_EQ(Mach.Beeps, 1);
  EXPECT_EQ(Mach.MouseButtons(), 0);
}

// It opens on Yes, but Esc does not return that answer and the right button does not flip it,
// unlike in AskYesNo. Yes takes an Enter or a left click.
TEST_F(DialogTest, AQuestionThatDestroysTakesEscAndTheRightButtonForNo) {
  Mach.MouseAttached = true;
  MouseInit();
  std::string first;
  Mach.QueueCall([&] { first = Mach.RowText(11, 10 + 13, 3); });
  Mach.QueueKeys("\x1b");
  EXPECT_FALSE(AskYesNoDestroys(10, 10, "Continue?: "));
  EXPECT_EQ(first, "Yes");
  Mach.QueueMouseButtons(MouseRight);
  Mach.QueueMouseButtons(0);
  EXPECT_FALSE(AskYesNoDestroys(10, 10, "Continue?: "));
  Mach.QueueKeys("\r");
  EXPECT_TRUE(AskYesNoDestroys(10, 10, "Continue?: "));
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueueMouseButtons(0);
  EXPECT_TRUE(AskYesNoDestroys(10, 10, "Continue?: "));
  EXPECT_TRUE(Mach.ScriptDone());
}

TEST_F(DialogTest, MessageBoxWaitsForAKeyOrClickAndSwallowsIt) {
  auto before = Screen();
  std::string footer, text;
  Mach.QueueCall([&] {
    footer = Mach.RowText(14, 10 + 32 - 15 - 3, 15);
    text = Mach.RowText(12, 12, 28);
  });
  // The extended key must go as a whole, its zero and its scan code, or GetKey below would return
  // 0x3B instead of n.
  Mach.QueueExtKey(0x3B);
  Mach.QueueKeys("n");
  MessageBox(10, 10, "Error! I can't find the file");
  EXPECT_EQ(footer, " Press any key ");
  EXPECT_EQ(text, "Error! I can't find the file");
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(GetKey(), 'n');

  Mach.MouseAttached = true;
  MouseInit();
  Mach.QueueMouseButtons(MouseLeft);
  Mach.QueuePause(200);
  Mach.QueueMouseButtons(0);
  MessageBox(0, 0, "Something to say to the user");
  EXPECT_TRUE(Mach.ScriptDone());
  EXPECT_EQ(Screen(), before);
}

// The box may neither start left of column 30 nor run past column 80, so the 200 characters have
// to be fitted in between. Row 15 is the shadow's.
TEST_F(DialogTest, ShortAndOverlongMessagesStayInsideTheirBox) {
  for (const std::string& message : {std::string("Hi"), std::string(200, 'm')}) {
    auto before = Screen();
    std::vector<std::pair<int, int>> diff;
    Mach.QueueCall([&] { diff = Differences(before, Screen()); });
    Mach.QueueKeys(" ");
    MessageBox(30, 10, message);
    int right = 0;
    for (auto [x, y] : diff) {
      EXPECT_GE(x, 30);
      EXPECT_GE(y, 10);
      EXPECT_LE(y, 15);
      right = std::max(right, x);
    }
    EXPECT_LE(right, 80);
    EXPECT_EQ(Screen(), before);
  }
}

// The console line still waits for a key and takes the extended one whole, so n is what remains.
TEST_F(DialogTest, MessageBoxOutsideTheFullScreenIsAConsoleLine) {
  Mach.EndFullScreen();
  auto before = Screen();
  Mach.QueueExtKey(0x3B);
  Mach.QueueKeys("n");
  DialogColors = DialogColorsRed;
  MessageBox(10, 10, "Unable to save configuration file!");
  EXPECT_NE(Mach.Transcript.find("Unable to save configuration file!"), std::string::npos);
  ASSERT_FALSE(Mach.Segments.empty());
  EXPECT_EQ(Mach.Segments[0].Attr, 0x4F);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(GetKey(), 'n');
}

}  // namespace
