// Waiting for what a program shows: the one polling loop of the harnesses.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

namespace e2e {

// Calls `holds` (which looks at the screen afresh and tests it) every
// `interval` until it is true or `timeout` has passed. A look that throws
// counts as "not yet". On failure the result says what was awaited and the
// last error; the caller adds the last screen it saw.
template <typename Holds>
testing::AssertionResult poll_until(Holds&& holds, std::string_view what,
                                    std::chrono::milliseconds timeout,
                                    std::chrono::milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string error;
    for (;;) {
        try {
            if (holds()) return testing::AssertionSuccess();
            error.clear();
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(interval);
    }
    auto failure = testing::AssertionFailure();
    failure << "timed out after " << timeout.count() << " ms waiting for: " << what << "\n";
    if (!error.empty()) failure << "last error: " << error << "\n";
    return failure;
}

}  // namespace e2e
