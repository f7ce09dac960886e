/*
 * Carries an armouring operation from the body check through the PGP run to the replaced message.
 * Each step runs only if the one before succeeded, and the message is touched only by
 * ReplaceMessage at the end.
 */
#include "launch/pgpoutput.h"

#include "run/message_files.h"
#include "run/runstate.h"
#include "tui/dialogs.h"
#include "tui/refuse.h"
#include "util/files.h"

bool TakeOutputAsMessage(const std::string& output, bool isNew, const std::string& missing) {
  // ReplaceMessage is not tried for an output that isn't new, so a stale file can't become the
  // message.
  if (isNew && ReplaceMessage(output)) return true;
  DialogColors = DialogColorsRed;
  if (isNew) {
    // The message stays as it was; a result that did not take its place
    // is not left beside it.
    WipeFile(output);
    MessageBox(5, 10, "Error! I can't replace the message with " + output);
  } else {
    MessageBox(5, 10, missing);
  }
  return false;
}

bool TakeAscOutput(const std::string& output, bool isNew) {
  if (!TakeOutputAsMessage(output, isNew, "Error! I can't find " + output)) return false;
  Run.MessageDecrypted = false;
  return true;
}

bool RunArmouringCall(PgpAction action, const PgpRequest& request) {
  BodyOnly body;
  if (!BodyReadyOrSay(body)) return false;
  PgpCall call;
  if (!BuildPgpCall(action, request, call)) return false;
  bool isNew = RunPgpCall(call);
  bool taken = TakeAscOutput(call.Output, isNew);
  // The forgetting waits until the output has been taken or wiped, so the terminate hook still
  // knows of it until then. The earlier returns have noted nothing.
  ForgetExpectedOutputs();
  return taken;
}
