/*
 * Adds the user's signature to the message, letting the user choose first when the signature file
 * is a menu. AppendSignature checks the file and the flag, then calls PickSignatureFile, which
 * shows the list if the file has tag lines and reports whether it dealt with the request. Only a
 * file without such lines is appended directly. Both ways end in AppendChosen, which sets
 * Run.SignatureOnMessage after a successful append and shows an error otherwise.
 */
#include "taglines/signatures.h"

#include <algorithm>
#include <string>
#include <vector>

#include "config/config.h"
#include "run/runstate.h"
#include "taglines/list_view.h"
#include "taglines/signature_file.h"
#include "tui/interface.h"
#include "tui/pointer.h"
#include "util/files.h"

namespace {

void Fail(const std::string& text) {
  DialogColors = DialogColorsRed;
  MessageBox(10, 10, text);
}

const char AddError[] = "Error adding signature to your message!";

void AppendChosen(const std::string& file) {
  if (AppendSignatureFile(file, Run.MessageFile))
    Run.SignatureOnMessage = true;
  else
    Fail(AddError);
}

// The selection window: the list on window rows 3 to V + 2.
struct SignatureList {
  Window Win;
  ListView View;
  // Borrowed from PickSignatureFile, which must set it before the first Draw.
  const std::vector<SignatureEntry>* Entries = nullptr;
  int64_t DrawnTop = -1;
  int DrawnRow = -1;

  void Draw() {
    const int width = Win.Width;
    for (int r = 1; r <= View.Rows; ++r) {
      int64_t i = View.Top + r - 1;
      uint8_t attr = 0x1E;
      std::string shown;
      // The window is sized by the count of tag lines, so rows stay blank when low memory cut the
      // list short.
      if (i < int64_t(Entries->size())) {
        const SignatureEntry& e = (*Entries)[size_t(i)];
        attr = e.EntryKind == EntryAlternative ? 0x1B : 0x1E;
        if (r == View.CursorRow) attr = 0x70;
        shown = " " + e.Title.substr(0, size_t(std::max(width - 4, 0)));
      }
      shown.resize(size_t(std::max(width - 2, 0)), ' ');
      Win.WindowSetColor(attr);
      // Window rows 1 and 2 hold the prompt and the divider, so list row 1 is written on row 3.
      Win.WindowWrite(1, r + 2, shown);
    }
    DrawnTop = View.Top;
    DrawnRow = View.CursorRow;
  }
};

}  // namespace

// True means the request is dealt with, also when the user backed out or an error was shown; the
// caller must then append nothing more.
bool PickSignatureFile() {
  const std::string file = Config.SignatureFile();
  const int64_t count = CountSignatureTags(file);
  if (count == 0) return false;
  // On 25 screen rows at most 16 entries are shown. The window is 4 rows higher, for the frame,
  // the prompt and the divider.
  const int visible = int(std::max<int64_t>(1, std::min<int64_t>(count, ScreenRows - 9)));

  SignatureList list;
  list.Win.WindowOpen(3, 3, uint8_t(ScreenCols - 5), uint8_t(visible + 4), 1, ' ', 0x1B, 0x1F, 3,
                      1);
  list.Win.WindowDivider(2, 1);
  list.Win.WindowWrite(2, 1, "Please select signature file");

  bool whole = true;
  const std::vector<SignatureEntry> entries = ReadSignatureMenu(file, whole);
  // Tag lines were counted, yet the list can still be empty when memory was already low at the
  // first entry.
  if (entries.empty()) {
    Fail("There are no signatures!");
    list.Win.WindowClose(1);
    return true;
  }
  if (!whole) Fail("I can't read the whole signature file into memory!");
  list.Entries = &entries;
  list.View.Rows = visible;
  list.View.Reset(int64_t(entries.size()));

  MouseFollow mouse;
  bool chosen = false, done = false;
  // Comment lines can hold the bar but not be chosen. The index is valid because the list is not
  // empty and the view's moves stop at its ends.
  auto choose = [&] {
    if (entries[size_t(list.View.Current())].EntryKind == EntryAlternative) chosen = done = true;
  };
  while (!done) {
    if (list.View.Top != list.DrawnTop || list.View.CursorRow != list.DrawnRow) list.Draw();
    if (KeyPending()) {
      uint8_t k = GetKey();
      // With a single visible row the page is 0, and the page keys do nothing.
      const int64_t page = visible - 1, all = int64_t(entries.size());
      if (k == 0) {
        switch (GetKey()) {
          case ScanUp:
          case ScanLeft:
            list.View.MoveUp(1);
            break;
          case ScanDown:
          case ScanRight:
            list.View.MoveDown(1);
            break;
          case ScanPgUp:
            list.View.MoveUp(page);
            break;
          case ScanPgDn:
            list.View.MoveDown(page);
            break;
          case ScanHome:
            list.View.MoveUp(all);
            break;
          case ScanEnd:
            list.View.MoveDown(all);
            break;
          default:
            break;
        }
      } else if (k == 13 || k == ' ') {
        choose();
      } else if (k == 27) {
        done = true;
      }
      // Back to the top for the next key; the mouse is looked at once no key is waiting.
      continue;
    }
    if (!MousePresent) continue;
    // The bar follows the pointer over the list rows; a click there
    // chooses, the right button leaves.
    MouseLook look = mouse.Look();
    const Window& w = list.Win;
    const int row = look.RowIn(w.X + 1, w.Y + 3, w.X + w.Width - 2, w.Y + 2 + visible);
    if ((look.Moved || look.Click == MouseLeft) && row && list.View.PointAt(row)) {
      if (look.Click == MouseLeft) choose();
    }
    if (look.Click == MouseRight) done = true;
  }
  list.Draw();
  // Escape and the right button leave chosen false, so nothing is appended. An alternative without
  // a file name fails in AppendSignatureFile and shows the error.
  if (chosen) AppendChosen(entries[size_t(list.View.Current())].FileName);
  list.Win.WindowClose(1);
  return true;
}

void AppendSignature(bool interactive) {
  const std::string file = Config.SignatureFile();
  if (!FileExists(file)) {
    Fail("Can not find \"" + file + "\"");
    return;
  }
  if (Run.SignatureOnMessage) {
    // An unasked call leaves a message that is already signed alone, without a question.
    if (!interactive) return;
    DialogColors = DialogColorsRed;
    if (!AskYesNo(10, 10, "Warning! There is a signature on the message, add again? ", false))
      return;
  }
  if (PickSignatureFile()) return;
  AppendChosen(file);
}
