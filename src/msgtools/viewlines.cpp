#include "msgtools/viewlines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/machine.h"
#include "util/textfile.h"

ViewLines::ViewLines() { Clear(); }

ViewLines::~ViewLines() { Release(); }

void ViewLines::Release() {
  std::free(Data);
  Data = nullptr;
  Size = Capacity = 0;
  LastLine = 0;
}

bool ViewLines::Reserve(size_t bytes) {
  if (bytes <= Capacity) return true;
  // Memory that is never written is never taken from the system, so the
  // block may be reserved generously; it grows by half when a file grew.
  size_t want = std::max(bytes, Capacity + Capacity / 2);
  void* grown = std::realloc(Data, want);
  if (!grown && want > bytes) grown = std::realloc(Data, want = bytes);
  if (!grown) return false;
  Data = static_cast<uint8_t*>(grown);
  Capacity = want;
  return true;
}

bool ViewLines::Add(std::string_view text) {
  const size_t len = std::min(text.size(), LineMax);
  if (!Reserve(Size + len + 2)) return false;
  LastLine = Size;
  Data[Size] = uint8_t(len);
  if (len > 0) std::memcpy(Data + Size + 1, text.data(), len);
  Data[Size + 1 + len] = uint8_t(len);
  Size += len + 2;
  return true;
}

void ViewLines::Clear() {
  Release();
  Complete = true;
  Add(std::string_view());
}

bool ViewLines::Load(const std::string& path) {
  Release();
  Complete = true;
  TextReader in;
  if (!in.Open(path)) {
    Add(std::string_view());
    return false;
  }
  // Every line takes at most the bytes it had in the file (its text and at
  // least one line end) and one more, so twice the size is always enough.
  FoundFile found;
  if (M().FindFirst(path, 0x27, found) && found.Size > 0) {
    const size_t size = size_t(found.Size);
    if (!Reserve(2 * size + 2)) Reserve(size + size / 8 + 2);
  }
  std::string line;
  bool any = false;
  while (in.ReadLine(line, LineMax)) {
    if (!Add(line)) {
      Complete = false;
      break;
    }
    any = true;
  }
  if (!any) Add(std::string_view());
  return true;
}

bool ViewLines::Next(ViewLine& line) const {
  if (line >= LastLine) return false;
  line += size_t(Data[line]) + 2;
  return true;
}

bool ViewLines::Prev(ViewLine& line) const {
  if (line == 0 || line > LastLine) return false;
  line -= size_t(Data[line - 1]) + 2;
  return true;
}

size_t ViewLines::Forward(ViewLine& line, size_t n) const {
  size_t moved = 0;
  while (moved < n && Next(line)) ++moved;
  return moved;
}

size_t ViewLines::Back(ViewLine& line, size_t n) const {
  size_t moved = 0;
  while (moved < n && Prev(line)) ++moved;
  return moved;
}

std::string_view ViewLines::Text(ViewLine line) const {
  if (line > LastLine || Data == nullptr) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(Data + line + 1), Data[line]);
}
