#include "run/mail_headers.h"

#include "platform/machine.h"
#include "run/message_files.h"
#include "run/runstate.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

struct HeldHeaders {
  int Depth = 0;       // BodyOnly objects alive
  bool Ready = true;   // what the outermost one found
  bool Held = false;   // Block is off its message
  std::string Path;    // the message it came from
  std::string Block;
};

HeldHeaders State;

// The fields a header block may begin with.
const char* const FirstFields[] = {
    "from",        "to",         "cc",         "bcc",         "subject",
    "reply-to",    "sender",     "date",       "message-id",  "in-reply-to",
    "references",  "newsgroups", "followup-to", "mail-followup-to",
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The length of a field name at the start of line, directly followed by
// ":"; 0 when the line is no header field.
size_t FieldNameLength(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && uint8_t(line[i]) > 32 && uint8_t(line[i]) < 127 && line[i] != ':') ++i;
  return i > 0 && i < line.size() && line[i] == ':' ? i : 0;
}

bool IsFirstField(const std::string& line) {
  size_t n = FieldNameLength(line);
  if (n == 0) return false;
  std::string name;
  for (size_t i = 0; i < n; ++i) name += Lower(line[i]);
  for (const char* f : FirstFields)
    if (name == f) return true;
  return false;
}

// A fresh private file in the work directory with these bytes.
bool WriteFresh(const std::string& a, const std::string& b, std::string& made) {
  Machine& m = M();
  if (!CreateFreshFile(Run.WorkDir, made)) return false;
  int h;
  bool ok = m.FileOpen(made, OpenMode::ReadWrite, h) == DosOk;
  if (ok) {
    for (const std::string* part : {&a, &b})
      ok = ok && m.FileWrite(h, part->data(), long(part->size())) == long(part->size());
    ok = m.FileClose(h) && ok;
  }
  if (!ok) WipeFile(made);
  return ok;
}

// The new file takes the place of the message at path.
bool PutInPlace(const std::string& path, const std::string& file) {
  const std::string saved = Run.MessageFile;
  Run.MessageFile = path;
  bool ok = ReplaceMessage(file);
  Run.MessageFile = saved;
  if (!ok && M().KindOf(file) != PathKind::None) WipeFile(file);
  return ok;
}

void DropHeaders() {
  State.Held = false;
  State.Path.clear();
  State.Block.clear();
}

bool SetHeadersAside() {
  const std::string path = Run.MessageFile;
  if (path.empty() || M().KindOf(path) != PathKind::Regular) return true;
  // A message that cannot be read fails the work on it in its own way.
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return true;
  const size_t length = MailHeaderLength(bytes);
  if (length == 0) return true;
  std::string body;
  if (!WriteFresh(bytes.substr(length), std::string(), body) || !PutInPlace(path, body))
    return false;
  State.Held = true;
  State.Path = path;
  State.Block = bytes.substr(0, length);
  return true;
}

}  // namespace

size_t MailHeaderLength(const std::string& bytes) {
  size_t at = 0;
  bool first = true;
  while (at < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) return 0;  // no empty line ends the block
    const std::string line = bytes.substr(at, end - at);
    size_t next = end + 1;
    if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
    if (line.empty()) return first ? 0 : next;
    bool fits = first ? IsFirstField(line)
                      : FieldNameLength(line) > 0 || line[0] == ' ' || line[0] == '\t';
    if (!fits) return 0;
    first = false;
    at = next;
  }
  return 0;
}

int64_t MailHeaderLengthOf(const std::string& file) {
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) return 0;
  return int64_t(MailHeaderLength(bytes));
}

BodyOnly::BodyOnly(const std::string& file) : Inert(file != Run.MessageFile) {
  if (Inert) return;
  if (State.Depth++ > 0) {
    IsReady = State.Ready;
    return;
  }
  // Headers that could not go back earlier are the block of this message
  // still: it holds its body already.
  if (State.Held && !PutMailHeadersBack() && State.Path == Run.MessageFile) {
    State.Ready = IsReady = true;
    return;
  }
  State.Ready = IsReady = !State.Held && SetHeadersAside();
}

BodyOnly::BodyOnly() : BodyOnly(Run.MessageFile) {}

BodyOnly::~BodyOnly() {
  if (Inert || --State.Depth > 0) return;
  State.Ready = true;
  PutMailHeadersBack();
}

bool MailHeadersHeld() { return State.Held; }

bool PutMailHeadersBack() {
  if (!State.Held) return true;
  Machine& m = M();
  if (m.KindOf(State.Path) == PathKind::None) {
    // The message was wiped: its headers go with it.
    DropHeaders();
    return true;
  }
  std::string body, whole;
  if (m.KindOf(State.Path) != PathKind::Regular || !ReadWholeFile(State.Path, body) ||
      !WriteFresh(State.Block, body, whole) || !PutInPlace(State.Path, whole))
    return false;
  DropHeaders();
  return true;
}

LineEnd HeldMailHeaderStyle() {
  if (!State.Held) return LineEnd::CrLf;
  size_t end = State.Block.find_first_of("\r\n");
  return end != std::string::npos && State.Block[end] == '\n' ? LineEnd::Lf : LineEnd::CrLf;
}

const std::string& HeldMailHeaders() { return State.Block; }

void ResetMailHeaders() { State = HeldHeaders(); }
