// The mail header block at the start of a message.  A mail client that lets
// its user edit the headers (mutt's edit_headers) writes them at the top of
// the file it hands its editor.  That block stays in the clear: while a
// BodyOnly lives, the message file holds only its body, so PGP, the quote
// functions, the spelling check and the appends see and change the body
// alone; afterwards the block goes back, byte for byte, in front of
// whatever the body has become.
//
// The rule: the first line is a header field that mail clients write first
// (From, To, Cc, Bcc, Subject, Reply-To, Sender, Date, Message-ID,
// In-Reply-To, References, Newsgroups, Followup-To, Mail-Followup-To; the
// name in any case, directly followed by ":"); every later line up to the
// first empty line is a header field (a name of printable characters other
// than ":", directly followed by ":") or continues one (it begins with a
// blank or a tab); that empty line ends the block and belongs to it.  A
// file in which any line before the first empty line is neither, or that
// has no empty line, has no header block: all of it is body.
//
//   BodyOnly body;
//   if (!body.Ready()) { ... tell the user, do nothing ... }
//   ... work on Run.MessageFile ...
//   // the headers go back when body ends
#pragma once

#include <cstdint>
#include <string>

#include "util/textfile.h"

// The length in bytes of the header block of these bytes, the empty line
// that ends it included; 0 when they have none.
size_t MailHeaderLength(const std::string& bytes);
// The same for a file; 0 when it has none or cannot be read.
int64_t MailHeaderLengthOf(const std::string& file);

// Sets the header block of Run.MessageFile aside for as long as it lives.
// Only the outermost of nested ones does anything; the inner ones share
// its state.
class BodyOnly {
 public:
  BodyOnly();
  // Acts only when file is the message (a caller given a file name).
  explicit BodyOnly(const std::string& file);
  ~BodyOnly();
  BodyOnly(const BodyOnly&) = delete;
  BodyOnly& operator=(const BodyOnly&) = delete;

  // The message file holds the body alone (or the message has no header
  // block, or is not there).  False when the block could not be set aside:
  // the message is as it was and nothing may act on it.
  bool Ready() const { return IsReady; }

 private:
  bool IsReady = true;
  bool Inert = false;
};

// Headers that are set aside and not yet back on their message: inside a
// BodyOnly, or after putting them back failed.
bool MailHeadersHeld();
// Puts held headers back in front of their message at once (the
// terminate path does so from inside a BodyOnly); true when none are held
// afterwards.  A message that is gone (it
// was wiped) drops them.  Failures keep them held; every later BodyOnly,
// the end of the run and the terminate path try again.
bool PutMailHeadersBack();
// The line end of the held block (LF when its first line ends in LF alone),
// for a body too short to have one; CR LF when none is held.
LineEnd HeldMailHeaderStyle();
// The held header block (to be shown when it cannot be put back).
const std::string& HeldMailHeaders();

void ResetMailHeaders();
