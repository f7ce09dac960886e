/*
 * Turns an action and its request into a PGP call, runs it and decides whether the file it left
 * may be used. BuildPgpCall first refuses unusable keys, then lets Line gather the shown text and
 * the real arguments in step, and names the expected output. RunPgpCall notes that output before
 * the start, runs the program, clears away its temporary files and accepts the output only if it
 * is new and the run ended well. Both read paths and the secret key from Run, so those must be
 * settled before the build.
 */
#include "launch/pgpcommand.h"

#include "config/config.h"
#include "run/message_files.h"
#include "tui/refuse.h"
#include "run/runstate.h"
#include "launch/runner.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

// A file as PGP gets it: absolute, since PGP runs in its own directory.
std::string FileArgument(const std::string& file) {
  return file.empty() ? file : M().MakeAbsolute(file);
}

// Accumulates the shown text and the arguments side by side.
struct Line {
  // Each piece added here brings its own leading blank, so the program name can be put directly in
  // front. This text is for display only; Args is what the program receives.
  std::string Shown;
  std::vector<std::string> Args;

  void Option(const std::string& option) {
    Shown += " " + option;
    Args.push_back(option);
  }
  void File(const std::string& file) {
    Shown += " " + file;
    Args.push_back(FileArgument(file));
  }
  // Key texts are code page 437 here and UTF-8 for PGP; a key the user
  // chose goes by its id.
  void Key(const std::string& key, const std::string& id = std::string()) {
    // Quotes belong to the shown text alone. In Args a key is one element already, so quotes there
    // would become part of the name.
    Shown += " " + QuoteUserId(key);
    Args.push_back(id.empty() ? Cp437ToUtf8(key) : id);
  }
  void Recipients(const std::vector<std::string>& keys, const std::vector<std::string>& ids) {
    Shown += " " + RecipientArgsText(keys);
    // ids runs parallel to keys but may be shorter or hold empty entries; such a recipient goes by
    // its text.
    for (size_t i = 0; i < keys.size(); ++i)
      Args.push_back(i < ids.size() && !ids[i].empty() ? ids[i] : Cp437ToUtf8(keys[i]));
  }
  void Secret() {
    // With no secret user id there is no "-u", and the choice of key is left to PGP.
    if (Run.SecretUserId.empty()) return;
    Option("-u");
    Key(Run.SecretUserId, ChosenKeyId(Run.SecretUserId, Run.SecretKey));
  }
  void Rings() {
    Shown += RingOptions();
    for (std::string& a : RingOptionArgs()) Args.push_back(a);
  }
};

bool KeyUsable(const std::string& key) {
  // An empty key passes, which is what lets ViewKeys and ExtractKeys ask for the whole ring.
  // RecipientUsable adds the stricter test.
  if (!key.empty() && (key[0] == '-' || key[0] == '+')) {
    ShowCanNotUse(key);
    return false;
  }
  return true;
}

// A recipient must name someone: an empty user id would mean every key.
bool RecipientUsable(const std::string& key) {
  if (key.empty()) {
    ShowCanNotUse("\"\"");
    return false;
  }
  return KeyUsable(key);
}

// Encrypt and EncryptMany count too, because their command lines also carry "-u" through
// Line::Secret.
bool UsesSecretKey(PgpAction action) {
  switch (action) {
    case PgpAction::Encrypt:
    case PgpAction::Sign:
    case PgpAction::SignEncrypt:
    case PgpAction::EncryptMany:
    case PgpAction::SignEncryptMany:
    case PgpAction::SignKey:
      return true;
    default:
      return false;
  }
}

// The armoured result of a file: its extension replaced by ".ASC".
std::string AscName(const std::string& file) {
  std::string dir, name, ext;
  SplitPath(FileArgument(file), dir, name, ext);
  return dir + name + ".ASC";
}

}  // namespace

std::string QuoteUserId(const std::string& text) {
  // Jo Doe becomes "Jo Doe" and an empty text becomes "", so it stays visible. A text that already
  // holds a double quote is left alone, since another pair around it would be ambiguous.
  if ((text.empty() || text.find(' ') != std::string::npos) &&
      text.find('"') == std::string::npos)
    return "\"" + text + "\"";
  return text;
}

