// The tagline store: a whole tagline file in memory, so that the selector
// can scroll, search and pick at random without reading the disk again.
//
// A tagline file is a text file read line by line, each line cut to 255
// characters.  Empty lines and lines that begin with "%" or ";" are
// skipped; "[COMMENT]" and "[ALTLIST]" (the first nine characters, in any
// case) make a comment and a link to another tagline file, holding the rest
// of the line; every other line is a tagline, kept exactly.  Texts are held
// in large blocks, each taking exactly its own length there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/textfile.h"

enum : uint8_t { TagTagline = 0, TagComment = 1, TagAltList = 2 };

constexpr size_t TaglineTextMax = 255;

// One stored line as the selector sees it.  Text points into the store and
// lasts until the store is freed.
struct TaglineEntry {
  std::string_view Text;
  uint8_t TagKind = TagTagline;
};

// How a line of a tagline file is kept: false for a skipped line; else its
// kind and the text to store (a view into line).
bool ClassifyTaglineLine(std::string_view line, uint8_t& kind, std::string_view& text);

class TaglineStore {
 public:
  TaglineStore() = default;
  ~TaglineStore() { FreeTaglines(); }
  TaglineStore(const TaglineStore&) = delete;
  TaglineStore& operator=(const TaglineStore&) = delete;

  int32_t TagCount = 0;     // entries, comments and links included
  std::string TagFileName;  // the loaded file, absolute

  // Entry i (0-based, below TagCount), in file order.
  TaglineEntry Entry(int32_t i) const;
  // Appends an entry (its text cut to 255); false when memory for it
  // cannot be had, the store unchanged.
  bool AddTaglineEntry(std::string_view text, uint8_t kind);
  // Releases every entry.
  void FreeTaglines();
  // Bytes the store holds from the allocator.
  size_t HeldBytes() const;
  // Grows by one each time the store takes memory from the allocator.
  uint64_t Allocations() const { return Grown; }

 private:
  struct Slot {
    uint32_t Block;
    uint16_t At;
    uint8_t Length;
    uint8_t Kind;
  };
  static constexpr size_t BlockSize = 65536;

  Slot* Slots = nullptr;
  size_t SlotRoom = 0;
  std::vector<std::unique_ptr<char[]>> Blocks;
  size_t BlockUsed = BlockSize;  // in the last block
  uint64_t Grown = 0;
};

// Free memory that the loading keeps for the rest of the program: before
// the first line, and after each line.
constexpr int64_t TaglineMemoryBefore = 16384;
constexpr int64_t TaglineMemoryAfter = 8192;

enum class TaglineRead { Whole, MemoryLow, Unreadable };

// Reads an open tagline file into the store (emptied first) as long as
// free memory stays above the limits; progress is called with the count
// every 45 entries.  A read error anywhere leaves the store empty.
TaglineRead ReadTaglines(TextReader& in, TaglineStore& store,
                         const std::function<void(int32_t)>& progress);
