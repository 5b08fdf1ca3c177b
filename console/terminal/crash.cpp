#include "terminal/crash.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstddef>
#include <utility>
#include <vector>

#include "terminal/undo.h"

namespace console::term::signals {

namespace {

constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What the crash signals had before ours, by signal number: read by the
// handler, so kept where no destructor can take it away first.
constexpr int kCrashSignalsBelow = 1 + std::max({SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT});
std::array<struct sigaction, kCrashSignalsBelow> g_crash_previous{};

void on_crash_signal(int signal_number, siginfo_t* info, void*) {
    give_back_for_crash();
    // Handed over: a fault happens again on return, now for the handler that
    // was there before or the default action; a sent signal is sent again.
    if (signal_number > 0 && static_cast<std::size_t>(signal_number) < g_crash_previous.size())
        ::sigaction(signal_number, &g_crash_previous[static_cast<std::size_t>(signal_number)],
                    nullptr);
    if (info == nullptr || info->si_code <= 0) ::raise(signal_number);
}

// The signal stack for the crash path, unless one is set up already (the
// sanitizers make their own).
class SignalStack {
  public:
    SignalStack() {
        stack_t found{};
        if (::sigaltstack(nullptr, &found) == 0 && !(found.ss_flags & SS_DISABLE) &&
            found.ss_size >= kSize)
            return;
        memory_ = std::make_unique<char[]>(kSize);
        stack_t ours{};
        ours.ss_sp = memory_.get();
        ours.ss_size = kSize;
        if (::sigaltstack(&ours, &found_) == 0) {
            installed_ = true;
        } else {
            memory_.reset();
        }
    }
    ~SignalStack() {
        if (installed_) ::sigaltstack(&found_, nullptr);
    }
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

  private:
    static constexpr std::size_t kSize = 64 * 1024;
    std::unique_ptr<char[]> memory_;
    stack_t found_{};
    bool installed_ = false;
};

}  // namespace

bool is_crash(int signal_number) {
    return std::find(kCrashSignals.begin(), kCrashSignals.end(), signal_number) !=
           kCrashSignals.end();
}

struct CrashPath::State {
    SignalStack stack;  // before the handlers that run on it, after them out
    std::vector<std::pair<int, struct sigaction>> found;
};

CrashPath::CrashPath() : state_(std::make_unique<State>()) {
    for (const int s : kCrashSignals) {
        struct sigaction before {};
        if (::sigaction(s, nullptr, &before) != 0) continue;
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
        g_crash_previous[static_cast<std::size_t>(s)] = before;
        struct sigaction action {};
        action.sa_sigaction = on_crash_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        if (::sigaction(s, &action, nullptr) == 0) state_->found.emplace_back(s, before);
    }
}

CrashPath::~CrashPath() {
    for (auto it = state_->found.rbegin(); it != state_->found.rend(); ++it)
        ::sigaction(it->first, &it->second, nullptr);
}

}  // namespace console::term::signals
