// Armour repair and quoted messages: mending armour lines that mail
// software altered, finding the quote prefix in front of a PGP block,
// taking it off before PGP reads the block and putting it back afterwards.
// The two that rewrite the message work on its body (run/mail_headers.h).
//
// Files are read and written as text files: lines are kept whole whatever
// their length, written in the line ends of the file they come from, and
// every line written gets its line end (so a last line without one gains
// it, and an empty file becomes one empty line).
#pragma once

#include <string>

// The armour marker, searched for anywhere in a line.
inline constexpr const char* ArmourMarker = "-----BEGIN PGP ";

// "___--" and then "-!-" become "-----" and "---", the first occurrence of
// each.
void RepairArmourLine(std::string& line);
// Some line, repaired, holds the armour marker.
bool HasPgpBlock(const std::string& file);
// What stands in front of the marker on the marker line with the shortest
// such text (the first of equal ones); empty when there is none.
std::string FindQuotePrefix(const std::string& file);
// Writes the repaired source to the destination, the quote prefix taken off
// the lines that begin with it, and gives the prefix.  The destination is
// created in every case (empty when the source cannot be read); true when
// the source was read and the destination written whole.  A destination
// left by a failure is the caller's to wipe.
bool CopyUnquoted(const std::string& source, const std::string& destination, std::string& prefix);
// Takes the quote prefix off the message (Run.MessageFile) through the work
// file (PgpWorkFile), which then takes the message's place.  When that cannot be done
// the message stays as it was, the user is told, the prefix is empty and
// the result is false.  The work file is gone afterwards in every case.
bool StripQuotePrefix(const std::string& message, std::string& prefix);
// Puts the prefix back in front of the message's lines that are not empty
// and carry no ">" in their first six characters.  An empty prefix leaves
// the message untouched.  Failures as StripQuotePrefix.
bool RestoreQuotePrefix(const std::string& message, const std::string& prefix);

// The first PGP block of a file as PGP reads it: from the first line that
// begins with "-----BEGIN PGP " and ends in five dashes (blanks and tabs at
// the end aside) to its END line ("-----END PGP SIGNATURE-----" for a
// clear-signed text), or to the last line when there is none.  Lines count
// from 0, as TextReader reads them.
struct PgpBlock {
  std::string Label;  // "PGP MESSAGE", "PGP PUBLIC KEY BLOCK", ...
  size_t First = 0, Last = 0;
};
bool FindPgpBlock(const std::string& file, PgpBlock& block);
// Writes destination as the bytes of original with its lines first..last
// replaced by the lines of plain, each that is not empty and carries no
// ">" in its first six characters quoted with prefix as RestoreQuotePrefix
// quotes (an empty prefix quotes nothing).  Every other byte of original
// stays as it was; the new lines end as original's lines do.  False when a
// file cannot be read or written (the destination is then the caller's to
// wipe).
bool SpliceBlockText(const std::string& original, size_t first, size_t last,
                     const std::string& plain, const std::string& prefix,
                     const std::string& destination);
