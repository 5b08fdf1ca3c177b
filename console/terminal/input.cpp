#include "terminal/input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string_view>

#include "console/keys.h"
#include "terminal/clock.h"
#include "terminal/os.h"

namespace console::term {

namespace {

// Reading stops after this much in one go, so that a flood cannot keep the
// game from its next tick; the rest is read at the next look.
constexpr std::size_t kReadChunk = 4096;
// With 4096 bytes a read, one pump() takes at most 1 MiB.
constexpr int kReadsAtOnce = 256;

}  // namespace

void take_keys(KeyDecoder& decoder, KeyQueue& queue) {
    while (!decoder.empty()) {
        const std::uint8_t byte = decoder.front();
        decoder.pop();
        // The decoder queues an extended key's 0 and scan code together, so the pair is rejoined
        // here and fills one slot.
        if (byte == key::extended && !decoder.empty()) {
            const std::uint8_t scan_code = decoder.front();
            decoder.pop();
            queue.push_extended(scan_code);
        } else {
            queue.push_plain(byte);
        }
    }
}

Input::Input(int fd, KeyDecoder::Options options, const std::vector<KeyString>& keys)
    : fd_(fd), decoder_(options) {
    for (const KeyString& key : keys) decoder_.add(key.sequence, key.scan_code);
}

bool Input::pump() {
    looked_at_.reset();
    std::array<char, kReadChunk> bytes;  // filled by read() before use
    for (int round = 0; round < kReadsAtOnce; ++round) {
        pollfd input{fd_, POLLIN, 0};
        const timespec now{};
        const int ready = os::wait(std::span(&input, 1), &now);
        if (ready < 0) return errno == EINTR || errno == EAGAIN;
        if (ready == 0) {
            looked();
            break;
        }
        if (!(input.revents & POLLIN)) return false;  // hung up, nothing left to read
        const ssize_t got = ::read(fd_, bytes.data(), bytes.size());
        if (got > 0) {
            decoder_.feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)),
                          clock::monotonic_ms());
            take_keys(decoder_, queue_);
            if (discarding_) queue_.clear();
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) break;
        return false;  // end of input or a read error: the terminal has gone
    }
    return true;
}

bool Input::read_if_stale() {
    if (looked_at_ && clock::monotonic() - *looked_at_ < look_lasts) return true;
    return pump();
}

void Input::settle() {
    if (!decoder_.deadline()) return;
    decoder_.idle(clock::monotonic_ms());
    take_keys(decoder_, queue_);
    if (discarding_) queue_.clear();
}

std::optional<std::chrono::nanoseconds> Input::settle_in() const {
    const auto deadline = decoder_.deadline();
    if (!deadline) return std::nullopt;
    // An overdue deadline gives 1 ms, not a zero or negative wait; a distant one is cut to 1000
    // ms.
    const std::int64_t left = std::clamp<std::int64_t>(*deadline - clock::monotonic_ms(), 1, 1000);
    return std::chrono::milliseconds(left);
}

void Input::set_discarding(bool on) {
    if (discarding_ && !on) {
        // A lone Esc or a sequence begun while discarding goes with it.
        decoder_.idle(std::numeric_limits<std::int64_t>::max());
        take_keys(decoder_, queue_);
    }
    discarding_ = on;
    // Runs on every call, so keys the decoder has just given up and those queued earlier go alike.
    queue_.clear();
}

bool Input::wait(std::optional<std::chrono::nanoseconds> timeout, int wake_fd, int stop_fd) {
    std::array<pollfd, 3> fds{{{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}}};
    timespec span{};
    if (timeout) span = clock::to_timespec(*timeout);
    const int ready = timed_wait_(fds, timeout ? &span : nullptr);
    if (ready < 0) return errno == EINTR || errno == EAGAIN;
    if (wake_fd >= 0 && (fds[1].revents & POLLIN)) wake_ready_ = true;
    if (stop_fd >= 0 && (fds[2].revents & POLLIN)) stop_ready_ = true;
    if (fds[0].revents & POLLIN) return pump();
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    // Ran to its time, or ended for a signal: nothing came from the
    // terminal meanwhile.
    looked();
    return true;
}

}  // namespace console::term
