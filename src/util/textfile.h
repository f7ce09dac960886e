// Text files.  On reading, a line ends at CR LF, LF or CR, and 0x1A ends the
// file only as its last byte; lines are whole whatever their length.  The
// line-end style of a file is LF when its first line ends in LF alone, else
// CR LF; lines written go out in the style of the file they come from or
// are appended to, and a file written from nothing takes CR LF.
//
//   TextReader in;                       TextWriter out;
//   if (!in.Open(name)) ...              out.Create(work, in.Style());
//   while (in.ReadLine(line)) ...        out.WriteLine(line); out.Close();
#pragma once

#include <cstdint>
#include <string>

enum class LineEnd : uint8_t { CrLf, Lf };

inline const char* LineEndBytes(LineEnd style) { return style == LineEnd::Lf ? "\n" : "\r\n"; }

// The style of an existing file; CR LF when it has no line end or cannot
// be read.
LineEnd TextFileStyle(const std::string& path);
// The same for an open file, read from its current position on (which the
// scan moves).
LineEnd TextHandleStyle(int handle);

class TextReader {
 public:
  TextReader() = default;
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens the file for reading (links followed) and learns its style.
  bool Open(const std::string& path);
  // The next line without its line end; false at the end of the file.
  bool ReadLine(std::string& line);
  // The same, keeping at most keep characters of it; the rest is skipped.
  bool ReadLine(std::string& line, size_t keep);
  // A read failed (which ended the file early).
  bool Failed() const { return ReadError; }
  void Close();
  bool IsOpen() const { return Handle >= 0; }
  LineEnd Style() const { return Ending; }

 private:
  bool Fill();
  // Where the run of bytes from Pos on ends: the next CR, LF or 0x1A.
  size_t RunEnd();

  int Handle = -1;
  bool Finished = false;
  bool ReadError = false;
  LineEnd Ending = LineEnd::CrLf;
  size_t Pos = 0, Len = 0;
  uint8_t Buffer[8192];
};

class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // A new or emptied file (mode 0600 when new, never through a link).
  bool Create(const std::string& path, LineEnd style = LineEnd::CrLf);
  // Appends in the file's own style; a missing or empty file takes fresh
  // (a missing one is created, mode 0600).  A final 0x1A is dropped and a
  // last line without a line end is ended first, so the new lines start
  // lines of their own.
  bool Append(const std::string& path, LineEnd fresh = LineEnd::CrLf);
  bool Write(const std::string& text);  // no line end
  bool WriteLine(const std::string& line);
  // The last byte written or appended after (0 at the start of a file).
  char LastWritten() const { return Last; }
  // Writes what is pending and closes; false when any write failed.
  bool Close();
  bool IsOpen() const { return Handle >= 0; }
  LineEnd Style() const { return Ending; }

 private:
  bool Flush();

  int Handle = -1;
  bool Failed = false;
  LineEnd Ending = LineEnd::CrLf;
  std::string Pending;
  char Last = 0;
};

// Adds every line of source to the end of destination as TextWriter::Append
// does (in the destination's style, its last line ended first); a missing or
// empty destination takes the source's style.  A failed append leaves the
// destination as it was.
bool AppendTextLines(const std::string& source, const std::string& destination);