namespace {

void RingsDiffer(bool& pub, bool& sec) {
  // RingOptions and RingOptionArgs both decide by this one test, so the shown line and the
  // arguments name the same rings.
  pub = Run.PubRingPath != Config.PublicRing();
  sec = Run.SecRingPath != Config.SecretRing();
  if (Config.AlternateKeyrings()) pub = sec = true;
}

}  // namespace

std::string RingOptions() {
  bool pub, sec;
  RingsDiffer(pub, sec);
  std::string out;
  if (pub) out += " +PubRing=" + Run.PubRingPath;
  if (sec) out += " +SecRing=" + Run.SecRingPath;
  return out;
}

std::vector<std::string> RingOptionArgs() {
  bool pub, sec;
  RingsDiffer(pub, sec);
  std::vector<std::string> out;
  if (pub) out.push_back("+PubRing=" + FileArgument(Run.PubRingPath));
  if (sec) out.push_back("+SecRing=" + FileArgument(Run.SecRingPath));
  return out;
}

std::string RecipientArgsText(const std::vector<std::string>& recipients) {
  std::string out;
  for (size_t i = 0; i < recipients.size(); ++i) {
    if (i > 0) out += " ";
    out += QuoteUserId(recipients[i]);
  }
  return out;
}

std::string ChosenKeyId(const std::string& text, const ChosenKey& chosen) {
  // The id counts only while the text is unchanged. Once the user edits the key text, the old id
  // no longer applies and the text itself goes to PGP.
  return !text.empty() && chosen.Text == text ? chosen.Id : std::string();
}

std::string PgpWorkFile() { return Run.WorkDir + "Orvenix.TMP"; }
std::string PgpWorkOutput() { return Run.WorkDir + "Orvenix"; }
std::string PgpKeysFile() { return Run.WorkDir + "Orvenix.ASC"; }

std::string PgpPartialName(const std::string& output) {
  std::string dir, name, ext;
  SplitPath(FileArgument(output), dir, name, ext);
  // For /home/jo/NOTE.ASC this gives /home/jo/.NOTE.ASC.pgp-tmp.
  return dir + "." + name + ext + ".pgp-tmp";
}

std::string PgpTempDir() { return Run.WorkDir + "PGP"; }

bool BuildPgpCall(PgpAction action, const PgpRequest& request, PgpCall& call) {
  using A = PgpAction;
  // Clears whatever an earlier build left. Every refusal below returns before call is filled in,
  // so a false result leaves it at its defaults.
  call = PgpCall();

  switch (action) {
    case A::Encrypt:
    case A::SignEncrypt:
      if (!RecipientUsable(request.Key)) return false;
      break;
    case A::EncryptMany:
    case A::SignEncryptMany:
      if (request.Recipients.empty()) {
        ShowCanNotUse("\"\"");
        return false;
      }
      for (const std::string& r : request.Recipients)
        if (!RecipientUsable(r)) return false;
      break;
    case A::RevokeKey:
    case A::EditKey:
    case A::CheckKey:
    case A::UnsignKey:
    case A::SignKey:
      // These act on one key; an empty user id would name every key.
      if (!RecipientUsable(request.Key)) return false;
      break;
    case A::ViewKeys:
    case A::ExtractKeys:
      if (!KeyUsable(request.Key)) return false;
      break;
    default:
      break;
  }
  // An empty secret user id is accepted here and simply yields no "-u".
  if (UsesSecretKey(action) && !KeyUsable(Run.SecretUserId)) return false;

  const std::string& message = Run.MessageFile;
  const std::string messageAsc = Run.MessageDir + Run.MessageName + ".ASC";
  Line line;
  switch (action) {
    case A::Decrypt:
      line.File(message);
      line.Rings();
      // The output is the message's name without its extension: NOTE.ASC is decrypted to NOTE.
      call.Output = Run.MessageDir + Run.MessageName;
      call.Pause = true;  // so that a signature's verdict can be read
      break;
    case A::Verify:
      line.File(PgpWorkFile());
      line.Rings();
      // The plain text of a verification is no result, so it goes in Leftover and not in Output;
      // RunPgpCall then returns false for this action whatever the verdict.
      call.Leftover = PgpWorkOutput();
      call.Pause = true;
      break;
    case A::Encrypt:
    case A::SignEncrypt:
      line.Option(action == A::Encrypt ? "-ea" : "-esa");
      line.File(message);
      line.Key(request.Key, request.KeyId);
      line.Secret();
      line.Rings();
      call.Output = messageAsc;
      break;
    case A::Sign:
      line.Option("-sat");
      line.File(message);
      line.Secret();
      line.Rings();
      call.Output = messageAsc;
      break;
    case A::EncryptMany:
    case A::SignEncryptMany:
      line.Option(action == A::EncryptMany ? "-ea" : "-esa");
      line.File(message);
      line.Recipients(request.Recipients, request.RecipientIds);
      line.Secret();
      line.Rings();
      call.Output = messageAsc;
      break;
    case A::ArmourMessage:
      line.Option("-at");
      line.File(message);
      call.Output = messageAsc;
      break;
    case A::ArmourFile:
      line.Option("-a");
      line.File(request.File);
      call.Output = AscName(request.File);
      break;
    case A::GenerateKey:
      line.Option("-kg");
      line.Rings();
      break;
    case A::RevokeKey:
    case A::EditKey:
    case A::ViewKeys:
    case A::CheckKey:
    case A::UnsignKey:
      line.Option(action == A::RevokeKey  ? "-kr"
                  : action == A::EditKey  ? "-ke"
                  : action == A::ViewKeys ? "-kvc"
                  : action == A::CheckKey ? "-kc"
                                          : "-krs");
      line.Key(request.Key, request.KeyId);
      line.Rings();
      // These two only print, so the screen must wait for the user to read it.
      call.Pause = action == A::ViewKeys || action == A::CheckKey;
      break;
    case A::SignKey:
      line.Option("-ks");
      line.Key(request.Key, request.KeyId);
      line.Secret();
      line.Rings();
      break;
    case A::ExtractKeys:
      line.Option("-kxa");
      line.Key(request.Key, request.KeyId);
      line.File(PgpKeysFile());
      line.Rings();
      call.Output = PgpKeysFile();
      break;
  }

  call.Action = action;
  call.Program = Config.PgpCommand();
  call.Args = std::move(line.Args);
  call.Shown = call.Program + line.Shown;
  call.Swap = Config.SwapOnPgp();
  return true;
}

