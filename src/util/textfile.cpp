/*
 * Reads and writes text line by line through buffers over the machine's file calls, keeping track
 * of the line-end style. Opening a reader scans for the first line end and then rewinds. ReadLine
 * takes runs of ordinary bytes from a buffer that Fill renews, while the writer gathers output in
 * Pending and hands it over in blocks, so a write error may show only at a later call or at Close.
 * AppendTextLines joins the two and calls UndoAppend when writing fails.
 */
#include "util/textfile.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "util/files.h"

namespace {

// Scans from the start to the first line end.
LineEnd StyleOf(int handle) {
  Machine& m = M();
  uint8_t buffer[4096];
  bool afterCr = false;
  for (;;) {
    long got = m.FileRead(handle, buffer, sizeof buffer);
    if (got <= 0) return LineEnd::CrLf;
    for (long i = 0; i < got; ++i) {
      // Whatever byte follows the first CR settles it, as a lone CR counts as CrLf too.
      if (afterCr) return LineEnd::CrLf;
      if (buffer[i] == '\n') return LineEnd::Lf;
      if (buffer[i] == '\r') afterCr = true;
    }
  }
}

}  // namespace

LineEnd TextHandleStyle(int handle) { return StyleOf(handle); }

LineEnd TextFileStyle(const std::string& path) {
  int h;
  if (M().FileOpen(path, OpenMode::Read, h) != DosOk) return LineEnd::CrLf;
  LineEnd style = StyleOf(h);
  M().FileClose(h);
  return style;
}

// ---- Reader -----------------------------------------------------------------

TextReader::~TextReader() { Close(); }

bool TextReader::Open(const std::string& path) {
  Close();
  int h;
  if (M().FileOpen(path, OpenMode::Read, h) != DosOk) return false;
  Ending = StyleOf(h);
  // The style scan has moved the position; without this seek the start of the text would be lost.
  if (!M().FileSeek(h, 0)) {
    M().FileClose(h);
    return false;
  }
  Handle = h;
  Finished = false;
  ReadError = false;
  Pos = Len = 0;
  return true;
}

void TextReader::Close() {
  if (Handle >= 0) M().FileClose(Handle);
  Handle = -1;
  Finished = true;
  Pos = Len = 0;
}

bool TextReader::Fill() {
  Pos = Len = 0;
  if (Handle < 0 || Finished) return false;
  long got = M().FileRead(Handle, Buffer, sizeof Buffer);
  if (got <= 0) {
    if (got < 0) ReadError = true;
    Finished = true;
    return false;
  }
  Len = size_t(got);
  return true;
}

// Each search covers only the stretch before the previous hit, so the nearest of the three bytes
// wins: in "ab", CR, "cd", LF the LF gives 5 and the CR then lowers it to 2.
size_t TextReader::RunEnd() {
  const void* lf = memchr(Buffer + Pos, '\n', Len - Pos);
  size_t end = lf ? size_t(static_cast<const uint8_t*>(lf) - Buffer) : Len;
  if (const void* cr = memchr(Buffer + Pos, '\r', end - Pos))
    end = size_t(static_cast<const uint8_t*>(cr) - Buffer);
  if (const void* eof = memchr(Buffer + Pos, 0x1A, end - Pos))
    end = size_t(static_cast<const uint8_t*>(eof) - Buffer);
  return end;
}

bool TextReader::ReadLine(std::string& line) { return ReadLine(line, std::string::npos); }

bool TextReader::ReadLine(std::string& line, size_t keep) {
  line.clear();
  // Tells a last line without a line end from the end of the file: "a", LF, "b" gives "a", then
  // "b", then false.
  bool any = false;
  for (;;) {
    if (Pos >= Len && !Fill()) return any;
    // Take the run of ordinary bytes at once.
    size_t end = RunEnd();
    if (end > Pos) {
      if (line.size() < keep)
        line.append(reinterpret_cast<const char*>(Buffer + Pos),
                    std::min(end - Pos, keep - line.size()));
      // Set even when keep leaves no room for the bytes, since skipped text still makes a line.
      any = true;
      Pos = end;
      continue;
    }
    uint8_t c = Buffer[Pos++];
    if (c == '\n') return true;
    if (c == '\r') {
      // CR and LF may lie on two sides of a buffer edge; without the refill the LF would be read
      // as an extra empty line.
      if (Pos >= Len) Fill();
      if (Pos < Len && Buffer[Pos] == '\n') ++Pos;
      return true;
    }
    // 0x1A: the end of the file when nothing follows it, else a character.
    if (Pos >= Len && !Fill()) return any;
    if (line.size() < keep) line += char(0x1A);
    any = true;
  }
}

// ---- Writer -----------------------------------------------------------------

TextWriter::~TextWriter() { Close(); }

bool TextWriter::Create(const std::string& path, LineEnd style) {
  Close();
  Failed = false;
  Ending = style;
  Last = 0;
  int h;
  if (M().FileOpen(path, OpenMode::Create, h) != DosOk) return false;
  Handle = h;
  return true;
}

