/*
 * Finds out whether the message already holds a tagline or the signature by reading it line by
 * line. ScanMessageState clears both flags first, because FindSignatureInMessage does nothing once
 * the signature flag is set, and then looks for the tagline itself.
 */
#include "taglines/message_state.h"

#include "config/config.h"
#include "run/runstate.h"
#include "util/files.h"
#include "util/text.h"
#include "util/textfile.h"

void ScanMessageState() {
  Run.SignatureOnMessage = false;
  Run.TaglineOnMessage = false;
  std::string signature = Config.SignatureFile();
  if (!signature.empty()) FindSignatureInMessage(signature, false);
  TextReader in;
  if (!in.Open(Run.MessageFile)) return;
  std::string line;
  while (!(Run.TaglineOnMessage && Run.SignatureOnMessage) && in.ReadLine(line, 255))
    if (line.compare(0, 4, "... ") == 0) Run.TaglineOnMessage = true;
}

void FindSignatureInMessage(const std::string& signatureFile, bool alternative) {
  if (Run.SignatureOnMessage || !FileExists(signatureFile)) return;
  std::string detection;
  {
    TextReader in;
    if (!in.Open(signatureFile)) return;
    std::string line;
    while (in.ReadLine(line)) {
      if (!alternative) {
        if (UpperStr(line.substr(0, 9)) == "[COMMENT]") continue;
        if (UpperStr(line.substr(0, 8)) == "[ALTSIG]") {
          std::string rest = line.substr(8);
          // "[ALTSIG]work.sig At work" passes on "work.sig". With alternative true that file's own
          // tag lines are plain text, so the search goes one level deep.
          FindSignatureInMessage(rest.substr(0, rest.find(' ')), true);
          continue;
        }
      }
      std::string trimmed = TrimRight(line);
      if (!trimmed.empty() && trimmed.find('@') == std::string::npos) {
        detection = trimmed;
        break;
      }
    }
  }
  // An empty string is found in any line, so without this check a signature file lacking a usable
  // line would set the flag.
  if (detection.empty()) return;
  TextReader message;
  if (!message.Open(Run.MessageFile)) return;
  std::string line;
  while (message.ReadLine(line)) {
    if (line.find(detection) != std::string::npos) {
      Run.SignatureOnMessage = true;
      return;
    }
  }
}
