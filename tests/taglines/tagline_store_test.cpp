// The tagline store: how the lines of a tagline file are kept, in what
// order, how long, and what happens when free memory runs low.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "taglines/tagline_store.h"
#include "taglines_fixture.h"

namespace {

struct Kept {
  std::string Text;
  uint8_t Kind;
  bool operator==(const Kept&) const = default;
};

class StoreTest : public TaglinesTest {
 protected:
  // Reads the file into the store: what it holds and the progress counts.
  TaglineRead Read(const std::string& bytes, std::vector<int32_t>* progress = nullptr) {
    WriteFile(Path("T.TAG"), bytes);
    TextReader in;
    EXPECT_TRUE(in.Open(Path("T.TAG")));
    return ReadTaglines(in, Store, [progress](int32_t n) {
      if (progress) progress->push_back(n);
    });
  }
  std::vector<Kept> Entries() const {
    std::vector<Kept> out;
    for (int32_t i = 0; i < Store.TagCount; ++i)
      out.push_back({std::string(Store.Entry(i).Text), Store.Entry(i).TagKind});
    return out;
  }
  TaglineStore Store;
};

TEST_F(StoreTest, LinesAreKeptByKindInFileOrder) {
  const std::string nul("nul\0byte", 8);
  Read("Why\r\n"
       "\r\n"
       "; a remark\r\n"
       "% another\n"
       "[COMMENT] Funny ones\r"
       "[comment]lower\r\n"
       "[AltList]/tags/other.tag Other taglines\r\n"
       " [COMMENT] begins with a blank\r\n"
       "   \r\n"
       "[COMMENT\r\n" +
       nul + "\r\n" +
       "last\x1A");
  EXPECT_EQ(Entries(), (std::vector<Kept>{{"Why", TagTagline},
                                          {" Funny ones", TagComment},
                                          {"lower", TagComment},
                                          {"/tags/other.tag Other taglines", TagAltList},
                                          {" [COMMENT] begins with a blank", TagTagline},
                                          {"   ", TagTagline},
                                          {"[COMMENT", TagTagline},
                                          {nul, TagTagline},
                                          {"last", TagTagline}}));
}

TEST_F(StoreTest, AMixedFileCountsItsEntriesAndShowsProgressEvery45) {
  std::string file;
  for (int i = 1; i <= 100; ++i) {
    file += "Tagline " + std::to_string(i) + "\r\n";
    if (i % 30 == 0) file += "[COMMENT]c" + std::to_string(i) + "\r\n";
    if (i % 45 == 0) file += "[ALTLIST]f" + std::to_string(i) + "\r\n";
    if (i % 25 == 0) file += "\r\n";
    if (i % 20 == 0) file += (i % 40 ? ";" : "%") + std::string("skip\r\n");
  }
  std::vector<int32_t> progress;
  EXPECT_EQ(Read(file, &progress), TaglineRead::Whole);
  EXPECT_EQ(Store.TagCount, 105);
  EXPECT_EQ(progress, (std::vector<int32_t>{45, 90}));
  EXPECT_EQ(Entries().front(), (Kept{"Tagline 1", TagTagline}));
  EXPECT_EQ(Entries()[30], (Kept{"c30", TagComment}));
  EXPECT_EQ(Entries().back(), (Kept{"Tagline 100", TagTagline}));
}

TEST_F(StoreTest, LongLinesAreCutTo255) {
  Read(std::string(300, 'x') + "\r\n[COMMENT]" + std::string(300, 'c') + "\r\n" +
       std::string(100000, 'y'));
  ASSERT_EQ(Store.TagCount, 3);
  EXPECT_EQ(Store.Entry(0).Text, std::string(255, 'x'));
  EXPECT_EQ(Store.Entry(1).Text, std::string(246, 'c'));
  EXPECT_EQ(Store.Entry(2).Text, std::string(255, 'y'));
}

TEST_F(StoreTest, NothingButSkippedLinesGivesAnEmptyStore) {
  Read("\r\n;one\r\n\r\n;two\n\n");
  EXPECT_EQ(Store.TagCount, 0);
  Read("");
  EXPECT_EQ(Store.TagCount, 0);
}

// Empty texts take no room in a block: a file of nothing else has none.
TEST_F(StoreTest, AFileOfEmptyCommentsAndLinksReadsBack) {
  Read("; empty tags only\r\n[COMMENT]\r\n[altlist]\r\n");
  EXPECT_EQ(Entries(), (std::vector<Kept>{{"", TagComment}, {"", TagAltList}}));
}

TEST_F(StoreTest, ASecondFileReplacesTheFirst) {
  Read("one\r\ntwo\r\n");
  Read("three\r\n");
  EXPECT_EQ(Entries(), (std::vector<Kept>{{"three", TagTagline}}));
}

TEST_F(StoreTest, ManyEntriesSpanSeveralBlocksAndStayWhole) {
  std::string file;
  for (int i = 0; i < 5000; ++i) file += std::string(size_t(i % 256), char('a' + i % 26)) + "\n";
  Read(file);
  // Empty lines are skipped: one in 256.
  ASSERT_EQ(Store.TagCount, 5000 - 20);
  int32_t e = 0;
  for (int i = 0; i < 5000; ++i) {
    if (i % 256 == 0) continue;
    ASSERT_EQ(Store.Entry(e++).Text, std::string(size_t(std::min(i % 256, 255)), char('a' + i % 26)));
  }
}

TEST_F(StoreTest, LowMemoryStopsTheLoadWithTheEntriesReadSoFar) {
  std::string file;
  auto line = [](int i) { return "Tagline number " + std::to_string(i) + " and some words"; };
  for (int i = 0; i < 3000; ++i) file += line(i) + "\r\n";
  // Free memory is what the store has not taken of a budget that holds
  // about half of the file.
  const int64_t budget = 150000;
  Mach2.FreeMemory = [&] { return budget - int64_t(Store.HeldBytes()); };
  EXPECT_EQ(Read(file), TaglineRead::MemoryLow);
  ASSERT_GT(Store.TagCount, 0);
  ASSERT_LT(Store.TagCount, 3000);
  EXPECT_GE(budget - int64_t(Store.HeldBytes()), 0);
  for (int32_t i = 0; i < Store.TagCount; ++i)
    ASSERT_EQ(Store.Entry(i).Text, line(i));

  // Below the limit before the first line: nothing is read.
  Mach2.FreeMemory = [] { return int64_t(16383); };
  EXPECT_EQ(Read(file), TaglineRead::MemoryLow);
  EXPECT_EQ(Store.TagCount, 0);
  // Memory that runs low only after the last line still read it all.
  Mach2.FreeMemory = [&] { return Store.TagCount >= 2 ? int64_t(100) : int64_t(1 << 20); };
  EXPECT_EQ(Read("one\r\ntwo\r\n"), TaglineRead::Whole);
  EXPECT_EQ(Store.TagCount, 2);
}

}  // namespace
