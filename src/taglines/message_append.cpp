/*
 * Adds text to the end of a file so that a failed write can be taken back. Open finds the line-end
 * style and the place where new text begins, Write puts the text there and syncs it, and Undo
 * restores the old end or erases a file that Open created. A Handle of 0 or more marks an append
 * still open, which the destructor undoes.
 */
#include "taglines/message_append.h"

#include "platform/machine.h"
#include "run/mail_headers.h"

MessageAppend::~MessageAppend() {
  if (Handle >= 0) Undo();
}

void MessageAppend::Close() {
  if (Handle >= 0) M().FileClose(Handle);
  Handle = -1;
}

bool MessageAppend::Open(const std::string& path, bool create) {
  Close();
  Machine& m = M();
  Path = path;
  Size = At = 0;
  Created = false;
  LineStart = true;
  Style = LineEnd::CrLf;
  int h;
  if (m.KindOf(path) == PathKind::None) {
    if (!create || m.FileOpen(path, OpenMode::CreateNew, h) != DosOk) return false;
    Handle = h;
    Created = true;
    Style = HeldMailHeaderStyle();
    return true;
  }
  if (m.FileOpen(path, OpenMode::ReadWrite, h) != DosOk) return false;
  Handle = h;
  Style = TextHandleStyle(h);
  Size = m.FileSize(h);
  if (Size < 0) {
    Close();
    return false;
  }
  if (Size == 0) Style = HeldMailHeaderStyle();
  At = Size;
  uint8_t last = 0;
  if (At > 0) {
    if (m.FileReadAt(h, At - 1, &last, 1) != 1) {
      Close();
      return false;
    }
    // With a length of 100 and a final 0x1A, At becomes 99 and Size stays 100; Undo needs both.
    // The byte before it then decides LineStart.
    if (last == 0x1A) {
      --At;
      last = 0;
      if (At > 0 && m.FileReadAt(h, At - 1, &last, 1) != 1) {
        Close();
        return false;
      }
    }
  }
  LineStart = At == 0 || last == '\n' || last == '\r';
  return true;
}

bool MessageAppend::Write(const std::string& text) {
  if (Handle < 0) return false;
  Machine& m = M();
  // Nothing to add counts as success. Closing here keeps the destructor from undoing, so a file
  // just created stays, empty.
  if (text.empty()) {
    Close();
    return true;
  }
  bool ok = m.FileSeek(Handle, At);
  size_t done = 0;
  while (ok && done < text.size()) {
    long n = m.FileWrite(Handle, text.data() + done, long(text.size() - done));
    if (n <= 0)
      ok = false;
    else
      done += size_t(n);
  }
  // A full disk may show only when the data goes out.
  if (ok) ok = m.FileSync(Handle);
  if (!ok) {
    Undo();
    return false;
  }
  ok = m.FileClose(Handle);
  Handle = -1;
  return ok;
}

void MessageAppend::Undo() {
  Machine& m = M();
  if (Created) {
    Close();
    m.Erase(Path);
    return;
  }
  // The 0x1A that was written over goes back in its place (which takes no
  // new room), then the file is cut to its old length.
  if (At < Size) {
    const uint8_t eof = 0x1A;
    if (m.FileSeek(Handle, At)) m.FileWrite(Handle, &eof, 1);
  }
  if (m.FileSeek(Handle, Size)) m.FileTruncate(Handle);
  Close();
}
