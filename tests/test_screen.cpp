#include <gtest/gtest.h>

#include "console/screen.h"

namespace {

using console::Screen;

TEST(Screen, PlaceholderWindowIsWholeScreen) {
    Screen s;
    EXPECT_EQ(s.win().width(), 80);
}

}  // namespace
