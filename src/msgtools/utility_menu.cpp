#include "msgtools/utility_menu.h"

#include <algorithm>

#include "config/config.h"
#include "keys/spelling.h"
#include "launch/pgpoutput.h"
#include "launch/pgpcommand.h"
#include "msgtools/info_screens.h"
#include "run/message_files.h"
#include "run/runstate.h"
#include "taglines/message_state.h"
#include "taglines/selector.h"
#include "taglines/signatures.h"
#include "tui/interface.h"
#include "tui/menutable.h"
#include "tui/refuse.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/textfile.h"

namespace {

const MenuItemDef Items[] = {
    {"Destroy message", 'D', ItemNormal},
    {"Change message name", 'C', ItemNormal},
    {"Armour a file into msg", 'A', ItemNormal},
    {"Armour message", 'A', ItemNormal},
    {"Extra information", 'E', ItemNormal},
    {"Sign message with .SIG", 'S', ItemNormal},
    {"Tagline (add to message)", 'T', ItemNormal},
    {"Info on Orvenix", 'I', ItemNormal},
    {"Quit utility menu", 'Q', ItemExit},
};

// The utility menus' colours: slots 16 to 22.
constexpr int FirstColorSlot = 16;

void Fail(uint8_t x, uint8_t y, const std::string& text) {
  DialogColors = DialogColorsRed;
  MessageBox(x, y, text);
}

bool SameFile(const std::string& a, const std::string& b) {
  FileStamp sa = M().FileIdentity(a), sb = M().FileIdentity(b);
  return sa.Kind != PathKind::None && sb.Kind != PathKind::None && sa.Device == sb.Device &&
         sa.Inode == sb.Inode;
}

// A name the message can be worked on under: nothing there yet, or a
// regular file (never a link, which every later write would refuse).
bool Usable(const std::string& name) {
  PathKind kind = M().KindOf(name);
  return kind == PathKind::None || kind == PathKind::Regular;
}

// The run works on working from now on and hands it back as given.
void SwitchTo(const std::string& given, const std::string& working) {
  Run.GivenMessageFile = given;
  Run.MessageFile = working;
  SplitPath(working, Run.MessageDir, Run.MessageName, Run.MessageExt);
  ScanMessageState();
}

}  // namespace

void UtilityMenu() {
  Menu menu;
  MenuFromTable(menu, 4, 13, 28, uint8_t(std::min(11, ScreenRows - 15)), " Utility Menu ",
                Colors.Slots + FirstColorSlot, Items);
  // Starts empty each time the menu opens, kept while it is open.
  std::string armourFile;
  for (;;) {
    menu.MenuRun();
    if (menu.Cancelled) break;
    switch (menu.Selected) {
      case 1: DestroyMessage(); break;
      case 2: ChangeMessageName(); break;
      case 3: ArmourFileIntoMessage(armourFile); break;
      case 4: ArmourMessage(); break;
      case 5: ShowDebugInfo(); break;
      case 6: AppendSignature(true); break;
      case 7: SelectTagline(Run.MessageFile, true); break;
      case 8: ShowAbout(); break;
      default: break;
    }
  }
  menu.MenuClose();
}

void DestroyMessage() {
  DialogColors = DialogColorsRed;
  if (!AskYesNoDestroys(10, 10, "Do you wish to wipe your message? ")) return;
  if (!WipeMessageForGood()) Fail(10, 10, "Unable to wipe: " + Run.MessageFile);
}

void ChangeMessageName() {
  Machine& m = M();
  DialogColors = DialogColorsMagenta;
  // The field scrolls: a name is never cut.
  std::string name = Run.MessageFile;
  InputLineWithHintScrolled(10, "New Filename: ", "Enter new filename", name, uint8_t(RunPathMax),
                            EditPlain);
  if (name.empty()) return;
  const std::string given = m.MakeAbsolute(name);
  if (!FitsOrRefuse(given, RunPathMax)) return;
  if (given == Run.MessageFile || given == Run.GivenMessageFile) return;
  const std::string working = WorkingMessageName(given);
  if (!FitsOrRefuse(working, RunPathMax)) return;
  // Another name of the message itself.
  if (working == Run.MessageFile || SameFile(working, Run.MessageFile) ||
      SameFile(given, Run.MessageFile))
    return;
  // Both there: the end of the run would wipe the one under the given name.
  const bool renamed = working != given;
  if (!Usable(given) || !Usable(working) ||
      (renamed && m.KindOf(given) != PathKind::None && m.KindOf(working) != PathKind::None)) {
    ShowCanNotUse(given);
    return;
  }

  const bool append = AskYesNo(10, 10, "Append old message to new file? ", false);
  // The working-name rule, as at start-up: the file there is worked on
  // under the .TMP name.
  bool moved = false;
  if (renamed && m.KindOf(given) == PathKind::Regular) {
    if (!RenameFile(given, working)) {
      Fail(5, 8, "Unable to create: " + working);
      return;
    }
    moved = true;
  }
  auto undo = [&] {
    if (moved) RenameFile(working, given);
  };
  if (append && !AppendTextLines(Run.MessageFile, working)) {
    undo();
    Fail(10, 10, "Unable to copy file, file name not changed!");
    return;
  }
  if (m.KindOf(working) == PathKind::None) {
    int h;
    if (m.FileOpen(working, OpenMode::CreateNew, h) != DosOk) {
      undo();
      Fail(5, 8, "Unable to create: " + working);
      return;
    }
    m.FileClose(h);
  }
  SwitchTo(given, working);
}

void ArmourFileIntoMessage(std::string& fileName) {
  DialogColors = DialogColorsMagenta;
  InputLineWithHintScrolled(10, "File Name: ", "Type in filename to Armour-import into message",
                            fileName, uint8_t(RunPathMax), EditPlain);
  if (fileName.empty()) return;
  const std::string file = M().MakeAbsolute(fileName);
  if (!FitsOrRefuse(file, RunPathMax)) return;
  std::string dir, name, ext;
  SplitPath(file, dir, name, ext);
  if (ExtIs(ext, ".ASC")) {
    Fail(10, 10, "File can not have the extension .ASC");
    return;
  }
  if (!FileExists(file)) {
    Fail(10, 10, "The file " + file + " does not exist!");
    return;
  }
  BodyOnly body;
  if (!BodyReadyOrSay(body)) return;
  PgpRequest request;
  request.File = file;
  PgpCall call;
  if (!BuildPgpCall(PgpAction::ArmourFile, request, call)) return;
  if (RunPgpCall(call)) {
    // The armour starts a line of its own, in the message's line ends.
    bool appended = AppendTextLines(call.Output, Run.MessageFile);
    WipeFile(call.Output);
    if (!appended) Fail(5, 10, "Error! I can't add " + call.Output + " to the message!");
  } else {
    Fail(5, 10, "Error! The file was not armoured!");
  }
  ForgetExpectedOutputs();
}

void ArmourMessage() {
  BodyOnly body;
  if (!BodyReadyOrSay(body)) return;
  SpellingStep();
  PgpCall call;
  if (!BuildPgpCall(PgpAction::ArmourMessage, PgpRequest(), call)) return;
  bool isNew = RunPgpCall(call);
  TakeOutputAsMessage(call.Output, isNew, "Error! The file was not armoured!");
  ForgetExpectedOutputs();
}
