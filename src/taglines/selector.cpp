/*
 * Runs the tagline list as a keyboard and mouse loop and appends the chosen line to the message.
 * The store holds the loaded file, the view holds the position in it, and CurrentText and
 * CurrentKind are copies for the entry under the cursor, so a move has to be followed by
 * UpdateCurrent before anything is picked. Key and Mouse act until Done leaves Running; AddIt then
 * sends CurrentText to AppendTagline, while LeftIt drops it. Picking a link loads another file
 * into the same store and the loop goes on.
 */
#include "taglines/selector.h"

#include <algorithm>
#include <string_view>

#include "config/config.h"
#include "launch/macros.h"
#include "platform/machine.h"
#include "run/mail_headers.h"
#include "run/runstate.h"
#include "taglines/list_view.h"
#include "taglines/message_append.h"
#include "taglines/tagline_loading.h"
#include "taglines/tagline_store.h"
#include "tui/interface.h"
#include "tui/pointer.h"
#include "util/files.h"
#include "util/random.h"
#include "util/text.h"

namespace {

// Function keys (after a 0).
enum : uint8_t {
  ScanF3 = 0x3D,
  ScanF4 = 0x3E,
  ScanF5 = 0x3F,
  ScanF8 = 0x42,
  ScanF9 = 0x43,
  ScanF10 = 0x44
};

enum : uint8_t { Running = 0, AddIt = 1, LeftIt = 2 };

const char TaglinePrefix[] = "... ";

// The upper-cased needle occurs in the text, compared upper-cased.
bool ContainsUpper(std::string_view text, const std::string& needle) {
  if (needle.size() > text.size()) return false;
  // Just the text is upper-cased here, so the needle must come in upper case already, as Search
  // prepares it with UpperStr.
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < needle.size() && UpCaseChar(uint8_t(text[i + j])) == uint8_t(needle[j])) ++j;
    if (j == needle.size()) return true;
  }
  return false;
}

// What a row shows of an entry: a link shows its description.
std::string_view Shown(const TaglineEntry& e) {
  if (e.TagKind != TagAltList) return e.Text;
  // "more.tag Other jokes" shows as "Other jokes"; with no blank, or only blanks behind the name,
  // the whole text is shown.
  size_t blank = e.Text.find(' ');
  if (blank == std::string_view::npos) return e.Text;
  std::string_view description = e.Text.substr(blank + 1);
  while (!description.empty() && description.back() == ' ') description.remove_suffix(1);
  return description.empty() ? e.Text : description;
}

struct Selector {
  TaglineStore Store;
  ListView View;
  Window Win;
  // A copy of the entry's text, not a view into the store, so Manual can replace it without
  // changing the list.
  std::string CurrentText;
  uint8_t CurrentKind = TagTagline;
  std::string SearchText, LastSearch;
  uint8_t Done = Running;
  bool Dirty = true;
  int64_t DrawnTop = -1;
  int DrawnRow = -1;

  const uint8_t* Slot = Colors.Slots;

  void Open() {
    // On an 80 by 25 screen the window is 76 by 21: the list takes rows 1 to 15, the divider row
    // 16 and the help rows 17 to 19.
    const int width = ScreenCols - 4, height = ScreenRows - 4;
    Win.WindowOpen(3, 3, uint8_t(width), uint8_t(height), 1, ' ', Slot[23], Slot[26], 3, Slot[24]);
    Win.WindowTitle(" Select tagline for message ", Slot[25]);
    Win.WindowDivider(height - 5, 1);
    View.Rows = height - 6;
    struct Help {
      const char *Key, *Text;
    };
    const Help help[2][3] = {
        {{"F3  -", "Load alternate tagline file"},
         {"F4  -", "Search for a tagline"},
         {"F5  -", "Search again"}},
        {{"F8  -", "Randomly go to tagline"},
         {"F9  -", "Randomly select tagline"},
         {"F10 -", "Enter manual tagline"}},
    };
    const int columns[2] = {2, width / 2 + 2};
    for (int c = 0; c < 2; ++c) {
      for (int r = 0; r < 3; ++r) {
        Win.WindowSetColor(Slot[31]);
        Win.WindowWrite(columns[c], height - 4 + r, help[c][r].Key);
        Win.WindowSetColor(Slot[30]);
        Win.WindowWrite(columns[c] + 6, height - 4 + r, help[c][r].Text);
      }
    }
  }

  // A new file in the store: the view on its first entry, the list drawn
  // anew (whatever it showed belonged to the entries released).
  void Load(const std::string& name) {
    LoadTaglineFile(Store, name);
    View.Reset(Store.TagCount);
    Dirty = true;
    UpdateCurrent();
  }

