/*
 * Replaces the store's contents with a named tagline file and tells the user how that went. The
 * store is freed before the open, so a failed open leaves it empty; otherwise ReadTaglines fills
 * it, and its result decides which message follows.
 */
#include "taglines/tagline_loading.h"

#include "config/config.h"
#include "platform/machine.h"
#include "tui/interface.h"
#include "util/text.h"
#include "util/textfile.h"

namespace {

void NoTaglineFile() {
  DialogColors = DialogColorsRed;
  MessageBox(10, 10, "You do not have a tagline file!");
}

}  // namespace

void LoadTaglineFile(TaglineStore& store, const std::string& name) {
  store.TagFileName = M().MakeAbsolute(name);
  store.FreeTaglines();
  TextReader in;
  if (!in.Open(store.TagFileName)) {
    NoTaglineFile();
    return;
  }
  const uint8_t* slot = Colors.Slots;
  Window progress;
  progress.WindowOpen(10, 10, 20, 4, 1, ' ', slot[23], slot[31], 3, slot[24]);
  progress.WindowWrite(2, 1, "Reading taglines");
  progress.WindowSetColor(slot[30]);
  progress.WindowWrite(2, 2, "Tag: ");
  TaglineRead read = ReadTaglines(
      in, store, [&](int32_t count) { progress.WindowWrite(7, 2, NumberText(count)); });
  // The entries read before memory ran low stay in the store, and the progress window is still
  // open behind this message.
  if (read == TaglineRead::MemoryLow) {
    DialogColors = DialogColorsRed;
    MessageBox(11, 11, "I can't read the whole tagline file into conventional memory!");
  }
  progress.WindowClose(1);
  // A file that cannot be read is taken as one that cannot be opened.
  if (read == TaglineRead::Unreadable) NoTaglineFile();
}
