/*
 * Edits lines of text, asks yes/no questions and shows messages in boxes coloured by DialogColors.
 * An input box works out its width, opens its window and writes the prompt, leaving the cursor
 * where the field starts; EditLine or EditScrolled takes over there and changes the caller's
 * string directly. Both editors have StartEdit push the old value back as keystrokes and rebuild
 * the string from empty. The boxes put the cursor shape back when they close, while InsertMode and
 * EscMode carry over from one field to the next.
 */
#include "tui/dialogs.h"

#include <algorithm>

#include "platform/machine.h"
#include "tui/keyboard.h"
#include "tui/screen.h"
#include "tui/window.h"
#include "util/text.h"

const DialogColorSet DialogColorsBlack = {0x09, 0x0B, 0x0F, 0x71, 0x08, 4, 3, 1};
const DialogColorSet DialogColorsBlue = {0x19, 0x1B, 0x1F, 0x70, 0x08, 4, 3, 1};
const DialogColorSet DialogColorsRed = {0x4C, 0x4F, 0x4E, 0x70, 0x08, 4, 3, 1};
const DialogColorSet DialogColorsMagenta = {0x5D, 0x5F, 0x5E, 0x70, 0x08, 4, 3, 1};
const DialogColorSet DialogColorsGreen = {0x2A, 0x2F, 0x2E, 0x70, 0x08, 4, 3, 1};

// Read by the dialogs as they run, and none of them puts it back: a caller's choice of colours
// holds for later dialogs until it is assigned again or ResetDialogs runs.
DialogColorSet DialogColors = DialogColorsBlack;
bool InsertMode = true;
// With 3, Esc in an editor brings the old value back; with another value, as by default, Esc
// empties the string.
uint8_t EscMode = 2;

void ResetDialogs() {
  DialogColors = DialogColorsBlack;
  InsertMode = true;
  EscMode = 2;
}

namespace {

// Width and height are narrowed to a byte, so callers must limit them first.
void OpenDialog(Window& w, uint8_t x, uint8_t y, int width, int height) {
  const DialogColorSet& c = DialogColors;
  w.WindowOpen(x, y, uint8_t(width), uint8_t(height), c.FrameStyle, ' ', c.FrameAttr, c.TextAttr,
               c.OpenDelay, c.ShadowAttr);
}

// The widest dialog (frame and shadow included) that fits the screen from
// column x (0: centred).
int WidestBox(uint8_t x) {
  // On a screen of 80 columns this gives 78 for a centred box and 70 for one at column 10. The
  // upper bound of 255 is what OpenDialog can pass on as a byte.
  int widest = x == 0 ? ScreenCols - 2 : ScreenCols - x;
  return std::clamp(widest, 2, 255);
}

// A negative length, as on a very narrow screen, gives an empty string.
std::string Cut(const std::string& s, int length) {
  return int(s.size()) > length ? s.substr(0, size_t(std::max(length, 0))) : s;
}

}  // namespace

// ---- The line editor ----------------------------------------------------------

namespace {

// The start of an edit: the cursor shape of the insert mode, and the old
// value typed in again through the same rules as the keys (a NUL in it
// would turn the next character into an editing key).  Gives the shape the
// cursor had.
uint16_t StartEdit(const std::string& old) {
  uint16_t shape;
  GetCursorShape(shape);
  SetCursorShape(InsertMode ? CursorUnderline : CursorBlock);
  std::string retype;
  for (char c : old)
    if (c != 0) retype += c;
  KeyPushBackAppend(retype);
  return shape;
}

// The next key with the kind's rule applied (p is the cursor in s); false
// for a key that EditNumeric drops.
bool EditKey(uint8_t kind, const std::string& s, size_t p, uint8_t& k) {
  // EditWords raises a letter at the start or after a space, so "new york" becomes "New York".
  // EditNumeric lets through 0x2B to 0x3A, which is the digits and + , - . / : but no space. It
  // must also pass 0, or the caller would not fetch the scan code that follows and would take it
  // for a typed character.
  k = GetKey();
  if (kind == EditUpper)
    k = UpCaseChar(k);
  else if (kind == EditWords && (p == 0 || s[p - 1] == ' '))
    k = UpCaseChar(k);
  else if (kind == EditNumeric)
    return k == 0 || k == 8 || k == 25 || k == 27 || k == 13 || (k >= 0x2B && k <= 0x3A);
  return true;
}

}  // namespace

