/*
 * Judges a key ring path by the file system first and then by up to twelve bytes from the file's
 * start, and words the finding for the user. RingTrouble takes its verdict from RingKindOf and
 * runs the key reader only when the caller needs keys and the kind is one the reader handles.
 */
#include "keys/ringfile.h"

#include <cstdint>

#include "keys/keyring.h"
#include "platform/machine.h"

namespace {

// A packet header that begins a key: an old or new format tag of a public
// or secret key.
bool BeginsWithKey(uint8_t ctb) {
  if (!(ctb & 0x80)) return false;
  // Bit 0x40 marks the new format, with the type in the low six bits; the old format keeps it in
  // bits 2 to 5. So 0x99 gives 6 by the old rule and 0xC6 gives 6 by the new one.
  const int type = ctb & 0x40 ? ctb & 0x3F : (ctb >> 2) & 0x0F;
  return type == 5 || type == 6;
}

std::string Shortened(const std::string& path, size_t room) {
  // With room 10, a longer path becomes the dots and its last 7 characters. Below 8 the path comes
  // back whole, even though it then overruns the room.
  if (path.size() <= room || room < 8) return path;
  return "..." + path.substr(path.size() - (room - 3));
}

}  // namespace

RingFileKind RingKindOf(const std::string& path) {
  Machine& m = M();
  if (path.empty()) return RingFileKind::Missing;
  PathKind kind = m.KindOf(path);
  if (kind == PathKind::None) return RingFileKind::Missing;
  // A link counts as what it leads to.
  FoundFile found;
  if (kind != PathKind::Regular && !(kind == PathKind::Link && m.FindFirst(path, 0x27, found)))
    return kind == PathKind::Link ? RingFileKind::Missing : RingFileKind::NotAFile;
  int h;
  if (m.FileOpen(path, OpenMode::Read, h) != DosOk) return RingFileKind::Unreadable;
  uint8_t head[12];
  long got = m.FileRead(h, head, sizeof head);
  m.FileClose(h);
  if (got < 0) return RingFileKind::Unreadable;
  if (got == 0) return RingFileKind::Empty;
  // A short file may give fewer than 12 bytes, so the test is told how many are real. head[0] is
  // set in any case, as got is at least 1 here.
  if (IsKeyboxHeader(head, size_t(got))) return RingFileKind::Keybox;
  return BeginsWithKey(head[0]) ? RingFileKind::Packets : RingFileKind::NotARing;
}

std::string RingTrouble(const std::string& path, bool secret, bool keysNeeded) {
  const RingFileKind kind = RingKindOf(path);
  const char* what = nullptr;
  switch (kind) {
    case RingFileKind::Missing: what = "does not exist"; break;
    case RingFileKind::NotAFile: what = "is not a file"; break;
    case RingFileKind::Unreadable: what = "can not be read"; break;
    case RingFileKind::NotARing: what = "is not a key ring"; break;
    case RingFileKind::Empty:
      if (keysNeeded) what = "is empty";
      break;
    case RingFileKind::Packets:
    case RingFileKind::Keybox:
      if (keysNeeded) {
        KeyList list;
        int32_t count = 0;
        ReadKeyRing("", path, list, count, secret);
        if (count == 0)
          what = secret && (kind == RingFileKind::Keybox || IsGnupgKeyringName(path))
                     ? "holds no key with a secret part"
                     : "holds no keys";
      }
      break;
  }
  if (!what) return std::string();
  const std::string text =
      std::string("The ") + (secret ? "secret" : "public") + " key ring " + what + ": ";
  // The red boxes stand at column 10: a frame and a margin each side.
  const int room = M().ScreenCols() - 14 - int(text.size());
  return text + Shortened(path, size_t(room > 0 ? room : 0));
}
