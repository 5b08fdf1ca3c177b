#include "console/headless.h"

#include <algorithm>
#include <memory>

#include "console/console.h"
#include "console/screen.h"

namespace console {

namespace {

const WriteTally* installed_tally = nullptr;

}  // namespace

// The back end that holds a tally goes only when console::install() puts
// another in its place, which makes the screen anew without the tally.
WriteTally::~WriteTally() {
    if (installed_tally == this) installed_tally = nullptr;
}

void WriteTally::attach(const Screen& screen) {
    counts_.fill(0);
    screen.write_tally_ = counts_.data();
}

HeadlessBackend& install_headless() {
    auto backend = std::make_unique<HeadlessBackend>();
    HeadlessBackend& ref = *backend;
    install(std::move(backend));
    // The screen is made anew with the back end: count its writes.
    ref.tally_.attach(screen());
    installed_tally = &ref.tally_;
    return ref;
}

std::uint32_t cell_writes(int column, int row) {
    return installed_tally != nullptr ? installed_tally->at(column, row) : 0;
}

void HeadlessBackend::type(const std::vector<int>& bytes) {
    // With the clock at 100 and the last queued byte due at 250, new bytes get 250, keeping time
    // order.
    const std::int64_t at = pending_.empty() ? now_ms_ : std::max(now_ms_, pending_.back().at_ms);
    for (const int b : bytes) pending_.push_back({at, b & 0xFF});
}

void HeadlessBackend::type(std::initializer_list<std::vector<int>> key_list) {
    for (const auto& k : key_list) type(k);
}

void HeadlessBackend::type_at(std::int64_t at_ms, const std::vector<int>& bytes) {
    // Keep the queue ordered by time; a key's bytes stay together.
    auto pos = std::find_if(pending_.begin(), pending_.end(),
                            [at_ms](const Pending& p) { return p.at_ms > at_ms; });
    // insert() invalidates deque iterators, so the position is renewed from its result; stepping
    // past it keeps the bytes in order.
    for (const int b : bytes) pos = std::next(pending_.insert(pos, {at_ms, b & 0xFF}));
}

void HeadlessBackend::present(const Screen& screen) {
    ++presents_;
    if (shown_.update(screen)) ++updates_;
}

void HeadlessBackend::arrive() {
    while (!pending_.empty() && pending_.front().at_ms <= now_ms_) {
        const auto first = static_cast<std::uint8_t>(pending_.front().byte);
        pending_.pop_front();
        // The bytes of one key are scripted together: 0, then the scan code.
        const bool extended =
            first == key::extended && !pending_.empty() && pending_.front().at_ms <= now_ms_;
        if (extended) {
            buffer_.push_extended(static_cast<std::uint8_t>(pending_.front().byte));
            pending_.pop_front();
        } else {
            buffer_.push_plain(first);
        }
    }
}

bool HeadlessBackend::key_waiting() {
    arrive();
    return !buffer_.empty();
}

void HeadlessBackend::wait_key() {
    arrive();
    if (!buffer_.empty()) return;
    if (pending_.empty()) throw ScriptExhausted();
    // Nothing else can happen while waiting: jump the clock to the next key.
    now_ms_ = std::max(now_ms_, pending_.front().at_ms);
    arrive();
}

int HeadlessBackend::read_key() {
    wait_key();
    const int b = buffer_.front();
    buffer_.pop();
    return b;
}

void HeadlessBackend::sleep(std::chrono::milliseconds duration) {
    now_ms_ += duration.count();
    if (sleep_hook_) sleep_hook_();
}

}  // namespace console
