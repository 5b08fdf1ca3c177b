// Reading keys into pressedkey and extendedkey.
#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "kubomat.h"
#include "support/fresh_state.h"

namespace {

namespace keys = console::keys;

struct KeyCase {
    const char* name;
    std::vector<int> bytes;
    int pressed;
    int extended;
    int abort;
};

// Esc is told by the plain byte 27, not by the number: as the scan code of an extended key, 27
// must not count as an abort. The 255 must come back as 255, not as a negative number.
const KeyCase key_cases[] = {
    {"Enter is stored as space", keys::enter, 32, 0, 0},
    {"space", keys::space, 32, 0, 0},
    {"Up", keys::up, 0, 72, 0},
    {"Down", keys::down, 0, 80, 0},
    {"Left", keys::left, 0, 75, 0},
    {"Right", keys::right, 0, 77, 0},
    {"Esc", keys::esc, 27, 0, 1},
    {"a letter", {'q'}, 'q', 0, 0},
    {"an extended key with scan code 27 is not Esc", {0, 27}, 0, 27, 0},
    {"F1", {0, 59}, 0, 59, 0},
    {"byte 255", {255}, 255, 0, 0},
};

class Keys : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_state::reset();
        // The test only borrows the backend; it keeps a pointer to type keys and to ask for the
        // time, and never deletes it.
        hb = &console::install_headless();
    }
    console::HeadlessBackend* hb = nullptr;
};

TEST_F(Keys, BothReadsDecodeEveryKeyTheSameWay) {
    for (const KeyCase& c : key_cases) {
        SCOPED_TRACE(c.name);
        for (const bool waiting : {false, true}) {
            // No case expects 99 in either variable, so a read that forgets to set one of them
            // shows up, even where the right value is 0.
            kubomat::pressedkey = 99;
            kubomat::extendedkey = 99;
            hb->type(c.bytes);
            if (waiting)
                kubomat::waitkeypress();
            else
                kubomat::readkeypress();
            EXPECT_EQ(kubomat::pressedkey, c.pressed);
            EXPECT_EQ(kubomat::extendedkey, c.extended);
            EXPECT_EQ(kubomat::checkabort(), c.abort);
            EXPECT_EQ(hb->keys_left(), 0u) << "both bytes of a key are taken by one read";
        }
    }
}

TEST_F(Keys, PlainKeyAfterAnArrowClearsTheExtendedCode) {
    // Two keys are queued in one call, and each read takes just one: first both bytes of Left,
    // then 'x'.
    hb->type({keys::left, {'x'}});
    kubomat::readkeypress();
    EXPECT_EQ(kubomat::extendedkey, 75);
    kubomat::readkeypress();
    EXPECT_EQ(kubomat::pressedkey, 'x');
    EXPECT_EQ(kubomat::extendedkey, 0);
}

TEST_F(Keys, ReadWithNoKeyWaitingChangesNothing) {
    hb->type(keys::esc);
    kubomat::readkeypress();
    // Finds no key and keeps the last result, so an Esc still counts as an abort until another key
    // is read.
    kubomat::readkeypress();
    EXPECT_EQ(kubomat::checkabort(), 1);
    hb->type(keys::right);
    kubomat::readkeypress();
    kubomat::readkeypress();
    EXPECT_EQ(kubomat::pressedkey, 0);
    EXPECT_EQ(kubomat::extendedkey, 77);
    EXPECT_EQ(kubomat::checkabort(), 0);
}

TEST_F(Keys, ReadkeypressNeverWaits) {
    hb->type_at(500, keys::up);
    kubomat::readkeypress();
    EXPECT_EQ(kubomat::extendedkey, 0);
    // The backend's time hasn't moved, which shows that the read returned at once instead of
    // waiting for the key at 500.
    EXPECT_EQ(hb->now_ms(), 0);
}

TEST_F(Keys, WaitkeypressWaitsForALaterKey) {
    hb->type_at(500, keys::up);
    kubomat::waitkeypress();
    EXPECT_EQ(kubomat::extendedkey, 72);
    // The wait ends exactly when the key arrives, with no extra time added.
    EXPECT_EQ(hb->now_ms(), 500);
}

}  // namespace
