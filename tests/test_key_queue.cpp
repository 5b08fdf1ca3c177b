// The console's keyboard buffer, which every back end fills: fifteen keys,
// the rest dropped all but the last; and the terminal's input, read on
// meanwhile so that nothing waits in the kernel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/keys.h"
#include "terminal/input.h"
#include "terminal/keydecoder.h"

namespace {

using console::KeyQueue;
using console::term::Input;

// Pops one byte at a time until the queue is empty, so the caller's queue is used up and an
// extended key fills two entries of the result: fourteen letters and one arrow give sixteen
// numbers.
std::vector<int> drain(KeyQueue& queue) {
    std::vector<int> bytes;
    while (!queue.empty()) {
        bytes.push_back(queue.front());
        queue.pop();
    }
    return bytes;
}

TEST(KeyQueue, HoldsFifteenKeysAndDropsThoseThatComeWhileFullButTheLast) {
    KeyQueue queue;
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(queue.push_plain(static_cast<std::uint8_t>('a' + i)));
    EXPECT_TRUE(queue.full());
    // A push into the full queue returns false but still replaces the newest key. The fifteenth
    // letter, 'o', gives way to 'y', then to 'z', then to Up, which leaves 'a' to 'n' and Up.
    EXPECT_FALSE(queue.push_plain('y'));
    EXPECT_FALSE(queue.push_plain('z'));
    EXPECT_FALSE(queue.push_extended(console::key::scan::up));
    EXPECT_EQ(queue.size(), 15u);
    std::vector<int> expected;
    for (int i = 0; i < 14; ++i) expected.push_back('a' + i);
    expected.push_back(console::key::extended);
    expected.push_back(console::key::scan::up);
    EXPECT_EQ(drain(queue), expected);
}

TEST(KeyQueue, AnExtendedKeyCountsOnceAndComesOutAsZeroThenItsScanCode) {
    KeyQueue queue;
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(queue.push_extended(console::key::scan::left));
    EXPECT_EQ(queue.size(), 15u);
    EXPECT_EQ(queue.bytes(), 30u);
    EXPECT_FALSE(queue.push_plain(' '));
    const std::vector<int> bytes = drain(queue);
    ASSERT_EQ(bytes.size(), 29u);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        EXPECT_EQ(bytes[i], console::key::extended);
        EXPECT_EQ(bytes[i + 1], console::key::scan::left);
    }
    EXPECT_EQ(bytes.back(), ' ');
}

TEST(KeyQueue, AnExtendedKeyHalfReadStaysWholeWhenTheBufferFillsBehindIt) {
    KeyQueue queue;
    EXPECT_TRUE(queue.push_extended(console::key::scan::right));
    EXPECT_EQ(queue.front(), console::key::extended);
    queue.pop();  // its 0 taken, its scan code still to come
    EXPECT_EQ(queue.bytes(), 1u);
    for (int i = 0; i < 14; ++i) EXPECT_TRUE(queue.push_plain('m'));
    EXPECT_FALSE(queue.push_plain('n'));
    EXPECT_EQ(queue.bytes(), 15u);
    std::vector<int> expected{console::key::scan::right};
    for (int i = 0; i < 13; ++i) expected.push_back('m');
    expected.push_back('n');
    EXPECT_EQ(drain(queue), expected);
}

TEST(KeyQueue, TakesRoomAgainAsKeysAreReadAcrossTheRingsEnd) {
    KeyQueue queue;
    std::vector<int> expected;
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(queue.push_plain(static_cast<std::uint8_t>('0' + round % 10)));
        if (round % 3 == 0) {
            ASSERT_TRUE(queue.push_extended(console::key::scan::down));
        }
        // Cutting back to ten keys each round leaves at most twelve before the next cut, so no
        // push meets a full queue. The 40 plain and 14 extended keys are more than three times
        // what the queue can hold at once.
        while (queue.size() > 10) {
            expected.push_back(queue.front());
            queue.pop();
        }
    }
    EXPECT_LE(queue.size(), 10u);
    // What came out is what went in, in order, with nothing lost.
    std::vector<int> all;
    for (int round = 0; round < 40; ++round) {
        all.push_back('0' + round % 10);
        if (round % 3 == 0) {
            all.push_back(console::key::extended);
            all.push_back(console::key::scan::down);
        }
    }
    for (const int byte : drain(queue)) expected.push_back(byte);
    EXPECT_EQ(expected, all);
}

TEST(KeyQueue, DecodedKeysBeyondTheRoomAreDroppedAllButTheLast) {
    console::KeyDecoder decoder;
    decoder.feed(std::string(100, 'q') + "\x1b[A", 0);
    KeyQueue queue;
    // The decoder has to end up empty although 101 keys meet room for fifteen; keys left inside it
    // would come out later, out of their time.
    console::term::take_keys(decoder, queue);
    EXPECT_TRUE(decoder.empty());
    std::vector<int> expected(14, 'q');
    expected.push_back(console::key::extended);
    expected.push_back(console::key::scan::up);
    EXPECT_EQ(drain(queue), expected);
}

