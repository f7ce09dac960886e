// Key-ring packets made byte by byte, and a machine that records which
// bytes of a file the code reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/scripted_machine.h"

namespace ring {

inline std::string Be(uint64_t v, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

// Old-format header: lenCode 0..3 gives a 1, 2, 4 or 8-byte length field.
inline std::string Old(int type, const std::string& body, int lenCode) {
  return char(0x80 | type << 2 | lenCode) + Be(body.size(), 1 << lenCode) + body;
}
// The smallest old-format header for the body.
inline std::string Old(int type, const std::string& body) {
  return Old(type, body, body.size() < 256 ? 0 : body.size() < 65536 ? 1 : 2);
}

// New-format header with a one-, two- or five-octet length (octets 0: the
// shortest that fits; two octets hold 192 to 8383).
inline std::string New(int type, const std::string& body, int octets = 0) {
  size_t n = body.size();
  if (octets == 0) octets = n < 192 ? 1 : n < 8384 ? 2 : 5;
  std::string h(1, char(0xC0 | type));
  if (octets == 1) {
    h += char(n);
  } else if (octets == 2) {
    h += char(((n - 192) >> 8) + 192);
    h += char((n - 192) & 0xFF);
  } else {
    h += char(0xFF) + Be(n, 4);
  }
  return h + body;
}

// A number with its two-byte bit count; its bytes are filled with fill and
// its last bytes are tail.
inline std::string Mpi(int bits, const std::string& tail = "", char fill = 0x5A) {
  size_t bytes = size_t(bits + 7) / 8;
  std::string n(bytes, fill);
  if (bytes > 0) n[0] = char(bits % 8 ? (1 << (bits % 8 - 1)) : 0x80);
  if (tail.size() <= bytes) n.replace(bytes - tail.size(), tail.size(), tail);
  return Be(uint64_t(bits), 2) + n;
}

// A file being built, with the byte ranges the reader passes over without
// looking at them.
struct Ring {
  std::string Bytes;
  std::vector<std::pair<size_t, size_t>> Skipped;  // [from, to)

  Ring& Add(const std::string& packet) {
    Bytes += packet;
    return *this;
  }
  // Adds a packet whose body (its last bodyLen bytes) is passed over from
  // byte from to byte to.
  Ring& Add(const std::string& packet, size_t bodyLen, size_t from, size_t to) {
    size_t body = Bytes.size() + packet.size() - bodyLen;
    Skipped.push_back({body + from, body + to});
    Bytes += packet;
    return *this;
  }
};

// A PGP 2.x key certificate (version 3, RSA) whose modulus of the given
// size ends in the four bytes of id; a secret one carries made-up secret
// parts.  The bulk of n (all but its last eight bytes, the long key id), e
// and the secret parts are passed over.
inline void AddV3Key(Ring& r, uint32_t created, int bits, uint32_t id, bool secret,
                     int lenCode = 1) {
  std::string n = Mpi(bits, Be(id, 4));
  std::string body = std::string("\x03", 1) + Be(created, 4) + Be(0, 2) + "\x01" + n + Mpi(17);
  size_t nEnd = 8 + n.size();
  if (secret) {
    body += std::string("\x00", 1) + Mpi(bits / 2) + Mpi(bits / 4) + Mpi(bits / 4) +
            Mpi(bits / 4) + Be(0x1234, 2);
  }
  r.Add(Old(secret ? 5 : 6, body, lenCode), body.size(), 10, nEnd - 8);
  r.Skipped.push_back({r.Bytes.size() - body.size() + nEnd, r.Bytes.size()});
}

inline void AddUserId(Ring& r, const std::string& text) { r.Add(Old(13, text, 0)); }
inline void AddTrust(Ring& r, uint8_t value = 0x07) { r.Add(std::string("\xB0\x01", 2) + char(value)); }
// A signature of size body bytes, which is passed over.
inline void AddSig(Ring& r, size_t size = 149, bool newFormat = false) {
  std::string body(size, char(0xA5));
  body[0] = 0x03;
  r.Add(newFormat ? New(2, body) : Old(2, body), size, 0, size);
}

}  // namespace ring

// Records the byte ranges read from the file opened last.  A scan of a
// file may read and seek at most 8 times per byte of it (plus 16); past
// that the machine reports input errors, so that a scan that would never
// end ends, with Runaway set.
class ReadRecordingMachine : public ScriptedMachine {
 public:
  std::vector<std::pair<int64_t, int64_t>> Reads;  // [from, to)
  int64_t LastSize = -1;
  long Calls = 0;
  bool Runaway = false;

  int FileOpen(const std::string& path, OpenMode mode, int& handle) override {
    Reads.clear();
    Calls = 0;
    Runaway = false;
    int rc = ScriptedMachine::FileOpen(path, mode, handle);
    LastSize = rc == DosOk ? ScriptedMachine::FileSize(handle) : -1;
    return rc;
  }
  long CallLimit() const { return 8 * long(std::max<int64_t>(LastSize, 0)) + 16; }
  long FileRead(int handle, void* buffer, long count) override {
    if (++Calls > CallLimit()) {
      Runaway = true;
      return -1;
    }
    int64_t at = FilePosition(handle);
    long got = ScriptedMachine::FileRead(handle, buffer, count);
    if (got > 0) Reads.push_back({at, at + got});
    return got;
  }
  long FileReadAt(int handle, int64_t position, void* buffer, long count) override {
    if (++Calls > CallLimit()) {
      Runaway = true;
      return -1;
    }
    long got = ScriptedMachine::FileReadAt(handle, position, buffer, count);
    if (got > 0) Reads.push_back({position, position + got});
    return got;
  }
  bool FileSeek(int handle, int64_t position) override {
    if (++Calls > CallLimit()) {
      Runaway = true;
      return false;
    }
    return ScriptedMachine::FileSeek(handle, position);
  }
};