// Edits s in place, starting at the console's cursor position, which must be the field's first
// cell. Enter and Esc both end the edit and the caller is not told which it was. Each key updates
// just the cells it changes, so the cursor on screen must match p again before the next key.
void EditLine(std::string& s, uint8_t maxLen, uint8_t kind) {
  Machine& m = M();
  const size_t limit = maxLen == 0 ? 255 : maxLen;
  // Kept for Esc, because s is cleared and filled again from the pushed back keys.
  const std::string old = s;
  const uint16_t shape = StartEdit(old);
  s.clear();
  size_t p = 0;  // the cursor is before s[p]

  const int fieldX = m.WhereX(), fieldY = m.WhereY();
  auto cursorTo = [&](size_t pos) { m.GotoXY(fieldX + int(pos), fieldY); };
  auto shown = [&](const std::string& t) {
    return kind == EditHidden ? std::string(t.size(), '.') : t;
  };

  for (;;) {
    uint8_t k;
    if (!EditKey(kind, s, p, k)) continue;

    if (k == 0) {
      switch (GetKey()) {
        case ScanHome:
          p = 0;
          break;
        case ScanEnd:
          p = s.size();
          break;
        case ScanLeft:
          if (p > 0) --p;
          break;
        case ScanRight:
          if (p < s.size()) ++p;
          break;
        case ScanIns:
          InsertMode = !InsertMode;
          SetCursorShape(InsertMode ? CursorUnderline : CursorBlock);
          break;
        case ScanDel:
          if (p < s.size()) {
            s.erase(p, 1);
            // The tail moves one cell left, and the extra space wipes the cell its last character
            // leaves behind.
            m.ConsoleWrite(shown(s.substr(p)) + " ");
          }
          break;
        default:
          break;
      }
      cursorTo(p);
      continue;
    }
    if (k == 8) {
      if (p == 0) continue;
      // At the end of the text, stepping back, writing a space and stepping back again is enough.
      // Inside it the tail is drawn again: in "abc" with p at 2, "b" goes, "c " is written from
      // cell 1 and p becomes 1.
      if (p == s.size()) {
        s.pop_back();
        m.ConsoleWrite("\b \b");
      } else {
        s.erase(p - 1, 1);
        cursorTo(p - 1);
        m.ConsoleWrite(shown(s.substr(p - 1)) + " ");
      }
      --p;
      cursorTo(p);
      continue;
    }
    // Ctrl-Y empties the field; the blanks must be written while s still has its old length.
    if (k == 25) {
      if (!s.empty()) {
        cursorTo(0);
        m.ConsoleWrite(std::string(s.size(), ' '));
        s.clear();
        p = 0;
        cursorTo(0);
      }
      continue;
    }
    if (k == 27) {
      if (EscMode == 3)
        s = old;
      else
        s.clear();
      break;
    }
    if (k == 13) break;
    if (k < 32) continue;

    // A full field still takes characters in overwrite mode while the cursor is on an existing
    // one. With a limit of 5 and "abcde", a key at p = 2 replaces "c", but in insert mode or at p
    // = 5 it beeps.
    if (s.size() >= limit && (InsertMode || p >= limit)) {
      ErrorBeep();
      continue;
    }
    const std::string echo(1, kind == EditHidden ? '.' : char(k));
    if (p == s.size()) {
      s += char(k);
      m.ConsoleWrite(echo);
    } else if (InsertMode) {
      s.insert(p, 1, char(k));
      // The new character and the shifted tail are written together, which leaves the cursor
      // behind the tail, so it is moved back to just after the new character.
      m.ConsoleWrite(shown(s.substr(p)));
      cursorTo(p + 1);
    } else {
      s[p] = char(k);
      m.ConsoleWrite(echo);
    }
    ++p;
  }
  m.ConsoleWriteLn();
  SetCursorShape(shape);
}