// A pipe stands for the terminal.
class Pipe {
  public:
    Pipe() {
        // With both ends at -1 the destructor closes nothing, and a test can tell the failure from
        // read_end().
        if (::pipe2(fds_.data(), O_CLOEXEC) != 0) fds_ = {-1, -1};
    }
    ~Pipe() {
        for (const int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    // A copy would close the same two descriptors a second time.
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int read_end() const { return fds_[0]; }
    void type(const std::string& bytes) const {
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // runs on.
        ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int unread() const {
        // The count stays at -1 if the ioctl fails, so a failure can't pass for an empty pipe.
        int count = -1;
        ::ioctl(fds_[0], FIONREAD, &count);
        return count;
    }
    void hang_up() {
        ::close(fds_[1]);
        // Keeps the destructor from closing the number again, which may belong to another file by
        // then.
        fds_[1] = -1;
    }

  private:
    std::array<int, 2> fds_{-1, -1};
};

// Esc right behind a flood, read in one go with its tail.
TEST(Input, AFloodIsReadToTheEndAndTheKeyTypedAfterItIsKept) {
    Pipe terminal;
    ASSERT_GE(terminal.read_end(), 0);
    Input input(terminal.read_end(), console::KeyDecoder::Options{}, {});
    // Nothing reads until the write returns, so the flood has to fit into the pipe's buffer, 65536
    // bytes by default on Linux; a larger one would block here for good.
    terminal.type(std::string(60000, 'x') + "\x1b");
    ASSERT_TRUE(input.pump());
    EXPECT_EQ(terminal.unread(), 0) << "the flood was left waiting in the pipe";
    // A lone Esc counts once its delay has passed.
    while (input.settle_in()) {
        ASSERT_TRUE(input.wait(input.settle_in(), -1, -1));
        input.settle();
    }
    std::vector<int> expected(14, 'x');
    expected.push_back(console::key::escape);
    EXPECT_EQ(drain(input.keys()), expected);

    // Read empty, as the game reads it every tick, the buffer takes the next
    // keys as they come.
    terminal.type("\x1b[D");
    ASSERT_TRUE(input.pump());
    EXPECT_EQ(drain(input.keys()), (std::vector<int>{0, console::key::scan::left}));
}

TEST(Input, KeysReadWhileDiscardingAreThrownAway) {
    Pipe terminal;
    Input input(terminal.read_end(), console::KeyDecoder::Options{}, {});
    terminal.type("ab");
    ASSERT_TRUE(input.pump());
    input.set_discarding(true);
    EXPECT_TRUE(input.keys().empty()) << "keys queued before the hold are kept";
    terminal.type("\x1b[Bcd");
    ASSERT_TRUE(input.pump());
    EXPECT_TRUE(input.keys().empty());
    EXPECT_EQ(terminal.unread(), 0);
    terminal.type("\x1b");  // a lone Esc, pending when the discarding ends
    ASSERT_TRUE(input.pump());
    // The Esc arrived during the discarding, so the decoder's unfinished byte has to go too.
    // Otherwise settle() could still deliver a 27 that was typed before the switch.
    input.set_discarding(false);
    input.settle();
    EXPECT_TRUE(input.keys().empty());
    EXPECT_FALSE(input.settle_in().has_value());
    terminal.type("e");
    ASSERT_TRUE(input.pump());
    EXPECT_EQ(drain(input.keys()), std::vector<int>{'e'});
}

TEST(Input, TheTerminalsOwnKeyStringsArriveAsTheirScanCodes) {
    Pipe terminal;
    Input input(terminal.read_end(), console::KeyDecoder::Options{},
                {{"\x1bOw", console::key::scan::home}});
    terminal.type("\x1bOw");
    ASSERT_TRUE(input.pump());
    EXPECT_EQ(drain(input.keys()), (std::vector<int>{0, console::key::scan::home}));
}

// The tick's wait reads what came during it, and the key checks after it
// are answered from the queue for a moment; a key that comes after the look
// is read once it has aged, or by the next wait, and none is lost or
// reordered.
TEST(Input, KeysAfterAWaitAreFoundByTheNextLookInTheOrderTyped) {
    using namespace std::chrono_literals;
    Pipe terminal;
    Input input(terminal.read_end(), console::KeyDecoder::Options{}, {});
    terminal.type("ab");
    ASSERT_TRUE(input.wait(5s, -1, -1));
    EXPECT_EQ(terminal.unread(), 0) << "the wait left what came during it unread";
    ASSERT_TRUE(input.read_if_stale());
    EXPECT_EQ(drain(input.keys()), (std::vector<int>{'a', 'b'}));

    // Ran to its time: a look that finds nothing.
    ASSERT_TRUE(input.wait(1ms, -1, -1));
    terminal.type("c");
    ASSERT_TRUE(input.read_if_stale());  // may be answered from the queue
    terminal.type("d");
    std::this_thread::sleep_for(2 * Input::look_lasts);
    ASSERT_TRUE(input.read_if_stale());
    EXPECT_EQ(terminal.unread(), 0) << "a look that has aged does not read the terminal";
    EXPECT_EQ(drain(input.keys()), (std::vector<int>{'c', 'd'}));

    ASSERT_TRUE(input.wait(1ms, -1, -1));
    terminal.type("e");
    ASSERT_TRUE(input.read_if_stale());
    if (input.keys().empty()) {
        ASSERT_TRUE(input.wait(5s, -1, -1));
    }
    EXPECT_EQ(drain(input.keys()), std::vector<int>{'e'});

    terminal.hang_up();
    std::this_thread::sleep_for(2 * Input::look_lasts);
    EXPECT_FALSE(input.read_if_stale()) << "a hang-up is seen once the look has aged";
}

TEST(Input, EndOfInputIsTheTerminalGone) {
    Pipe terminal;
    Input input(terminal.read_end(), console::KeyDecoder::Options{}, {});
    terminal.type("k");
    terminal.hang_up();
    // The false result comes together with the last bytes: 'k' was read before the end of input
    // and is still queued, so a caller can take it after the failure.
    EXPECT_FALSE(input.pump());
    EXPECT_EQ(drain(input.keys()), std::vector<int>{'k'});
}

}  // namespace
