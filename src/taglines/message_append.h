// Appending to the message in place.  The new text goes after the
// message's last character (a 0x1A that ends the file is written over), in
// the message's own line ends; an append that cannot be completed cuts the
// message back to exactly what it was.  The message is never written
// through a link and must be a regular file the owner may write.
#pragma once

#include <cstdint>
#include <string>

#include "util/textfile.h"

class MessageAppend {
 public:
  MessageAppend() = default;
  // An append not finished is undone.
  ~MessageAppend();
  MessageAppend(const MessageAppend&) = delete;
  MessageAppend& operator=(const MessageAppend&) = delete;

  // Opens the message; a missing one is created (mode 0600) when create.
  // An empty message whose mail headers are set aside takes their line
  // ends.
  bool Open(const std::string& path, bool create);
  // The message's line end: LF when its first line ends in LF alone.
  const char* LineEndText() const { return LineEndBytes(Style); }
  // The message is empty or its last character ends a line.
  bool AtLineStart() const { return LineStart; }
  // Writes the text after the message; true when it is all there.  On a
  // failure the message is as it was before Open.
  bool Write(const std::string& text);

 private:
  void Undo();
  void Close();

  int Handle = -1;
  std::string Path;
  int64_t Size = 0;  // the message's length when opened
  int64_t At = 0;    // where the new text begins
  bool Created = false;
  bool LineStart = true;
  LineEnd Style = LineEnd::CrLf;
};