  void UpdateCurrent() {
    TaglineEntry e = Store.Entry(int32_t(View.Current()));
    CurrentText.assign(e.Text);
    // With no entry under the cursor the kind becomes a comment, which neither Pick nor Random
    // accepts as a tagline.
    CurrentKind = View.HasCurrent() ? e.TagKind : uint8_t(TagComment);
  }

  void Draw() {
    const int width = Win.Width;
    // A row is two columns narrower than the window, for the frame, and the text two less again,
    // for a blank on either side: width 76 gives 74 and 72.
    const size_t room = size_t(std::max(width - 4, 0)), row = size_t(std::max(width - 2, 0));
    for (int r = 1; r <= View.Rows; ++r) {
      const int64_t i = View.Top + r - 1;
      std::string text;
      uint8_t attr = Slot[26];
      if (i < View.Count) {
        TaglineEntry e = Store.Entry(int32_t(i));
        attr = Slot[e.TagKind == TagComment ? 28 : e.TagKind == TagAltList ? 29 : 26];
        if (r == View.CursorRow) attr = Slot[27];
        text = " ";
        text.append(Shown(e).substr(0, room));
      }
      // Padding to the full row wipes out what a longer entry left there, and blanks the rows
      // below the last entry.
      text.resize(row, ' ');
      Win.WindowSetColor(attr);
      Win.WindowWrite(1, r, text);
    }
    DrawnTop = View.Top;
    DrawnRow = View.CursorRow;
    Dirty = false;
  }

  bool CurrentMatches(const std::string& needle) const {
    return View.HasCurrent() && ContainsUpper(Store.Entry(int32_t(View.Current())).Text, needle);
  }

  // New text is searched for from the first entry on; the same text, or a repeat, goes on from the
  // entry after the cursor. A repeat with no text yet asks for it like a new search. When nothing
  // matches, the view returns to where it was.
  void Search(bool again) {
    const int64_t top = View.Top;
    const int row = View.CursorRow;
    if (SearchText.empty()) again = false;
    bool fromFirst = false;
    if (!again) {
      DialogColors = DialogColorsMagenta;
      InputLine(11, "Search for: ", SearchText, 80, EditPlain);
      if (SearchText.empty()) return;
      if (SearchText != LastSearch) {
        View.GoTo(0);
        fromFirst = true;
      }
    }
    const std::string needle = UpperStr(SearchText);
    // A new search looks at the first entry too.
    bool found = fromFirst && CurrentMatches(needle);
    while (!found && !View.AtLast()) {
      View.MoveDown(1);
      found = CurrentMatches(needle);
    }
    if (!found) {
      View.Top = top;
      View.CursorRow = row;
      ErrorBeep();
    }
    UpdateCurrent();
    // Kept after a failed search too, so entering the same text again goes on from the cursor and
    // not from the first entry.
    LastSearch = SearchText;
  }

  void Random(bool select) {
    const int32_t count = Store.TagCount;
    if (count <= 0) return;
    // Draws may repeat, so this limits the attempts instead of looking for a tagline forever in a
    // file that has only comments and links. The last draw may therefore rest on such a line, and
    // the kind is tested again before it is selected.
    for (int32_t attempt = 0; attempt < count; ++attempt) {
      View.GoTo(RandomBelow(uint32_t(count)));
      if (Store.Entry(int32_t(View.Current())).TagKind == TagTagline) break;
    }
    UpdateCurrent();
    if (select && CurrentKind == TagTagline) Done = AddIt;
  }

  void Manual() {
    // The text under the cursor is edited as a copy: an empty answer leaves
    // it as it was.
    std::string text = CurrentText;
    DialogColors = DialogColorsMagenta;
    InputLineWithHint(10, "Tagline: ", "You can rewrite the tagline line to read as you want it to",
                      text, 80, EditPlain);
    if (text.empty()) return;
    // The written text is taken whatever kind of entry the cursor is on, so a comment or link can
    // serve as the starting text as well.
    CurrentText = text;
    Done = AddIt;
  }

  void Alternate() {
    std::string name = Store.TagFileName;
    DialogColors = DialogColorsMagenta;
    InputLine(10, "Alternate tagline file: ", name, 80, EditPlain);
    // The answer is made absolute before it is compared, so another spelling of the loaded file's
    // path does not load it again and lose the cursor's place.
    if (FileExists(name) && M().MakeAbsolute(name) != Store.TagFileName) Load(name);
  }

  // A tagline ends the loop, a link loads its file and the loop goes on, and a comment does
  // nothing.
  void Pick() {
    if (!View.HasCurrent()) return;
    if (CurrentKind == TagTagline) {
      Done = AddIt;
    } else if (CurrentKind == TagAltList) {
      // The file name ends at the first blank: "more.tag Other jokes" gives "more.tag". Text
      // without a blank is taken whole.
      const std::string name = CurrentText.substr(0, CurrentText.find(' '));
      if (FileExists(name)) {
        Load(name);
      } else {
        DialogColors = DialogColorsRed;
        MessageBox(10, 10, "Tagline file doesn't exist!");
      }
    }
  }