namespace {

// A field narrower than the value it edits: the same keys and rules as
// EditLine, up to maxLen characters, while the field shows the part around
// the cursor.  The whole field is drawn again after every key.
void EditScrolled(std::string& s, uint8_t maxLen, int width, uint8_t kind) {
  // Unlike EditLine, the key handling here changes just s and p, and draw works out the screen
  // from them. The limit applies to the whole value and may exceed the field's width.
  Machine& m = M();
  const size_t limit = maxLen == 0 ? 255 : maxLen;
  const size_t shownWidth = size_t(std::max(width, 1));
  const std::string old = s;
  const uint16_t shape = StartEdit(old);
  s.clear();
  size_t p = 0;      // the cursor is before s[p]
  size_t first = 0;  // the first character the field shows

  const int fieldX = m.WhereX(), fieldY = m.WhereY();
  auto draw = [&] {
    // Shifts the view just far enough that first <= p < first + shownWidth. In a field 10 wide
    // with p at 10, first becomes 1: nine characters show and the last cell is left for the
    // cursor.
    if (p < first) first = p;
    if (p >= first + shownWidth) first = p - shownWidth + 1;
    std::string part = s.substr(std::min(first, s.size()), shownWidth);
    if (kind == EditHidden) part.assign(part.size(), '.');
    // Padding to the full width wipes what a longer text left in the field.
    part.resize(shownWidth, ' ');
    m.GotoXY(fieldX, fieldY);
    m.ConsoleWrite(part);
    m.GotoXY(fieldX + int(p - first), fieldY);
  };

  for (;;) {
    // The retyped old value is drawn once, when it is all in.
    if (KeyPushBack.empty()) draw();
    uint8_t k;
    if (!EditKey(kind, s, p, k)) continue;

    if (k == 0) {
      switch (GetKey()) {
        case ScanHome: p = 0; break;
        case ScanEnd: p = s.size(); break;
        case ScanLeft: if (p > 0) --p; break;
        case ScanRight: if (p < s.size()) ++p; break;
        case ScanIns:
          InsertMode = !InsertMode;
          SetCursorShape(InsertMode ? CursorUnderline : CursorBlock);
          break;
        case ScanDel: if (p < s.size()) s.erase(p, 1); break;
        default: break;
      }
    } else if (k == 8) {
      // p is lowered before the erase, so it names the character left of the cursor and is already
      // right afterwards.
      if (p > 0) s.erase(--p, 1);
    } else if (k == 25) {
      s.clear();
      p = 0;
    } else if (k == 27) {
      if (EscMode == 3)
        s = old;
      else
        s.clear();
      break;
    } else if (k == 13) {
      break;
    } else if (k >= 32) {
      if (s.size() >= limit && (InsertMode || p >= limit)) {
        ErrorBeep();
        continue;
      }
      if (p == s.size())
        s += char(k);
      else if (InsertMode)
        s.insert(p, 1, char(k));
      else
        s[p] = char(k);
      ++p;
    }
  }
  m.ConsoleWriteLn();
  SetCursorShape(shape);
}

}  // namespace

// ---- Input boxes --------------------------------------------------------------

