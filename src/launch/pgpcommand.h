// PGP command lines: for every action, the arguments as they go to the PGP
// program (each option, file name, user id and ring option one argument),
// the text "Executing: " shows, and the file the action must leave.
//
//   PgpCall call;
//   PgpRequest req;
//   req.Key = Run.RecipientUserId;
//   if (BuildPgpCall(PgpAction::Encrypt, req, call) && RunPgpCall(call)) {
//     ... call.Output is this run's result ...
//   }
//   ForgetExpectedOutputs();
#pragma once

#include <string>
#include <vector>

#include "run/runstate.h"

enum class PgpAction {
  Decrypt,          // decrypt or add keys: the message, no option
  Verify,           // the unquoted work copy; pauses
  Encrypt,          // -ea to Key
  Sign,             // -sat, clear-signed
  SignEncrypt,      // -esa to Key
  EncryptMany,      // -ea to Recipients
  SignEncryptMany,  // -esa to Recipients
  ArmourMessage,    // -at
  ArmourFile,       // -a File
  GenerateKey,      // -kg
  RevokeKey,        // -kr Key
  EditKey,          // -ke Key
  ViewKeys,         // -kvc Key ("" for all); pauses
  CheckKey,         // -kc Key; pauses
  UnsignKey,        // -krs Key
  SignKey,          // -ks Key
  ExtractKeys,      // -kxa Key ("" for all) into WorkDir + "Orvenix.ASC"
};

// PGP's exit code for a signature that is bad or cannot be checked: the
// text was written all the same.
constexpr int PgpSignatureCode = 30;

struct PgpRequest {
  std::string Key;  // the recipient, or the key a key command acts on
  std::string KeyId;  // the key Key was chosen as (ChosenKeyId), or empty
  std::vector<std::string> Recipients;  // EncryptMany, SignEncryptMany
  std::vector<std::string> RecipientIds;  // the keys they were chosen as
  std::string File;                     // ArmourFile
};

struct PgpCall {
  PgpAction Action = PgpAction::Decrypt;
  std::string Program;            // PgpCommand
  std::vector<std::string> Args;  // as the program gets them
  std::string Shown;              // what "Executing: " shows
  std::string Output;             // the file the action must leave; empty for none
  std::string Leftover;           // a file PGP leaves that the caller wipes (verify)
  bool Swap = false;
  bool Pause = false;
};

// The text in double quotes when it holds a blank or is empty and holds no
// double quote; otherwise the text itself.
std::string QuoteUserId(const std::string& text);
// " +PubRing=" and/or " +SecRing=" for the rings in use that differ from
// the settings (both with "Specify default keyring"), else empty.
std::string RingOptions();
// The same options as arguments, one each, the paths made absolute.
std::vector<std::string> RingOptionArgs();
// The chosen key's id while the text is the one it was chosen by, else
// empty.
std::string ChosenKeyId(const std::string& text, const ChosenKey& chosen);
// Recipients joined as the command line shows them: each through
// QuoteUserId, single blanks between.
std::string RecipientArgsText(const std::vector<std::string>& recipients);

// The work copy a signature is verified on, PGP's plain text of it, and
// the file keys are extracted to.
std::string PgpWorkFile();
std::string PgpWorkOutput();
std::string PgpKeysFile();
// What PGP leaves for an output it has not finished: the output's name with
// a dot in front and ".pgp-tmp" behind, in the output's directory.
std::string PgpPartialName(const std::string& output);
// The directory PGP keeps its own work files in (given as "+TMP="):
// inside WorkDir, made before every run and wiped after it.
std::string PgpTempDir();

// Builds the call from the settings, the run state (MessageFile,
// SecretUserId for -u, the rings) and the request.  A key the user chose
// goes to PGP as its id (ChosenKeyId), while "Executing: " shows the text.
// A key text that begins with "-" or "+" (PGP would read it as an option),
// or an empty recipient, shows the red "Can not use: " box and gives false.
bool BuildPgpCall(PgpAction action, const PgpRequest& request, PgpCall& call);

// How a PGP run went.
struct PgpRun {
  int Result = 0;          // exit code, 128 + signal, or the DOS error of a failed start
  bool Signalled = false;  // a signal ended it
  bool OutputNew = false;  // a new output was there after it
};

// Notes the expected output, runs the call (in the PGP program's
// directory) and tells whether the output is this run's result: there,
// new, and from a run that ended well (exit code 0; for a decryption also
// PgpSignatureCode).  A new output of a run that did not end well is wiped,
// and so is whatever PGP left of unfinished outputs and in PgpTempDir.  A
// non-zero exit code stays on the console until a key is pressed.  The
// noted output stays with the terminate hook until ForgetExpectedOutputs.
bool RunPgpCall(const PgpCall& call, PgpRun* run = nullptr);
