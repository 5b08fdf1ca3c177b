// The benchmark's view of a terminal screen: what it reads back from
// libvterm after known bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/utf8.h"
#include "vterm_screen.h"

namespace {

using kubomat_bench::VtermScreen;

// Moves the cursor to (column, row), counted from 1.
std::string at(int column, int row) {
    // The escape sequence takes the row first, so the arguments swap places: at(33, 20) gives
    // ESC[20;33H.
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

TEST(VtermScreen, ShowsTextWhereItWasWritten) {
    VtermScreen screen;
    screen.feed(at(33, 20) + "Quit!");
    EXPECT_TRUE(screen.shows(33, 20, "Quit!"));
    // One column left and one row up must both fail, which would expose swapped or zero-based
    // coordinates.
    EXPECT_FALSE(screen.shows(32, 20, "Quit!"));
    EXPECT_FALSE(screen.shows(33, 19, "Quit!"));
    EXPECT_TRUE(screen.row_contains(20, "Quit!"));
    EXPECT_FALSE(screen.row_contains(21, "Quit!"));
    EXPECT_EQ(screen.at(34, 20), U'u');
    EXPECT_EQ(screen.at(1, 1), U' ');
}

TEST(VtermScreen, DecodesAndEncodesCharactersBeyondAscii) {
    const std::string corner = console::utf8::encode(U'\u2554');
    const std::string line = console::utf8::encode(U'\u2550');
    VtermScreen screen;
    // Each of these characters takes three bytes in UTF-8 but one cell, so the third one stands at
    // column 3, not at column 7.
    screen.feed(at(1, 1) + corner + line + line);
    EXPECT_EQ(screen.at(1, 1), U'\u2554');
    EXPECT_EQ(screen.at(3, 1), U'\u2550');
    EXPECT_TRUE(screen.shows(1, 1, corner + line));
    // The prefix is measured in bytes, 3 + 2 * 3 = 9, because row() returns UTF-8 and not one byte
    // per cell.
    EXPECT_EQ(screen.row(1).substr(0, corner.size() + 2 * line.size()), corner + line + line);
    // Text that is not UTF-8 is never shown.
    EXPECT_FALSE(screen.shows(1, 1, std::string(1, corner[0])));
}

TEST(VtermScreen, TextRunningPastTheRightEdgeIsNotShown) {
    VtermScreen screen;
    // Width is 80, so "ab" starts at column 79 and fills the last two cells; "abc" would need a
    // column 81.
    screen.feed(at(VtermScreen::width - 1, 5) + "ab");
    EXPECT_TRUE(screen.shows(VtermScreen::width - 1, 5, "ab"));
    EXPECT_FALSE(screen.shows(VtermScreen::width - 1, 5, "abc"));
    // A row below the screen gives false here, whereas at() throws for the same position.
    EXPECT_FALSE(screen.shows(1, VtermScreen::height + 1, " "));
}

TEST(VtermScreen, ErasingTheScreenLeavesBlanks) {
    VtermScreen screen;
    screen.feed(at(10, 10) + "<>" + "\x1b[2J");
    EXPECT_FALSE(screen.shows(10, 10, "<>"));
    EXPECT_EQ(screen.at(10, 10), U' ');
}

TEST(VtermScreen, BackgroundsCompareAcrossColourSchemes) {
    VtermScreen screen;
    // The same colour as one of eight, and as an entry of 256.
    screen.feed(at(1, 3) + "\x1b[44m<>\x1b[0m" + at(1, 4) + "\x1b[48;5;4m<>\x1b[0m");
    // An entry of the 256-colour cube, and black.
    const int red = 5, green = 0, blue = 0;
    // For red 5, green 0, blue 0 this is 16 + 180 = 196.
    const int entry = 16 + 36 * red + 6 * green + blue;
    screen.feed(at(1, 5) + "\x1b[48;5;" + std::to_string(entry) + "m<>\x1b[0m");
    screen.feed(at(1, 6) + "\x1b[40m<>\x1b[0m");

    EXPECT_EQ(screen.background(1, 3), screen.background(1, 4));
    // Cube steps are uneven: step 0 is 0 and step 5 is 55 + 200 = 255, so the expected background
    // is 0xFF0000.
    const auto level = [](int step) { return step == 0 ? 0u : 55u + 40u * step; };
    EXPECT_EQ(screen.background(1, 5), level(red) << 16 | level(green) << 8 | level(blue));
    EXPECT_EQ(screen.background(1, 6), 0u);
    EXPECT_NE(screen.background(1, 3), screen.background(1, 6));
}

TEST(VtermScreen, ReverseVideoShowsTheForegroundBehind) {
    VtermScreen screen;
    // No reset follows the first "<>", so the red foreground still holds on row 2, where reverse
    // video turns it into the background.
    screen.feed(at(1, 1) + "\x1b[31m<>" + at(1, 2) + "\x1b[7m<>\x1b[0m");
    const std::uint32_t drawn_in_red = screen.background(1, 2);
    EXPECT_NE(drawn_in_red, screen.background(1, 1));
    screen.feed(at(1, 3) + "\x1b[41m<>\x1b[0m");
    EXPECT_EQ(drawn_in_red, screen.background(1, 3));
}

TEST(VtermScreen, AnswersQueriesLikeATerminal) {
    VtermScreen screen;
    std::string replies;
    // The callback is set before the query is fed, since the answer is produced while the bytes
    // are being processed.
    screen.on_reply([&replies](std::string_view reply) { replies += reply; });
    const int column = 7, row = 3;
    screen.feed(at(column, row) + "\x1b[6n");
    // The answer also puts the row first: ESC[3;7R for column 7, row 3.
    EXPECT_EQ(replies, "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "R");
}

}  // namespace