namespace {

void InputBox(uint8_t y, const std::string& promptIn, const std::string* hintIn, std::string& value,
              uint8_t maxLenIn, uint8_t kind, bool scroll = false) {
  Machine& m = M();
  uint8_t savedAttr = m.TextAttr;
  uint16_t savedShape;
  GetCursorShape(savedShape);
  const int maxLen = maxLenIn == 0 ? 255 : maxLenIn;
  std::string prompt = promptIn;
  std::string hint = hintIn ? *hintIn : std::string();

  // The width is the prompt, the field and 4 more columns. A prompt of 10 with maxLen 20 gives 34.
  // On 80 columns a prompt of 30 with maxLen 60 would need 94, so the box is held to 78 and the
  // field to 78 - 30 - 4 = 44.
  int width = int(prompt.size()) + 4 + maxLen;
  if (hintIn) width = std::max(width, int(hint.size()) + 4);
  if (width + 2 > ScreenCols) width = ScreenCols - 2;
  int field = std::min(maxLen, width - int(prompt.size()) - 4);
  if (field < 1) {
    // No room left beside the prompt: the prompt gives up the right half.
    int room = width - 4;
    // A prompt of 90 in a box of 78 leaves room = 74: with maxLen 60 the field gets 37 and the
    // prompt is cut to 37. A field that needs less than half leaves the rest to the prompt.
    field = std::min(maxLen, std::max(1, room / 2));
    prompt.resize(size_t(std::max(room - field, 0)));
  }
  hint = Cut(hint, width - 4);

  HideCursor();
  Window w;
  const DialogColorSet& c = DialogColors;
  // Centres the box: a width of 34 on 80 columns starts at column 40 - 17 + 1 = 24.
  OpenDialog(w, uint8_t(ScreenCols / 2 - width / 2 + 1), y, width, hintIn ? 4 : 3);
  if (hintIn) {
    w.WindowSetColor(c.TextAttr);
    w.WindowWrite(2, 2, hint);
    w.WindowSetColor(c.HighAttr);
  } else {
    w.WindowSetColor(c.TextAttr);
  }
  // Written after the hint, because the editor takes the cursor position behind the prompt as the
  // start of its field.
  w.WindowWrite(2, 1, prompt);
  RestoreCursor();
  w.WindowSetColor(c.FieldAttr);
  // The editors echo through the console rather than the window, so the console's colour is set as
  // well; savedAttr brings the old one back at the end.
  SetTextColor(c.FieldAttr);
  w.WindowPaintAtCursor(field);
  // A kind above EditNumeric gets no editor, and the value stays as it was.
  if (kind <= EditNumeric) {
    // Scrolling is used when the field is narrower than maxLen. Without it the field's width is
    // the limit as well: a field of 44 takes 44 characters even if maxLen is 60.
    if (scroll && field < maxLen)
      EditScrolled(value, uint8_t(maxLen), field, kind);
    else
      EditLine(value, uint8_t(field), kind);
  }
  HideCursor();
  w.WindowClose(c.CloseDelay);
  SetCursorShape(savedShape);
  m.TextAttr = savedAttr;
}

}  // namespace

void InputLine(uint8_t y, const std::string& prompt, std::string& value, uint8_t maxLen,
               uint8_t kind) {
  InputBox(y, prompt, nullptr, value, maxLen, kind);
}

void InputLineWithHint(uint8_t y, const std::string& prompt, const std::string& hint,
                       std::string& value, uint8_t maxLen, uint8_t kind) {
  InputBox(y, prompt, &hint, value, maxLen, kind);
}

void InputLineWithHintScrolled(uint8_t y, const std::string& prompt, const std::string& hint,
                               std::string& value, uint8_t maxLen, uint8_t kind) {
  InputBox(y, prompt, &hint, value, maxLen, kind, true);
}

// ---- Questions and messages ---------------------------------------------------

