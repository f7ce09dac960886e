/*
 * Keeps the lines of a tagline file in memory and gives them back by index. ReadTaglines takes
 * lines from the reader, ClassifyTaglineLine drops or sorts them, and AddTaglineEntry copies the
 * text into a large block and records its place in a slot. Entry later turns a slot into a view of
 * that block. Blocks are not moved or resized once allocated, so views stay valid until
 * FreeTaglines.
 */
#include "taglines/tagline_store.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/machine.h"
#include "util/text.h"

namespace {

// The line begins with the tag, compared upper-cased.
bool HasTag(std::string_view line, std::string_view tag) {
  if (line.size() < tag.size()) return false;
  for (size_t i = 0; i < tag.size(); ++i)
    if (UpCaseChar(uint8_t(line[i])) != uint8_t(tag[i])) return false;
  return true;
}

}  // namespace

// The text after a tag is kept as it stands: "[comment] Hi" gives TagComment with " Hi", space
// included. A line with some other bracketed start is stored whole as a tagline.
bool ClassifyTaglineLine(std::string_view line, uint8_t& kind, std::string_view& text) {
  if (line.empty() || line[0] == '%' || line[0] == ';') return false;
  if (line[0] != '[') {
    kind = TagTagline;
    text = line;
  } else if (HasTag(line, "[COMMENT]")) {
    kind = TagComment;
    text = line.substr(9);
  } else if (HasTag(line, "[ALTLIST]")) {
    kind = TagAltList;
    text = line.substr(9);
  } else {
    kind = TagTagline;
    text = line;
  }
  return true;
}

// ---- The store ----------------------------------------------------------------

TaglineEntry TaglineStore::Entry(int32_t i) const {
  TaglineEntry e;
  // An index out of range gives an empty tagline entry.
  if (i < 0 || i >= TagCount) return e;
  const Slot& s = Slots[i];
  // An empty text has no room of its own, and there may be no block at all.
  if (s.Length > 0) e.Text = std::string_view(Blocks[s.Block].get() + s.At, s.Length);
  e.TagKind = s.Kind;
  return e;
}

bool TaglineStore::AddTaglineEntry(std::string_view text, uint8_t kind) {
  if (text.size() > TaglineTextMax) text = text.substr(0, TaglineTextMax);
  if (TagCount == std::numeric_limits<int32_t>::max()) return false;
  // The array doubles from 1024 slots. If realloc fails, the old array is still valid and still
  // owned by Slots.
  if (size_t(TagCount) == SlotRoom) {
    size_t room = SlotRoom == 0 ? 1024 : SlotRoom * 2;
    void* grown = std::realloc(Slots, room * sizeof(Slot));
    if (!grown) return false;
    Slots = static_cast<Slot*>(grown);
    SlotRoom = room;
    ++Grown;
  }
  // A text is not split over two blocks: with 100 bytes left, one of 120 starts a new block and
  // the 100 stay unused. BlockUsed starts equal to BlockSize, so the first text that is not empty
  // allocates a block.
  if (BlockSize - BlockUsed < text.size()) {
    if (Blocks.size() == std::numeric_limits<uint32_t>::max()) return false;
    std::unique_ptr<char[]> block(new (std::nothrow) char[BlockSize]);
    if (!block) return false;
    Blocks.push_back(std::move(block));
    BlockUsed = 0;
    ++Grown;
  }
  // An empty text needs no room (Entry gives it without a block).
  uint32_t blockNo = Blocks.empty() ? 0 : uint32_t(Blocks.size() - 1);
  if (!text.empty()) std::memcpy(Blocks[blockNo].get() + BlockUsed, text.data(), text.size());
  // At has 16 bits, and a full block has BlockUsed at 65536, so an empty text records 0 instead.
  // Any other text starts at 65535 or below.
  Slots[TagCount] =
      Slot{blockNo, uint16_t(text.empty() ? 0 : BlockUsed), uint8_t(text.size()), kind};
  BlockUsed += text.size();
  ++TagCount;
  return true;
}

void TaglineStore::FreeTaglines() {
  std::free(Slots);
  Slots = nullptr;
  SlotRoom = 0;
  // The swap also gives up the vector's capacity, which clear() would keep. Grown is not reset, as
  // it counts allocations rather than what is held.
  std::vector<std::unique_ptr<char[]>>().swap(Blocks);
  BlockUsed = BlockSize;
  TagCount = 0;
}

size_t TaglineStore::HeldBytes() const {
  return SlotRoom * sizeof(Slot) + Blocks.size() * BlockSize +
         Blocks.capacity() * sizeof(Blocks[0]);
}

// ---- Reading a file -------------------------------------------------------------

TaglineRead ReadTaglines(TextReader& in, TaglineStore& store,
                         const std::function<void(int32_t)>& progress) {
  store.FreeTaglines();
  Machine& m = M();
  // Free memory changes only when the store takes some, so it is measured
  // again only then.
  int64_t free = m.FreeHeap(), limit = TaglineMemoryBefore;
  uint64_t measured = store.Allocations();
  std::string line;
  for (;;) {
    if (store.Allocations() != measured) {
      measured = store.Allocations();
      free = m.FreeHeap();
    }
    // Memory ran low: whole only when nothing is left to read.
    if (free < limit && in.ReadLine(line, 0)) return TaglineRead::MemoryLow;
    // With memory low, the read just above has already returned false, so this test goes straight
    // on to tell a clean end from a read error.
    if (free < limit || !in.ReadLine(line, TaglineTextMax)) {
      if (!in.Failed()) return TaglineRead::Whole;
      store.FreeTaglines();
      return TaglineRead::Unreadable;
    }
    uint8_t kind;
    std::string_view text;
    if (ClassifyTaglineLine(line, kind, text)) {
      if (!store.AddTaglineEntry(text, kind)) return TaglineRead::MemoryLow;
      if (store.TagCount % 45 == 0 && progress) progress(store.TagCount);
    }
    limit = TaglineMemoryAfter;
  }
}