bool RunPgpCall(const PgpCall& call, PgpRun* outcome) {
  Machine& m = M();
  ExpectedOutput noted;
  // This must come before the run: only by comparison with the earlier state can an old file of
  // the same name be told from a fresh result.
  if (!call.Output.empty()) noted = NoteExpectedOutput(call.Output);
  // What PGP leaves, however the run ends, is known and wiped.
  std::vector<ExpectedOutput> partials;
  for (const std::string* file : {&call.Output, &call.Leftover})
    if (!file->empty()) partials.push_back(NoteExpectedOutput(PgpPartialName(*file)));
  std::vector<std::string> args = call.Args;
  const std::string temp = PgpTempDir();
  if (!Run.WorkDir.empty()) {
    // A tree left from an earlier run is removed first, so PGP starts with an empty directory. If
    // it can't be made, the run goes ahead without "+TMP=". The option is added to a copy of the
    // arguments and does not appear in the shown text.
    if (m.KindOf(temp) != PathKind::None) WipeTree(temp);
    if (m.MakeDir(temp)) args.push_back("+TMP=" + temp);
  }

  PgpRun run;
  run.Result = RunProgramArgs(call.Program, args, call.Shown, call.Swap, call.Pause, true, true);
  run.Signalled = m.LastChildExit().Ran && m.LastChildExit().Signal != 0;

  // A file that already bore the partial name before the run is not this run's and is kept.
  for (const ExpectedOutput& p : partials)
    if (IsNewOutput(p)) WipeFile(p.Path);
  if (!Run.WorkDir.empty() && m.KindOf(temp) != PathKind::None) WipeTree(temp);
  run.OutputNew = !call.Output.empty() && IsNewOutput(noted);
  // A decryption that ends with 30 still gives its text, while a signing that ends with 30 counts
  // as failed and its new output is wiped below. A run ended by a signal fails whatever its code.
  bool endedWell = !run.Signalled && (run.Result == 0 || (call.Action == PgpAction::Decrypt &&
                                                           run.Result == PgpSignatureCode));
  bool taken = run.OutputNew && endedWell;
  // An output of a run that failed may be cut short: it is no result.
  if (run.OutputNew && !taken) WipeFile(noted.Path);
  if (outcome) *outcome = run;
  // An action without an Output, such as GenerateKey, gives false even when it went well; its
  // caller has to look at outcome.
  return taken;
}