bool TextWriter::Append(const std::string& path, LineEnd fresh) {
  Close();
  Failed = false;
  Last = 0;
  Machine& m = M();
  int h;
  if (m.KindOf(path) == PathKind::None) {
    Ending = fresh;
    if (m.FileOpen(path, OpenMode::CreateNew, h) != DosOk) return false;
    Handle = h;
    return true;
  }
  if (m.FileOpen(path, OpenMode::ReadWrite, h) != DosOk) return false;
  Ending = StyleOf(h);
  int64_t size = m.FileSize(h);
  // This start value makes an empty file count as ending a line, so nothing is put before the
  // first new line.
  uint8_t last = '\n';
  if (size < 0) {
    m.FileClose(h);
    return false;
  }
  if (size == 0) Ending = fresh;
  if (size > 0) {
    if (!m.FileSeek(h, size - 1) || m.FileRead(h, &last, 1) != 1) {
      m.FileClose(h);
      return false;
    }
    if (last == 0x1A) {
      // With the mark gone, the byte before it decides whether the last line is finished: "ab" and
      // 0x1A are cut to size 2, last becomes 'b', and a line end is queued.
      --size;
      last = '\n';
      if (size > 0 && (!m.FileSeek(h, size - 1) || m.FileRead(h, &last, 1) != 1)) {
        m.FileClose(h);
        return false;
      }
      if (!m.FileSeek(h, size) || !m.FileTruncate(h)) {
        m.FileClose(h);
        return false;
      }
    }
  }
  if (!m.FileSeek(h, size)) {
    m.FileClose(h);
    return false;
  }
  Handle = h;
  Last = char(last);
  if (last != '\n' && last != '\r') {
    // Only queued here: it goes out with the first flush, even when no line follows.
    Pending = LineEndBytes(Ending);
    Last = Pending.back();
  }
  return true;
}

bool TextWriter::Flush() {
  if (Handle < 0) return false;
  if (!Pending.empty()) {
    long n = M().FileWrite(Handle, Pending.data(), long(Pending.size()));
    // A short write counts as a failure, and Failed stays set until the next Create or Append.
    if (n != long(Pending.size())) Failed = true;
    Pending.clear();
  }
  return !Failed;
}

bool TextWriter::Write(const std::string& text) {
  if (Handle < 0) return false;
  Pending += text;
  if (!text.empty()) Last = text.back();
  if (Pending.size() >= 8192) Flush();
  return !Failed;
}

bool TextWriter::WriteLine(const std::string& line) {
  if (Handle < 0) return false;
  // An empty line's LF right after a lone CR would be read as one CR LF
  // with it: that line then takes CR LF.
  if (line.empty() && Ending == LineEnd::Lf && LastWritten() == '\r')
    Pending += "\r\n";
  else
    Pending += line + LineEndBytes(Ending);
  Last = Pending.back();
  if (Pending.size() >= 8192) Flush();
  return !Failed;
}

bool TextWriter::Close() {
  if (Handle < 0) return false;
  Flush();
  if (!M().FileClose(Handle)) Failed = true;
  Handle = -1;
  Pending.clear();
  return !Failed;
}

// ---- Appending one file to another --------------------------------------------

namespace {

// Puts the destination back as it was before an append: its size, and the
// final 0x1A that the append dropped (when even that byte cannot be written
// the text stays without its end mark).  One that did not exist is wiped.
void UndoAppend(const std::string& path, const FileStamp& before, bool hadEof) {
  Machine& m = M();
  if (before.Kind == PathKind::None) {
    if (m.KindOf(path) == PathKind::Regular) WipeFile(path);
    return;
  }
  int h;
  if (m.FileOpen(path, OpenMode::ReadWrite, h) != DosOk) return;
  // For 100 bytes ending in 0x1A the cut is at 99, and the rewritten mark makes 100 again.
  const int64_t text = hadEof ? before.Size - 1 : before.Size;
  if (m.FileSeek(h, text) && m.FileTruncate(h) && hadEof) {
    const uint8_t eof = 0x1A;
    if (m.FileWrite(h, &eof, 1) != 1 && m.FileSeek(h, text)) m.FileTruncate(h);
  }
  m.FileClose(h);
}

}  // namespace

bool AppendTextLines(const std::string& source, const std::string& destination) {
  Machine& m = M();
  // Taken before Append touches the destination, because UndoAppend needs its former kind and
  // size.
  const FileStamp before = m.FileIdentity(destination);
  const FileStamp from = m.FileIdentity(source);
  // A file appended to itself would never reach its end.
  if (before.Kind != PathKind::None && from.Kind != PathKind::None &&
      before.Device == from.Device && before.Inode == from.Inode)
    return false;
  TextReader in;
  // Opened before the destination, so that a missing source does not create one.
  if (!in.Open(source)) return false;
  bool hadEof = false;
  if (before.Kind == PathKind::Regular && before.Size > 0) {
    int h;
    uint8_t last = 0;
    if (m.FileOpen(destination, OpenMode::Read, h) == DosOk) {
      // Has to be read before Append, which drops the mark.
      hadEof = m.FileReadAt(h, before.Size - 1, &last, 1) == 1 && last == 0x1A;
      m.FileClose(h);
    }
  }
  TextWriter out;
  if (!out.Append(destination, in.Style())) return false;
  std::string line;
  bool ok = true;
  while (ok && in.ReadLine(line)) ok = out.WriteLine(line);
  // Close stands first so that it runs after a failed line too, and an error in its last flush
  // still counts.
  ok = out.Close() && ok;
  if (!ok) UndoAppend(destination, before, hadEof);
  return ok;
}
