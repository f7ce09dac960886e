/*
 * Shows red boxes for refused values and mail headers that could not be set aside, and turns each
 * check into a yes-or-no answer.
 */
#include "tui/refuse.h"

#include "platform/machine.h"
#include "run/runstate.h"
#include "tui/dialogs.h"

void ShowCanNotUse(const std::string& value) {
  std::string text = "Can not use: " + value;
  // The box stands at column 10 and has a frame and a margin each side.
  size_t room = M().ScreenCols() > 16 ? size_t(M().ScreenCols() - 16) : 1;
  // The cut counts the 13 characters of the prefix: 80 columns leave 64, so 51 for the value.
  if (text.size() > room) text.resize(room);
  DialogColors = DialogColorsRed;
  MessageBox(10, 10, text);
}

bool FitsOrRefuse(const std::string& value, size_t limit) {
  if (value.size() <= limit) return true;
  ShowCanNotUse(value);
  return false;
}

bool BodyReadyOrSay(const BodyOnly& body) {
  if (body.Ready()) return true;
  DialogColors = DialogColorsRed;
  MessageBox(5, 10, "Unable to set the mail headers of " + Run.MessageFile + " aside!");
  return false;
}
