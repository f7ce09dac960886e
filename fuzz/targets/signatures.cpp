// Signature files on any file: the menu of its tag lines, its text
// appended to a message, which keeps every byte it had, and the search for
// it in the message.
#include "config/config.h"
#include "fuzz_support.h"
#include "run/runstate.h"
#include "taglines/message_state.h"
#include "taglines/signature_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMachine();
  static const std::string file = FuzzPath("MY.SIG");
  static const std::string message = FuzzPath("REPLY.TMP");
  static const std::string text = "Dear Jane,\r\nBye";
  FuzzWriteFile(file, data, size);
  FuzzWriteFile(message, text);
  Run.MessageFile = message;
  Run.TzName = "EST";
  ReadCurrentDateTime();
  Config.SetLastEnterInSig(size & 1);

  bool whole = false;
  std::vector<SignatureEntry> menu = ReadSignatureMenu(file, whole);
  FUZZ_CHECK(whole);
  FUZZ_CHECK(int64_t(menu.size()) == CountSignatureTags(file));
  for (const SignatureEntry& e : menu) FUZZ_CHECK(e.Title.size() <= SignatureLineMax);

  FUZZ_CHECK(AppendSignatureFile(file, message));
  std::string after = FuzzReadFile(message);
  FUZZ_CHECK(after.compare(0, text.size(), text) == 0);

  // Whether the message carries it now (which may look at the files its
  // alternatives name).
  Run.SignatureOnMessage = false;
  FindSignatureInMessage(file, false);
  Config.SetSignatureFile(file);
  ScanMessageState();
  return 0;
}
