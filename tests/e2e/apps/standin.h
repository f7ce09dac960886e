// What the stand-in for PGP, the editor and the spelling checker
// (standin.cpp, built as e2e_standin) writes, for the tests to look for.
#pragma once

namespace standin {

// The file in HOME whose first word is the way the stand-in behaves; "ok"
// when it is missing.
constexpr char ModeFile[] = "standin-mode";
// The plain text it gives for a decryption or a verification.
constexpr char Secret[] = "Meet me under the clock at nine.\r\nBring the blue folder.\r\n";
// What it says once its files are written, before it waits or ends.
constexpr char Ready[] = "stand-in: files written";

}  // namespace standin