  void Key() {
    uint8_t k = UpCaseChar(GetKey());
    // A zero announces a special key whose code comes with the next GetKey. The cursor moves break
    // out to the shared UpdateCurrent; the function keys return, as their methods update the
    // current entry themselves where needed.
    if (k == 0) {
      switch (GetKey()) {
        case ScanUp:
        case ScanLeft:
          View.MoveUp(1);
          break;
        case ScanDown:
        case ScanRight:
          View.MoveDown(1);
          break;
        case ScanPgUp:
          // One less than the rows shown, so a page keeps one entry in sight. With 15 rows, page
          // down from row 1 goes to row 15, and the next one scrolls by 14.
          View.MoveUp(View.Rows - 1);
          break;
        case ScanPgDn:
          View.MoveDown(View.Rows - 1);
          break;
        case ScanHome:
          // A move by the whole count reaches the first entry from anywhere, since the view stops
          // at the ends.
          View.MoveUp(Store.TagCount);
          break;
        case ScanEnd:
          View.MoveDown(Store.TagCount);
          break;
        case ScanF3:
          Alternate();
          return;
        case ScanF4:
          Search(false);
          return;
        case ScanF5:
          Search(true);
          return;
        case ScanF8:
          Random(false);
          return;
        case ScanF9:
          Random(true);
          return;
        case ScanF10:
          Manual();
          return;
        default:
          return;
      }
      UpdateCurrent();
    } else if (k == 13 || k == ' ') {
      Pick();
    } else if (k == 27) {
      Done = LeftIt;
    } else if (k >= 0x21) {
      // Any other printable character starts a new search, with that character already in the
      // input line.
      SearchText.assign(1, char(k));
      Search(false);
    }
  }

  // The bar follows the pointer over the list rows; a click there picks,
  // the right button leaves.
  void Mouse(MouseFollow& mouse) {
    MouseLook look = mouse.Look();
    const int row = look.RowIn(Win.X + 1, Win.Y + 1, Win.X + Win.Width - 2, Win.Y + View.Rows);
    // A left click sets the bar even when the pointer has not moved. PointAt refuses the blank
    // rows below the last entry, so a click there picks nothing.
    if ((look.Moved || look.Click == MouseLeft) && row && View.PointAt(row)) {
      UpdateCurrent();
      if (look.Click == MouseLeft) Pick();
    }
    if (look.Click == MouseRight) Done = LeftIt;
  }

  void Loop() {
    MouseFollow mouse;
    while (Done == Running) {
      // Redrawn only when the position or the list has changed. Waiting keys are then worked off
      // before the mouse is looked at.
      if (Dirty || View.Top != DrawnTop || View.CursorRow != DrawnRow) Draw();
      while (Done == Running && KeyPending()) Key();
      if (Done == Running && MousePresent) Mouse(mouse);
    }
    // The loop can end right after a move, as a random selection does, so the bar is drawn once
    // more on the final entry.
    Draw();
  }
};

void AppendTagline(const std::string& messageFile, const std::string& chosen) {
  // "Hello" becomes "... Hello" with its macros expanded; a text that already begins with "... "
  // goes out unchanged, macros included.
  const std::string tagline =
      chosen.compare(0, 4, TaglinePrefix) == 0 ? chosen : TaglinePrefix + ExpandMacros(chosen);
  // Declared before the append and so destroyed after it: the message file is closed, or an
  // unfinished append undone, before this object ends.
  BodyOnly body(messageFile);
  MessageAppend out;
  if (body.Ready() && out.Open(messageFile, true) && out.Write(out.LineEndText() + tagline)) {
    Run.TaglineOnMessage = true;
    return;
  }
  DialogColors = DialogColorsRed;
  MessageBox(10, 10, "Error adding tagline to your message!");
}

}  // namespace

void SelectTagline(const std::string& messageFile, bool interactive) {
  if (Run.TaglineOnMessage) {
    if (!interactive) return;
    DialogColors = DialogColorsRed;
    if (!AskYesNo(10, 10, "Warning! There is a tagline on the message, add again? ", false)) return;
  }
  Selector s;
  s.Open();
  s.Load(Config.TaglineFile());
  // An empty store skips the loop, so the window just closes and the message is not touched.
  if (s.Store.TagCount > 0) {
    s.Loop();
    if (s.Done == AddIt) AppendTagline(messageFile, s.CurrentText);
  }
  s.Win.WindowClose(1);
  s.Store.FreeTaglines();
}
