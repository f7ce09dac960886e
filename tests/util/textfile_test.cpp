/*
 * Checks reading, writing and appending of text files whose lines may end in CR LF, LF or CR and
 * whose last byte may be the DOS end mark 0x1A. The reader reports a style, which the writer takes
 * over so that a file keeps its own kind of line end. Appending has to repair the end of a file
 * first: drop the end mark and finish an unfinished line. The remaining tests cover links, FIFOs
 * and writes that fail part-way.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "fixture.h"
#include "recording_machine.h"
#include "util/textfile.h"

class TextFileTest : public ScriptedTest {
 protected:
  // The style is asked for before a line is read, so the reader must know it as soon as the file
  // is open.
  std::vector<std::string> Lines(const std::string& path, LineEnd* style = nullptr) {
    TextReader in;
    std::vector<std::string> lines;
    EXPECT_TRUE(in.Open(path));
    if (style) *style = in.Style();
    std::string line;
    while (in.ReadLine(line)) lines.push_back(line);
    return lines;
  }
};

TEST_F(TextFileTest, LineEndsEndOfFileByteAndStyle) {
  using V = std::vector<std::string>;
  // The first line end decides the style, and anything but a bare LF counts as CR LF. One 0x1A is
  // dropped if it is the very last byte; elsewhere it is data. The literal is split before "b"
  // because a hex escape would swallow that letter as another digit.
  struct {
    std::string bytes;
    V lines;
    LineEnd style;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}, LineEnd::CrLf},
      {"a\nb", {"a", "b"}, LineEnd::Lf},
      {"a\rb\r", {"a", "b"}, LineEnd::CrLf},
      {"a\n\r\nb\r", {"a", "", "b"}, LineEnd::Lf},
      {"a\r\n\r\n", {"a", ""}, LineEnd::CrLf},
      {"one line", {"one line"}, LineEnd::CrLf},
      {"", {}, LineEnd::CrLf},
      {"a\r\n\x1A", {"a"}, LineEnd::CrLf},
      {"a\x1A", {"a"}, LineEnd::CrLf},
      {"\x1A", {}, LineEnd::CrLf},
      {"a\x1A" "b\n", {"a\x1A" "b"}, LineEnd::Lf},
      {"a\n\x1A\n", {"a", "\x1A"}, LineEnd::Lf},
      {"x\x1A\x1A", {"x\x1A"}, LineEnd::CrLf},
  };
  int n = 0;
  for (auto& c : cases) {
    std::string path = Path("t" + std::to_string(n++));
    WriteFile(path, c.bytes);
    LineEnd style;
    EXPECT_EQ(Lines(path, &style), c.lines) << testing::PrintToString(c.bytes);
    EXPECT_EQ(style, c.style) << testing::PrintToString(c.bytes);
    EXPECT_EQ(TextFileStyle(path), c.style);
  }
}

TEST_F(TextFileTest, LongLinesAndLineEndsAcrossTheBuffer) {
  // The reader's buffer is 8192 bytes: put CR LF pairs and the end byte on
  // its edges, and a line far longer than it.
  for (size_t len : {8190u, 8191u, 8192u, 8193u, 16383u}) {
    // With 8191 characters the CR is the last byte of the first buffer and the LF the first of the
    // next; they must still count as one line end. 16383 does the same at the second edge, and
    // 8190 puts the whole pair just before an edge.
    std::string line(len, 'x');
    WriteFile(Path("edge"), line + "\r\nnext\r\n");
    EXPECT_EQ(Lines(Path("edge")), (std::vector<std::string>{line, "next"})) << len;
    WriteFile(Path("edge"), line + "\x1A");
    EXPECT_EQ(Lines(Path("edge")), (std::vector<std::string>{line})) << len;
    // The same byte is now data, because something follows it. When it sits last in the buffer,
    // the reader can only tell after fetching more.
    WriteFile(Path("edge"), line + "\x1A" + "y");
    EXPECT_EQ(Lines(Path("edge")), (std::vector<std::string>{line + "\x1A" + "y"})) << len;
  }
  std::string huge(300000, 'h');
  WriteFile(Path("huge"), "first\n" + huge + "\nlast");
  LineEnd style;
  EXPECT_EQ(Lines(Path("huge"), &style), (std::vector<std::string>{"first", huge, "last"}));
  EXPECT_EQ(style, LineEnd::Lf);
}

TEST_F(TextFileTest, WritingKeepsTheStyleOfTheFile) {
  TextWriter out;
  ASSERT_TRUE(out.Create(Path("new")));
  // Without a style given, the writer uses CR LF. `Write` adds no line end, so the next two calls
  // make up one line.
  out.WriteLine("one");
  out.Write("tw");
  out.WriteLine("o");
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(ReadFile(Path("new")), "one\r\ntwo\r\n");

  // Each file is repaired before the new line goes in. "a" with an end mark becomes "a" CR LF
  // first; text put behind the mark would otherwise follow an end-of-file byte.
  struct {
    std::string before, after;
  } cases[] = {
      {"a\nb\n", "a\nb\nadded\n"},
      {"a\r\nb\r\n", "a\r\nb\r\nadded\r\n"},
      {"a\nno end", "a\nno end\nadded\n"},
      {"a\r\n\x1A", "a\r\nadded\r\n"},
      {"a\x1A", "a\r\nadded\r\n"},
      {"", "added\r\n"},
  };
  for (auto& c : cases) {
    WriteFile(Path("app"), c.before);
    ASSERT_TRUE(out.Append(Path("app")));
    out.WriteLine("added");
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(ReadFile(Path("app")), c.after) << testing::PrintToString(c.before);
  }
  ASSERT_TRUE(out.Append(Path("missing")));
  out.WriteLine("x");
  out.Close();
  EXPECT_EQ(ReadFile(Path("missing")), "x\r\n");

  // Lines read from an LF file go back out with LF.
  TextReader in;
  ASSERT_TRUE(in.Open(Path("app")));
  WriteFile(Path("lf"), "p\nq\n");
  // The reader is still open on `app`, a CR LF file. Opening another must start afresh, or the old
  // style or lines would reach the copy.
  ASSERT_TRUE(in.Open(Path("lf")));
  ASSERT_TRUE(out.Create(Path("copy"), in.Style()));
  std::string line;
  while (in.ReadLine(line)) out.WriteLine(line);
  out.Close();
  EXPECT_EQ(ReadFile(Path("copy")), "p\nq\n");
}

TEST_F(TextFileTest, WritersNeverGoThroughALink) {
  WriteFile(Path("target"), "keep");
  ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
  TextWriter out;
  EXPECT_FALSE(out.Create(Path("link")));
  EXPECT_FALSE(out.Append(Path("link")));
  // After a refused open the writer holds no file, and writing reports that by its result.
  EXPECT_FALSE(out.WriteLine("x"));
  EXPECT_EQ(ReadFile(Path("target")), "keep");
  TextReader in;
  EXPECT_FALSE(in.Open(Path("missing")));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(in.Open(Path("fifo")));  // refused, not waited on
  EXPECT_FALSE(out.Append(Path("fifo")));
  std::string line;
  EXPECT_FALSE(in.ReadLine(line));
}

TEST_F(TextFileTest, AppendingLinesEndsTheLastLineFollowsTheStyleAndUndoesAFailure) {
  const std::string src = Dir + "/src", dst = Dir + "/dst";
  struct {
    std::string Source, Destination, After;
  } cases[] = {
      {"x\ny\n", "a\r\nb", "a\r\nb\r\nx\r\ny\r\n"},  // the last line ended first
      {"x\r\ny", "a\n\x1A", "a\nx\ny\n"},            // 0x1A dropped, LF kept
      {"x\ny\n", "", "x\ny\n"},                      // empty: the source's style
  };
  for (auto& c : cases) {
    WriteFile(src, c.Source);
    WriteFile(dst, c.Destination);
    EXPECT_TRUE(AppendTextLines(src, dst));
    EXPECT_EQ(ReadFile(dst), c.After);
  }
  std::remove(dst.c_str());
  // `src` still holds the LF lines of the last case, and a missing destination takes over that
  // style just as an empty one does.
  EXPECT_TRUE(AppendTextLines(src, dst));
  EXPECT_EQ(ReadFile(dst), "x\ny\n");
  struct stat st {};
  ASSERT_EQ(stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A file can't be appended to itself, since the reading would run into the lines just added.
  EXPECT_FALSE(AppendTextLines(dst, dst));
  EXPECT_EQ(ReadFile(dst), "x\ny\n");

  // A write that fails half way leaves the destination as it was.
  RecordingMachine failing;
  InstallMachine(&failing);
  WriteFile(src, std::string(20000, 's') + "\r\n");
  WriteFile(dst, "kept\r\nline");
  // The source is 20002 bytes long, so the limit is reached well inside its only line.
  failing.WritesAllowed = 9000;
  EXPECT_FALSE(AppendTextLines(src, dst));
  EXPECT_EQ(ReadFile(dst), "kept\r\nline");
  // Its end mark too, when there is room for it again.
  WriteFile(dst, "kept\r\n\x1A");
  failing.WritesAllowed = 9000;
  EXPECT_FALSE(AppendTextLines(src, dst));
  // The 0x1A was dropped for the append. Cutting the file back needs no write, but restoring the
  // mark does, and the limit is used up; the text itself is whole.
  EXPECT_EQ(ReadFile(dst), "kept\r\n");
  std::remove(dst.c_str());
  failing.WritesAllowed = 9000;
  EXPECT_FALSE(AppendTextLines(src, dst));
  // A destination that the append itself created is removed again.
  EXPECT_FALSE(Exists(dst));
  // `failing` is local to this test, so the fixture's machine has to be back in place before it
  // goes out of scope.
  InstallMachine(&Mach);
}