namespace {

// destroys: Esc and the right button answer No instead of the default and
// a toggle.
bool Ask(uint8_t x, uint8_t y, const std::string& questionIn, bool defaultAnswer, bool destroys) {
  uint16_t savedShape;
  GetCursorShape(savedShape);
  HideCursor();
  const std::string question = Cut(questionIn, WidestBox(x) - 7);
  // The answer starts directly behind the question's last character, so a gap between them has to
  // be part of the question.
  const int at = int(question.size()) + 2;
  const DialogColorSet& c = DialogColors;
  Window w;
  OpenDialog(w, x, y, int(question.size()) + 7, 3);
  w.WindowSetColor(c.TextAttr);
  w.WindowWrite(2, 1, question);

  bool answer = defaultAnswer, escaped = false, done = false;
  // Equal to neither answer, so the first pass draws it.
  int shown = -1;
  while (!done) {
    if (shown != int(answer)) {
      w.WindowSetColor(c.FieldAttr);
      // "No " is padded to three characters to cover the "s" of "Yes".
      w.WindowWrite(at, 1, answer ? "Yes" : "No ");
      shown = int(answer);
    }
    if (KeyPending()) {
      uint8_t k = UpCaseChar(GetKey());
      // Enter takes the answer shown. Esc disregards toggles made so far, and its result is worked
      // out after the loop.
      if (k == 13 || k == 27) {
        escaped = k == 27;
        done = true;
      } else if (k == 'Y') {
        answer = true;
        done = true;
      } else if (k == 'N') {
        answer = false;
        done = true;
      } else if (k != 0) {
        answer = !answer;
      }
    }
    // Skipped once a key has decided, so that a button pressed in the same pass cannot change the
    // answer.
    if (!done && MousePresent) {
      int mx, my, buttons;
      MouseState(mx, my, buttons);
      if (buttons != 0) {
        // The buttons are polled directly here, so the activity hook, where the clock puts its
        // screen saver reset, is called by hand.
        CallHook(ActivityHook);
        if (buttons == MouseLeft) {
          done = true;
        } else if (destroys && buttons == MouseRight) {
          answer = false;
          done = true;
        } else if (buttons == MouseRight || buttons == MouseMiddle) {
          answer = !answer;
        }
        else
          ErrorBeep();
        // Makes one press count once; without the wait a held button would toggle the answer on
        // every pass.
        WaitMouseRelease();
      }
    }
  }
  w.WindowClose(c.CloseDelay);
  SetCursorShape(savedShape);
  if (escaped) return destroys ? false : defaultAnswer;
  return answer;
}

}  // namespace

bool AskYesNo(uint8_t x, uint8_t y, const std::string& question, bool defaultAnswer) {
  return Ask(x, y, question, defaultAnswer, false);
}

// Starts on Yes, so Enter or a left click confirms, while Esc and the right button give No.
bool AskYesNoDestroys(uint8_t x, uint8_t y, const std::string& question) {
  return Ask(x, y, question, true, true);
}

void MessageBox(uint8_t x, uint8_t y, const std::string& messageIn) {
  Machine& m = M();
  // Without screen output there is no window: the message goes uncut to the console, followed by a
  // wait for a key.
  if (!m.ScreenOutput()) {
    uint8_t saved = m.TextAttr;
    m.TextAttr = DialogColors.TextAttr;
    m.ConsoleWrite(messageIn);
    m.TextAttr = saved;
    m.ConsoleWriteLn();
    uint8_t k = m.ReadKey();
    // An extended key comes as two bytes; the second is read too, or the next reader would take it
    // for a key of its own.
    if (k == 0) m.ReadKey();
    return;
  }
  uint16_t savedShape;
  GetCursorShape(savedShape);
  HideCursor();
  // The footer needs a box at least 20 wide to stay inside the frame.
  const std::string message = Cut(messageIn, WidestBox(x) - 4);
  const DialogColorSet& c = DialogColors;
  Window w;
  OpenDialog(w, x, y, std::max(int(message.size()) + 4, 20), 5);
  w.WindowSetColor(c.TextAttr);
  w.WindowWrite(2, 2, message);
  w.WindowFooter(" Press any key ", c.HighAttr);
  WaitKeyOrClick();
  w.WindowClose(c.CloseDelay);
  // The shape is put back after the window has closed, so the cursor stays hidden while the box is
  // up.
  SetCursorShape(savedShape);
}
