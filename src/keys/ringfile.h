// What a key ring file is, told by its content, and why one gives no keys:
// the prompts, the key list and the ring-path item say which file and what
// is wrong with it.
#pragma once

#include <string>

enum class RingFileKind {
  Missing,     // nothing of that name
  NotAFile,    // a directory or something else that is not a regular file
  Unreadable,  // it cannot be opened for reading
  Empty,       // zero bytes
  NotARing,    // neither a packet file that begins with a key nor a keybox
  Packets,     // OpenPGP or PGP 2.x packets, beginning with a key
  Keybox,      // GnuPG's keybox (pubring.kbx)
};

RingFileKind RingKindOf(const std::string& path);
// Packets or a keybox: a file the key reader reads.
inline bool IsRingFile(RingFileKind kind) {
  return kind == RingFileKind::Packets || kind == RingFileKind::Keybox;
}

// What is wrong with the ring at path read as the public or the secret
// ring: "" when it is a ring that gives keys; with keysNeeded false, also
// when it is empty or a ring without keys (a ring to start with).  The
// text names the ring and the file, the path shortened from the left to
// fit the screen: "The secret key ring does not exist: /home/jo/...".
std::string RingTrouble(const std::string& path, bool secret, bool keysNeeded = true);
