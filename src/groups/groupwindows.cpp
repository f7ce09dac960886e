#include "groups/groupwindows.h"

#include <algorithm>

#include "groups/grouplist.h"
#include "launch/pgpcommand.h"
#include "run/runstate.h"
#include "tui/dialogs.h"
#include "tui/keyboard.h"
#include "tui/window.h"
#include "util/text.h"

namespace {

constexpr int ListX = 10, ListY = 3, NarrowestList = 39;
constexpr uint8_t FrameAttr = 0x3B, HeadingAttr = 0x3F, LineAttr = 0x3E;

// A list window and the page of its lines that it shows.
struct PagedList {
  Window Win;
  std::vector<std::string> Lines;
  int PerPage = 1;
  int Top = 0;  // index of the first line shown

  int Pages() const { return (int(Lines.size()) + PerPage - 1) / PerPage; }
  bool Paged() const { return int(Lines.size()) > PerPage; }
  bool OnLastPage() const { return Top + PerPage >= int(Lines.size()); }

  // roomBelow: rows the caller needs under the window (with its shadow).
  void Open(const std::string& heading, std::vector<std::string> lines, int roomBelow) {
    Lines = std::move(lines);
    if (Lines.empty()) Lines.push_back("(none)");
    size_t longest = heading.size();
    for (const std::string& l : Lines) longest = std::max(longest, l.size());
    // The longest footer, " 1-9 of 10, any key for more ", within the border.
    const std::string count = NumberText(int(Lines.size()));
    longest = std::max(longest, 3 * count.size() + 25);
    const int width =
        std::clamp(int(longest) + 4, NarrowestList, std::max(NarrowestList, ScreenCols - ListX));
    // Window rows, its shadow and the room asked for must fit the screen.
    PerPage = std::max(1, std::min(int(Lines.size()), ScreenRows - ListY - 4 - roomBelow));
    Win.WindowOpen(ListX, ListY, uint8_t(width), uint8_t(PerPage + 4), 4, ' ', FrameAttr,
                   HeadingAttr, 3, 0x08);
    Win.WindowWrite(2, 1, Fit(heading));
    Top = 0;
  }

  // A blank column on either side of the text.
  std::string Fit(const std::string& text) const {
    const size_t room = size_t(std::max(Win.Width - 4, 0));
    return text.size() > room ? text.substr(0, room) : text;
  }

  // The page from Top, with the footer that tells where it stands.
  void Draw(const std::string& lastFooter) {
    Win.WindowSetColor(LineAttr);
    const std::string blank(size_t(std::max(Win.Width - 3, 0)), ' ');
    for (int i = 0; i < PerPage; ++i) {
      Win.WindowWrite(2, 3 + i, blank);
      size_t at = size_t(Top + i);
      if (at < Lines.size()) Win.WindowWrite(2, 3 + i, Fit(Lines[at]));
    }
    std::string footer = lastFooter;
    if (Paged()) {
      const int last = std::min(Top + PerPage, int(Lines.size()));
      footer = " " + NumberText(Top + 1) + "-" + NumberText(last) + " of " +
               NumberText(int(Lines.size())) +
               (OnLastPage() ? lastFooter.empty() ? std::string(" ") : "," + lastFooter
                             : std::string(", any key for more "));
    }
    // The bottom border is drawn again first: a shorter footer leaves none
    // of a longer one behind.
    const FrameStyle& f = StyleChars(Win.Style);
    Win.WindowSetColor(Win.FrameAttr);
    Win.WindowWrite(1, Win.Height - 1, std::string(size_t(Win.Width - 2), char(f.Horizontal)));
    if (!footer.empty()) Win.WindowFooter(footer, LineAttr);
    Win.WindowSetColor(LineAttr);
  }
};

enum class PageKey { Next, Back, Stop };

PageKey WaitPageKey() {
  Machine& m = M();
  do {
    m.Delay(100);
  } while (!KeyOrMousePending());
  if (KeyPending()) {
    uint8_t k = GetKey();
    if (k == 27) return PageKey::Stop;
    if (k == 0) {
      uint8_t scan = GetKey();
      if (scan == ScanUp || scan == ScanPgUp) return PageKey::Back;
    }
    return PageKey::Next;
  }
  int x, y, buttons;
  MouseState(x, y, buttons);
  WaitMouseRelease();
  return buttons == MouseRight ? PageKey::Stop : PageKey::Next;
}

// Pages through the list.  closing: a key on the last page ends it (the
// list windows); otherwise the last page reached ends it (the recipients,
// whose question follows).
void PageThrough(PagedList& list, const std::string& lastFooter, bool closing) {
  for (;;) {
    list.Draw(lastFooter);
    if (!closing && list.OnLastPage()) return;
    PageKey k = WaitPageKey();
    if (k == PageKey::Stop) return;
    if (k == PageKey::Back) {
      list.Top = std::max(0, list.Top - list.PerPage);
      continue;
    }
    if (list.OnLastPage()) return;
    list.Top += list.PerPage;
  }
}

void ShowList(const std::string& heading, std::vector<std::string> lines) {
  PagedList list;
  list.Open(heading, std::move(lines), 0);
  PageThrough(list, " Press any key ", true);
  list.Win.WindowClose(1);
}

}  // namespace

std::vector<std::string> CurrentMembers() {
  std::vector<std::string> out;
  if (GroupStore.CurrentGroup)
    for (const GroupMember* m = GroupStore.CurrentGroup->Members; m; m = m->Next)
      out.push_back(m->UserId);
  return out;
}

void ShowGroupList() {
  std::vector<std::string> names;
  for (const Group* g = GroupStore.First; g; g = g->Next) names.push_back(g->Name);
  ShowList("List of groups:", std::move(names));
}

void ShowMemberList() {
  if (!GroupStore.CurrentGroup) return;
  ShowList("List of users in \"" + GroupStore.CurrentGroup->Name + "\"", CurrentMembers());
}

bool ConfirmRecipients(const std::string& question) {
  const std::vector<std::string> members = CurrentMembers();
  Run.RecipientArgs = RecipientArgsText(members);
  // The question's box and its shadow, below the window's shadow.
  constexpr int QuestionRoom = 4;
  PagedList list;
  list.Open("List of message recipients:", members, QuestionRoom);
  PageThrough(list, "", false);
  const int row = ListY + list.Win.Height + 1;
  bool go = AskYesNo(10, uint8_t(row), question, true);
  list.Win.WindowClose(1);
  return go;
}
