#include <gtest/gtest.h>

#include "harness.h"

TEST(Terminal, Placeholder) { SUCCEED(); }
