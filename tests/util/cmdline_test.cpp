/*
 * Checks that quoting an argument and then splitting the command line gives the same word back,
 * with a backslash escaping only before a quote, so paths with blanks, quotes or backslashes
 * survive.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "util/cmdline.h"

TEST(CommandLineTest, QuotedArgumentsSplitBackWhole) {
  const char* args[] = {"plain",   "/mail/my reply.tmp", "say \"hi\"", "/a b/ends\\",
                        "x\\\"y z", "back\\slash",        "",          "\"",
                        "a  b",    "trail \\\\"};
  for (const char* arg : args) {
    std::string line = "/usr/bin/ed -x " + QuoteCommandArg(arg) + " last";
    std::vector<std::string> words = SplitCommandLine(line);
    ASSERT_EQ(words.size(), 4u) << line;
    EXPECT_EQ(words[2], arg) << line;
    EXPECT_EQ(words[3], "last");
  }
  EXPECT_EQ(QuoteCommandArg("/mail/reply.tmp"), "/mail/reply.tmp");
  EXPECT_EQ(QuoteCommandArg("/my mail/r\"1"), "\"/my mail/r\\\"1\"");
}

TEST(CommandLineTest, SplitsAsADosRunTime) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitCommandLine("  a   b  "), (V{"a", "b"}));
  EXPECT_EQ(SplitCommandLine("pre\"fix mid\"dle"), (V{"prefix middle"}));
  EXPECT_EQ(SplitCommandLine("a\\\"b c\\d"), (V{"a\"b", "c\\d"}));
  // A quote left open runs to the end of the line and still yields its word.
  EXPECT_EQ(SplitCommandLine("\"unclosed arg"), (V{"unclosed arg"}));
  EXPECT_EQ(SplitCommandLine(""), V{});
}
