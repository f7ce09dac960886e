// The message viewer's line list: the whole of a text file, read before
// anything is shown, each line cut to 255 characters.
//
// The lines lie one after another in a single block, each as its length,
// its text and its length again, so that a line takes its own length and
// two bytes, and the next and the previous line are one step away whatever
// the size of the file.  A line is named by its place in the block.  There
// is always at least one line: an empty file, or one that cannot be read,
// gives one empty line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using ViewLine = size_t;

class ViewLines {
 public:
  static constexpr size_t LineMax = 255;

  ViewLines();
  ~ViewLines();
  ViewLines(const ViewLines&) = delete;
  ViewLines& operator=(const ViewLines&) = delete;

  // Reads the file as text in place of what was held.  False when it cannot
  // be opened (one empty line is then held).  When memory runs out the
  // lines read so far stay and Whole() is false.
  bool Load(const std::string& path);
  // One empty line.
  void Clear();

  ViewLine First() const { return 0; }
  ViewLine Last() const { return LastLine; }
  // Moves to the next or previous line; false, line unchanged, at the end.
  bool Next(ViewLine& line) const;
  bool Prev(ViewLine& line) const;
  // Moves by up to n lines, following one link a line; gives the lines moved.
  size_t Forward(ViewLine& line, size_t n) const;
  size_t Back(ViewLine& line, size_t n) const;
  std::string_view Text(ViewLine line) const;

  bool Whole() const { return Complete; }
  size_t BlockSize() const { return Size; }

 private:
  bool Add(std::string_view text);
  bool Reserve(size_t bytes);
  void Release();

  uint8_t* Data = nullptr;
  size_t Size = 0, Capacity = 0;
  ViewLine LastLine = 0;
  bool Complete = true;
};
