// Signature files: text files read line by line, each line cut to 255
// characters.  A line that begins with "[COMMENT]" (its first nine
// characters, in any case) is a comment and one that begins with "[ALTSIG]"
// names another signature file and its title; neither is ever appended.
// Every other line is signature text, appended with its "@" macros
// expanded.  A file with tag lines is a menu: its comments and
// alternatives make the selection list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : uint8_t { SigText = 0, SigComment = 1, SigAltSig = 2 };
enum : uint8_t { EntryAlternative = 0, EntryCommentLine = 1 };

constexpr size_t SignatureLineMax = 255;

uint8_t SignatureLineKind(const std::string& line);

struct SignatureEntry {
  std::string FileName;  // the alternative's file; empty for a comment
  std::string Title;     // what the list shows
  uint8_t EntryKind = EntryAlternative;
};

// The "[ALTSIG]" and "[COMMENT]" lines of the file; 0 when it cannot be
// read.
int64_t CountSignatureTags(const std::string& file);
// The selection list of a menu file, in file order.  Stops early (whole
// false) when free memory runs low; empty when the file cannot be read.
std::vector<SignatureEntry> ReadSignatureMenu(const std::string& file, bool& whole);
// Appends the file's signature lines to the message: each line ends in the
// message's line end, except the last one written when "Write last enter in
// sig" is off.  A message whose last line has no line end gets one first.
// False, and the message as it was, when the signature cannot be read
// whole or the message cannot be written.
bool AppendSignatureFile(const std::string& signatureFile, const std::string& messageFile);
