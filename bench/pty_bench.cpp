// The real program in a pseudo-terminal: start-up time (and, where valgrind
// is installed, its instructions under callgrind), processor time and
// terminal output while it waits and while a game runs, key-to-screen latency
// and peak memory, measured from outside the way a terminal sees them. A
// probe program on the same terminal back end adds the figures that are hard
// to reach by playing: the output of one removed row, and in-process costs.
//
//   kubomat_pty_bench [--exe PATH] [--probe PATH] [--term NAME] [--quick]
//                     [--dump FILE]
//
// --quick shortens the idle windows and takes fewer samples; --dump writes
// the bytes of each write burst of the idle game, escaped, to FILE. The
// system calls of a game's ticks are counted by strace, where it is on PATH.
//
// Prints one table and exits 0 when every target is met, 1 when one is
// missed, 2 when the measurement itself failed.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/emulator.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    double t_ms;  // since the harness started the child
    std::size_t offset;
    std::size_t bytes;
};

// A burst: output that follows within a few milliseconds of the output before
// it, which is what one present of the console makes.
struct Burst {
    double first_ms;
    double last_ms;
    std::size_t bytes;
};

constexpr double burst_gap_ms = 5.0;

class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

double median(std::vector<double> v) {
    if (v.empty()) return std::nan("");
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double maximum(const std::vector<double>& v) {
    return v.empty() ? std::nan("") : *std::max_element(v.begin(), v.end());
}

double minimum(const std::vector<double>& v) {
    return v.empty() ? std::nan("") : *std::min_element(v.begin(), v.end());
}

// Wake-ups of a process so far: the times it went to sleep and was woken
// (its voluntary context switches, from /proc).
double wakeups(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::strtod(line.c_str() + line.find(':') + 1, nullptr);
    return std::nan("");
}

// A child program on the slave side of a pseudo-terminal of 80x25; every byte
// it writes is read, with the time it was read at.
class PtyChild {
  public:
    PtyChild(const std::string& path, const std::vector<std::string>& args,
             const std::string& term) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        start_ = Clock::now();
        pid_ = forkpty(&fd_, nullptr, nullptr, &size);
        if (pid_ < 0) throw Failure(std::string("forkpty: ") + std::strerror(errno));
        if (pid_ == 0) {
            setenv("TERM", term.c_str(), 1);
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("LC_ALL");
            unsetenv("LC_CTYPE");
            unsetenv("ESCDELAY");
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(path.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        // What the emulator answers goes back to the program, as from a
        // terminal.
        screen_.on_reply([this](std::string_view reply) { replies_ += reply; });
    }
    ~PtyChild() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    pid_t pid() const { return pid_; }
    double now_ms() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    }
    const std::string& output() const { return out_; }
    const e2e::Emulator& screen() const { return screen_; }
    const std::vector<Chunk>& chunks() const { return chunks_; }
    bool ended() const { return eof_; }

    // Reads whatever comes until `deadline_ms`.
    void pump_until(double deadline_ms) {
        while (!eof_) {
            const double left = deadline_ms - now_ms();
            if (left <= 0) return;
            read_some(left);
        }
    }
    void pump_for(double ms) { pump_until(now_ms() + ms); }

    // Waits until the screen shows what `shown` looks for; returns the time
    // of the read that completed it.
    template <typename Predicate>
    std::optional<double> wait_screen(Predicate shown, double timeout_ms) {
        const double deadline = now_ms() + timeout_ms;
        for (;;) {
            if (shown(screen_)) return chunks_.empty() ? 0 : chunks_.back().t_ms;
            if (eof_ || now_ms() >= deadline) return std::nullopt;
            read_some(deadline - now_ms());
        }
    }

    // The start of the output, for messages.
    std::string excerpt() const {
        std::string e;
        for (const char c : out_.substr(0, 160))
            e += c == 0x1B ? std::string("\\e") : std::string(1, c);
        return e;
    }

    // Waits for the next output, then for a pause of `quiet_ms`: returns the
    // burst's first and last read times, or nothing if no output came.
    std::optional<Burst> next_burst(double timeout_ms, double quiet_ms = burst_gap_ms) {
        const std::size_t seen = chunks_.size();
        const double deadline = now_ms() + timeout_ms;
        while (chunks_.size() == seen) {
            if (eof_ || now_ms() >= deadline) return std::nullopt;
            read_some(deadline - now_ms());
        }
        Burst b{chunks_[seen].t_ms, chunks_[seen].t_ms, 0};
        wait_quiet(quiet_ms, 2000);
        for (std::size_t i = seen; i < chunks_.size(); ++i) {
            b.last_ms = chunks_[i].t_ms;
            b.bytes += chunks_[i].bytes;
        }
        return b;
    }

    // Reads until nothing has come for `quiet_ms`; returns the time of the
    // last read.
    double wait_quiet(double quiet_ms, double timeout_ms) {
        const double deadline = now_ms() + timeout_ms;
        for (;;) {
            const double last = chunks_.empty() ? 0 : chunks_.back().t_ms;
            const double until = std::min(deadline, std::max(last, now_ms()) + quiet_ms);
            const std::size_t seen = chunks_.size();
            pump_until(until);
            if (chunks_.size() == seen || eof_ || now_ms() >= deadline)
                return chunks_.empty() ? 0 : chunks_.back().t_ms;
        }
    }

    double send(std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    read_some(1);
                    continue;
                }
                throw Failure(std::string("write to the terminal: ") + std::strerror(errno));
            }
            done += static_cast<std::size_t>(n);
        }
        return now_ms();
    }

    // Processor time of the child so far, in nanoseconds.
    double cpu_ns() const {
        std::ifstream sched("/proc/" + std::to_string(pid_) + "/schedstat");
        double ns = 0;
        if (sched >> ns) return ns;
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 0; fields >> field; ++i) {
            if (i == 11) utime = std::stod(field);
            if (i == 12) stime = std::stod(field);
        }
        return (utime + stime) * 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    // A field of /proc/<pid>/status, in kiB.
    double status_kib(const std::string& name) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1));
        return std::nan("");
    }

    // Waits for the child to end; its exit status, or nothing on timeout.
    std::optional<int> wait_exit(double timeout_ms) {
        const double deadline = now_ms() + timeout_ms;
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (now_ms() >= deadline) return std::nullopt;
            if (eof_)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            else
                read_some(std::min(10.0, deadline - now_ms()));
        }
    }

    std::vector<Burst> bursts_between(double from_ms, double to_ms) const {
        std::vector<Burst> result;
        for (const Chunk& c : chunks_) {
            if (c.t_ms < from_ms || c.t_ms >= to_ms) continue;
            if (!result.empty() && c.t_ms - result.back().last_ms < burst_gap_ms) {
                result.back().last_ms = c.t_ms;
                result.back().bytes += c.bytes;
            } else {
                result.push_back({c.t_ms, c.t_ms, c.bytes});
            }
        }
        return result;
    }

  private:
    void read_some(double timeout_ms) {
        pollfd p{fd_, POLLIN, 0};
        const int wait = static_cast<int>(std::ceil(std::max(0.0, timeout_ms)));
        if (poll(&p, 1, wait) <= 0) return;
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                chunks_.push_back({now_ms(), out_.size(), static_cast<std::size_t>(n)});
                out_.append(buffer, static_cast<std::size_t>(n));
                screen_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
                answer();
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            eof_ = true;  // EIO: the slave side is closed
            return;
        }
    }

    // Sends the emulator's replies; a reply the terminal cannot take now is
    // dropped, as nothing here reads the program's answer to it.
    void answer() {
        if (replies_.empty()) return;
        const ssize_t n = write(fd_, replies_.data(), replies_.size());
        (void)n;
        replies_.clear();
    }

    Clock::time_point start_;
    pid_t pid_ = -1;
    int fd_ = -1;
    bool reaped_ = false;
    bool eof_ = false;
    std::string out_;
    std::string replies_;
    std::vector<Chunk> chunks_;
    e2e::Emulator screen_;
};

// Arrow keys as the terminal sends them: in keypad-transmit mode once the
// program has asked for it.
struct Keys {
    bool application = false;
    std::string left() const { return application ? "\x1bOD" : "\x1b[D"; }
    std::string right() const { return application ? "\x1bOC" : "\x1b[C"; }
};

Keys keys_for(const std::string& output) {
    return Keys{output.find("\x1b[?1h") != std::string::npos};
}

struct Row {
    std::string figure;
    std::string measured;
    std::string target;
    std::optional<bool> met;  // nothing: informational
};

std::string fmt(const char* format, double value) {
    if (std::isnan(value)) return "n/a";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

struct Options {
    std::string exe = KUBOMAT_EXE;
    std::string probe = KUBOMAT_PROBE_EXE;
    std::string term = "xterm-256color";
    double idle_ms = 3000;
    int key_samples = 30;
    int startups = 5;
    std::string dump;  // where to write the game's drop bursts, escaped
};

struct Figures {
    std::vector<double> startup_quit_ms;
    std::vector<double> startup_frame_ms;
    double startup_instructions = std::nan("");  // start to the menu and out, callgrind
    double menu_cpu_pct = std::nan("");
    double menu_bytes = std::nan("");
    double game_cpu_pct = std::nan("");
    double game_window_ms = 0;
    double game_wakeups_per_s = std::nan("");
    // System calls in a game with no key pressed, counted by strace.
    std::vector<double> tick_calls;  // each whole tick's
    double calls_per_s = std::nan("");
    std::map<std::string, double> calls;  // by name, in the ticks counted
    double nochange_extra_bytes = std::nan("");
    double nochange_extra_bursts = std::nan("");
    std::vector<double> drop_bytes;
    std::vector<double> gravity_ms;
    std::vector<double> key_latency_ms;
    int key_discarded = 0;
    double burst_latency_ms = std::nan("");
    double over_cpu_pct = std::nan("");
    double over_bytes = std::nan("");
    double hwm_kib = std::nan("");
    double rss_kib = std::nan("");
    std::optional<int> exit_status;
    std::map<std::string, double> probe;
    double probe_drop_bytes = std::nan("");
    double probe_drop_bursts = std::nan("");
    std::vector<double> probe_shape_drops;  // each shape and direction, empty well
    double probe_removal_bytes = std::nan("");
    double probe_removal_bursts = std::nan("");
    double probe_still_bytes = std::nan("");
};

using Screen = e2e::ScreenView;

// Writes each burst's bytes, control bytes escaped, one burst a line.
void dump_bursts(const std::string& path, const PtyChild& child, const std::vector<Burst>& bursts) {
    std::ofstream out(path);
    for (const Burst& b : bursts) {
        out << b.first_ms << " ms, " << b.bytes << " bytes: ";
        for (const Chunk& c : child.chunks()) {
            if (c.t_ms < b.first_ms || c.t_ms > b.last_ms) continue;
            for (const char ch : child.output().substr(c.offset, c.bytes)) {
                const auto u = static_cast<unsigned char>(ch);
                if (u == 0x1B)
                    out << "\\e";
                else if (u < 0x20 || u == 0x7F)
                    out << "\\x" << std::hex << static_cast<int>(u) << std::dec;
                else
                    out << ch;
            }
        }
        out << "\n";
    }
}

bool frame_shown(const Screen& s) {
    return s.has_text_at("\u2554", 1, 1) && s.has_text_at("\u2557", 80, 1) &&
           s.has_text_at("\u255a", 1, 24) && s.has_text_at("\u255d", 80, 24) &&
           s.row_text(25).find("KUBOMAT V1.0") != std::string::npos;
}
bool menu_shown(const Screen& s) {
    return frame_shown(s) && s.has_text_at("Highscores (Not implemented!)", 33, 16) &&
           s.has_text_at("Start Game", 33, 18) && s.has_text_at("Quit!", 33, 20);
}
bool menu_gone(const Screen& s) {
    return !s.has_text_at("Quit!", 33, 20);
}
bool game_shown(const Screen& s) {
    return frame_shown(s) && s.has_text_at("Lines Crushed: 0", 41, 3);
}
bool over_shown(const Screen& s) {
    return frame_shown(s) && s.has_text_at("*CRASH!*  *BOOM!*  *BAM!*", 27, 12) &&
           s.has_text_at("Lines defeated: ", 29, 14);
}

// Where the well shows cells ("<>" on a colour, where an empty cell is
// black): screen (column, row) of each "<".
std::vector<std::pair<int, int>> well_cells(const Screen& s) {
    std::vector<std::pair<int, int>> cells;
    for (int row = 2; row <= 23; ++row) {
        for (int column = 2; column <= 38; column += 2) {
            const int behind = s.cell(column, row).bg;
            if (s.cell(column, row).ch == "<" && s.cell(column + 1, row).ch == ">" &&
                behind != e2e::dos::black && behind != e2e::default_colour)
                cells.emplace_back(column, row);
        }
    }
    return cells;
}

// Whether the well changed by a sideways move: cells went and came in the
// same rows.
bool moved_sideways(const std::vector<std::pair<int, int>>& before,
                    const std::vector<std::pair<int, int>>& after) {
    std::vector<int> gone, came;
    for (const auto& c : before)
        if (std::find(after.begin(), after.end(), c) == after.end()) gone.push_back(c.second);
    for (const auto& c : after)
        if (std::find(before.begin(), before.end(), c) == before.end()) came.push_back(c.second);
    std::sort(gone.begin(), gone.end());
    std::sort(came.begin(), came.end());
    return !gone.empty() && gone == came;
}

std::string what_came(const PtyChild& child) {
    return "; output began: \"" + child.excerpt() + "\"";
}

// Start-up: from starting the program to the whole menu on the screen.
void measure_startup(const Options& o, Figures& f) {
    for (int run = 0; run < o.startups; ++run) {
        PtyChild child(o.exe, {}, o.term);
        const auto quit =
            child.wait_screen([](const Screen& s) { return s.has_text_at("Quit!", 33, 20); }, 5000);
        const auto menu = child.wait_screen(menu_shown, 5000);
        if (!quit || !menu) throw Failure("the menu never showed" + what_came(child));
        f.startup_quit_ms.push_back(*quit);
        f.startup_frame_ms.push_back(*menu);
        child.wait_quiet(100, 2000);
        child.send("\x1b");
        child.wait_exit(2000);
    }
}

// The program found on PATH, or an empty text.
std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string file = (dir.empty() ? "." : dir) + "/" + name;
        if (access(file.c_str(), X_OK) == 0) return file;
    }
    return {};
}

// Start-up in instructions: the program run under callgrind up to the whole
// menu on the screen, then Esc; the instructions of the whole run (the exit
// after Esc is a few tens of thousands of them). Nothing where valgrind is
// not installed.
void measure_instructions(const Options& o, Figures& f) {
    const std::string valgrind = on_path("valgrind");
    if (valgrind.empty()) return;
    const std::string out = "/tmp/kubomat-bench-callgrind." + std::to_string(getpid());
    {
        PtyChild child(valgrind, {"--tool=callgrind", "--callgrind-out-file=" + out, "-q", o.exe},
                       o.term);
        if (!child.wait_screen(menu_shown, 60000))
            throw Failure("the menu never showed under callgrind" + what_came(child));
        child.wait_quiet(200, 5000);
        child.send("\x1b");
        if (child.wait_exit(60000) != 0) throw Failure("the run under callgrind did not end well");
    }
    std::ifstream counts(out);
    for (std::string line; std::getline(counts, line);)
        if (line.rfind("totals:", 0) == 0)
            f.startup_instructions = std::strtod(line.c_str() + 7, nullptr);
    std::remove(out.c_str());
    if (std::isnan(f.startup_instructions)) throw Failure("callgrind wrote no totals");
}

double cpu_pct(double cpu_ns, double wall_ms) {
    return cpu_ns / (wall_ms * 1e6) * 100;
}

// One run through menu, game and game-over screen.
void measure_session(const Options& o, Figures& f) {
    PtyChild child(o.exe, {}, o.term);
    if (!child.wait_screen(menu_shown, 5000))
        throw Failure("the menu never showed" + what_came(child));
    child.wait_quiet(200, 3000);
    const Keys keys = keys_for(child.output());

    // The menu waits for a key.
    {
        const std::size_t bytes0 = child.output().size();
        const double cpu0 = child.cpu_ns();
        const double t0 = child.now_ms();
        child.pump_for(o.idle_ms);
        f.menu_cpu_pct = cpu_pct(child.cpu_ns() - cpu0, child.now_ms() - t0);
        f.menu_bytes = static_cast<double>(child.output().size() - bytes0);
    }

    // A game with no key pressed.
    child.send("\r");
    if (!child.wait_screen([](const Screen& s) { return game_shown(s) && menu_gone(s); }, 2000))
        throw Failure("Enter in the menu did not start a game");
    child.wait_quiet(30, 1000);
    if (!child.next_burst(1000)) throw Failure("no drop in the first second of a game");
    {
        const double cpu0 = child.cpu_ns();
        const double woken0 = wakeups(child.pid());
        const double t0 = child.now_ms();
        child.pump_for(o.idle_ms + 1000);
        const double t1 = child.now_ms();
        f.game_cpu_pct = cpu_pct(child.cpu_ns() - cpu0, t1 - t0);
        f.game_wakeups_per_s = (wakeups(child.pid()) - woken0) * 1000 / (t1 - t0);
        f.game_window_ms = t1 - t0;
        // Drops come every fifth tick, 250 ms and more apart; anything sooner
        // after the burst before it was written by a tick without a drop.
        const std::vector<Burst> bursts = child.bursts_between(t0, t1);
        double extra_bytes = 0;
        double extra = 0;
        for (std::size_t i = 0; i < bursts.size(); ++i) {
            if (i > 0 && bursts[i].first_ms - bursts[i - 1].first_ms < 200) {
                extra_bytes += static_cast<double>(bursts[i].bytes);
                ++extra;
                continue;
            }
            f.drop_bytes.push_back(static_cast<double>(bursts[i].bytes));
            if (i > 0) f.gravity_ms.push_back(bursts[i].first_ms - bursts[i - 1].first_ms);
        }
        f.nochange_extra_bytes = extra_bytes;
        f.nochange_extra_bursts = extra;
        if (!o.dump.empty()) dump_bursts(o.dump, child, bursts);
    }
    const double gravity_period = median(f.gravity_ms);
    if (std::isnan(gravity_period)) throw Failure("no gravity drops seen in the game");

    // Single sideways keys, each sent at a different moment after a drop;
    // the time until the move is on the screen.
    for (int i = 0; i < o.key_samples; ++i) {
        const auto drop = child.next_burst(1000);
        if (!drop) throw Failure("the game stopped dropping its shape");
        const double offset = static_cast<double>((i * 37) % 61);
        child.pump_until(drop->last_ms + offset);
        const auto before = well_cells(child.screen());
        const double sent = child.send(i % 2 == 0 ? keys.left() : keys.right());
        const auto shown = child.next_burst(1000);
        if (!shown) throw Failure("a key never reached the screen");
        if (shown->first_ms >= drop->first_ms + 0.9 * gravity_period ||
            !moved_sideways(before, well_cells(child.screen()))) {
            ++f.key_discarded;  // blocked, or the next drop came first
            continue;
        }
        f.key_latency_ms.push_back(shown->last_ms - sent);
    }
    // A burst of keys in one write: the first is taken at once, the rest by a
    // key drain.
    {
        const auto drop = child.next_burst(1000);
        if (!drop) throw Failure("the game stopped dropping its shape");
        child.pump_until(drop->last_ms + 20);
        std::string burst;
        for (int i = 0; i < 7; ++i) burst += keys.left();
        burst += keys.right();
        const auto before = well_cells(child.screen());
        const double sent = child.send(burst);
        const auto shown = child.next_burst(1000);
        if (shown && moved_sideways(before, well_cells(child.screen())))
            f.burst_latency_ms = shown->last_ms - sent;
    }

    // Esc ends the game; the game-over screen waits for a key.
    child.wait_quiet(20, 1000);
    child.send("\x1b");
    if (!child.wait_screen(over_shown, 2000))
        throw Failure("Esc did not bring the game-over screen");
    child.wait_quiet(200, 2000);
    {
        const std::size_t bytes0 = child.output().size();
        const double cpu0 = child.cpu_ns();
        const double t0 = child.now_ms();
        child.pump_for(o.idle_ms);
        f.over_cpu_pct = cpu_pct(child.cpu_ns() - cpu0, child.now_ms() - t0);
        f.over_bytes = static_cast<double>(child.output().size() - bytes0);
    }

    // Back to the menu, then quit.
    child.send("x");
    if (!child.wait_screen(menu_shown, 2000)) throw Failure("no menu after the game");
    child.wait_quiet(100, 1000);
    f.hwm_kib = child.status_kib("VmHWM");
    f.rss_kib = child.status_kib("VmRSS");
    child.send("\x1b");
    f.exit_status = child.wait_exit(3000);
}

std::map<std::string, double> read_results(const std::string& path) {
    std::map<std::string, double> values;
    std::ifstream in(path);
    std::string name;
    double value = 0;
    while (in >> name >> value) values[name] = value;
    return values;
}

// A program on PATH, or nothing.
std::optional<std::string> on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// One system call of strace's log (-f -ttt -T): "pid seconds name(...) = r
// <duration>"; nothing for its other lines (signals, exits, resumptions).
struct Call {
    double at_s;
    std::string name;
    double took_s;
};

std::optional<Call> parse_call(const std::string& line) {
    std::istringstream fields(line);
    long pid = 0;
    Call call{};
    std::string rest;
    if (!(fields >> pid >> call.at_s) || !std::getline(fields >> std::ws, rest))
        return std::nullopt;
    const std::size_t open = rest.find('(');
    if (open == 0 || open == std::string::npos ||
        !std::isalpha(static_cast<unsigned char>(rest[0])))
        return std::nullopt;
    call.name = rest.substr(0, open);
    const std::size_t took = rest.rfind('<');
    if (took == std::string::npos || rest.back() != '>') return std::nullopt;
    call.took_s = std::strtod(rest.c_str() + took + 1, nullptr);
    return call;
}

// A game with no key pressed, under strace: the system calls of each tick,
// from the call after one tick's wait to the next wait (the one call that
// blocks for most of a tick) inclusive, and in a second.
void measure_system_calls(const Options& o, Figures& f) {
    const auto strace = on_path("strace");
    if (!strace) {
        std::fprintf(stderr, "kubomat_pty_bench: no strace on PATH: system calls not counted\n");
        return;
    }
    char log[] = "/tmp/kubomat_strace_XXXXXX";
    const int fd = mkstemp(log);
    if (fd < 0) throw Failure("mkstemp failed");
    close(fd);
    struct Unlink {
        const char* p;
        ~Unlink() { unlink(p); }
    } unlink_later{log};

    const auto epoch_s = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    double from_s = 0;
    double to_s = 0;
    {
        PtyChild child(*strace, {"-f", "-qq", "-ttt", "-T", "-o", log, "--", o.exe}, o.term);
        if (!child.wait_screen(menu_shown, 10000))
            throw Failure("the menu never showed under strace" + what_came(child));
        child.wait_quiet(200, 3000);
        child.send("\r");
        if (!child.wait_screen([](const Screen& s) { return game_shown(s) && menu_gone(s); }, 3000))
            throw Failure("Enter in the menu did not start a game under strace");
        child.pump_for(500);
        from_s = epoch_s();
        child.pump_for(o.idle_ms);
        to_s = epoch_s();
        child.send("\x1b");
        child.wait_screen(over_shown, 3000);
        child.wait_quiet(100, 1000);
        child.send("x");
        child.wait_screen(menu_shown, 3000);
        child.wait_quiet(100, 1000);
        child.send("\x1b");
        child.wait_exit(5000);
    }

    // A tick's wait blocks for most of the tick; every other call of a
    // still game takes microseconds.
    constexpr double wait_s = 0.02;
    std::ifstream in(log);
    std::vector<Call> calls;
    for (std::string line; std::getline(in, line);)
        if (auto call = parse_call(line); call && call->at_s >= from_s && call->at_s < to_s)
            calls.push_back(std::move(*call));
    if (calls.empty()) throw Failure("strace logged no system call in the game");
    f.calls_per_s = static_cast<double>(calls.size()) / (to_s - from_s);
    std::map<std::string, double> in_tick;
    double count = 0;
    bool whole = false;  // a tick begun after a wait inside the window
    for (const Call& call : calls) {
        ++count;
        in_tick[call.name] += 1;
        if (call.took_s < wait_s) continue;
        if (whole) {
            f.tick_calls.push_back(count);
            for (const auto& [name, n] : in_tick) f.calls[name] += n;
        }
        whole = true;
        count = 0;
        in_tick.clear();
    }
    for (auto& [name, n] : f.calls) n /= static_cast<double>(f.tick_calls.size());
}

// The probe: a prepared board on the real terminal back end.
void measure_probe(const Options& o, Figures& f) {
    char path[] = "/tmp/kubomat_probe_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) throw Failure("mkstemp failed");
    close(fd);
    struct Unlink {
        const char* p;
        ~Unlink() { unlink(p); }
    } unlink_later{path};

    PtyChild child(o.probe, {path}, o.term);
    if (!child.wait_screen(game_shown, 5000))
        throw Failure("the probe never drew its board" + what_came(child));
    child.wait_quiet(200, 3000);
    // Sends a key and waits for the probe's marker; the bytes and write
    // bursts that came meanwhile.
    const auto step = [&](const std::string& key, const std::string& marker, double timeout_ms) {
        const std::size_t bytes0 = child.output().size();
        const double t0 = child.send(key);
        const double deadline = child.now_ms() + timeout_ms;
        while (read_results(path).count(marker) == 0) {
            if (child.ended() || child.now_ms() > deadline)
                throw Failure("the probe did not reach " + marker);
            child.pump_for(5);
        }
        child.wait_quiet(20, 1000);
        const double bytes = static_cast<double>(child.output().size() - bytes0);
        const double bursts = static_cast<double>(child.bursts_between(t0, child.now_ms()).size());
        return std::pair{bytes, bursts};
    };
    const auto phase = [&](int n, double timeout_ms) {
        return step(std::to_string(n), "phase" + std::to_string(n) + "_done", timeout_ms);
    };
    const auto drop = phase(1, 3000);
    f.probe_drop_bytes = drop.first;
    f.probe_drop_bursts = drop.second;
    const auto removal = phase(2, 3000);
    f.probe_removal_bytes = removal.first;
    f.probe_removal_bursts = removal.second;
    // Rounds of two steps: up to the next drop (not counted), then the ticks
    // after it that make none.
    f.probe_still_bytes = 0;
    for (int k = 0; k < 5; ++k) {
        step("r", "ran" + std::to_string(k), 3000);
        f.probe_still_bytes += step("t", "still" + std::to_string(k), 3000).first;
    }
    phase(4, 20000);
    phase(5, 3000);
    for (int k = 0; k < 28; ++k) {
        step("s", "placed" + std::to_string(k), 3000);
        f.probe_shape_drops.push_back(step("d", "dropped" + std::to_string(k), 3000).first);
    }
    f.probe = read_results(path);
    child.send("q");
    child.wait_exit(3000);
}

void print_table(const std::vector<Row>& rows) {
    std::size_t w[3] = {6, 8, 6};
    for (const Row& r : rows) {
        w[0] = std::max(w[0], r.figure.size());
        w[1] = std::max(w[1], r.measured.size());
        w[2] = std::max(w[2], r.target.size());
    }
    const auto line = [&](const std::string& a, const std::string& b, const std::string& c,
                          const std::string& d) {
        std::printf("| %-*s | %-*s | %-*s | %-5s |\n", static_cast<int>(w[0]), a.c_str(),
                    static_cast<int>(w[1]), b.c_str(), static_cast<int>(w[2]), c.c_str(),
                    d.c_str());
    };
    line("figure", "measured", "target", "met?");
    std::printf("|%s|%s|%s|%s|\n", std::string(w[0] + 2, '-').c_str(),
                std::string(w[1] + 2, '-').c_str(), std::string(w[2] + 2, '-').c_str(),
                std::string(7, '-').c_str());
    for (const Row& r : rows)
        line(r.figure, r.measured, r.target, !r.met ? "-" : *r.met ? "yes" : "NO");
}

std::vector<Row> table(const Figures& f) {
    std::vector<Row> rows;
    const auto probe = [&f](const std::string& name) {
        const auto it = f.probe.find(name);
        return it == f.probe.end() ? std::nan("") : it->second;
    };
    const auto add = [&rows](std::string figure, std::string measured, std::string target,
                             std::optional<bool> met) {
        rows.push_back({std::move(figure), std::move(measured), std::move(target), met});
    };

    add("CPU while the menu waits for a key", fmt("%.3f %%", f.menu_cpu_pct), "< 0.5 %",
        f.menu_cpu_pct < 0.5);
    add("CPU while the game-over screen waits", fmt("%.3f %%", f.over_cpu_pct), "< 0.5 %",
        f.over_cpu_pct < 0.5);
    add("bytes while the menu waits, after the first frame", fmt("%.0f", f.menu_bytes), "0",
        f.menu_bytes == 0);
    add("bytes while the game-over screen waits", fmt("%.0f", f.over_bytes), "0",
        f.over_bytes == 0);
    add("bytes by ticks that change no cell (game, " + fmt("%.0f", f.nochange_extra_bursts) +
            " extra writes)",
        fmt("%.0f", f.nochange_extra_bytes), "0", f.nochange_extra_bytes == 0);
    add("bytes by " + fmt("%.0f", probe("still_ticks")) + " ticks that change no cell (probe)",
        fmt("%.0f", f.probe_still_bytes), "0",
        f.probe_still_bytes == 0 && probe("still_ticks") > 0);
    const double drop_median = median(f.drop_bytes);
    const double drop_max = maximum(f.drop_bytes);
    add("bytes by a one-row drop (game: median / max of " + std::to_string(f.drop_bytes.size()) +
            ")",
        fmt("%.0f", drop_median) + " / " + fmt("%.0f", drop_max), "< 150", drop_max < 150);
    add("bytes by a one-row drop (probe, filled well, " + fmt("%.0f", f.probe_drop_bursts) +
            " write bursts)",
        fmt("%.0f", f.probe_drop_bytes), "< 150", f.probe_drop_bytes < 150);
    const double shapes_max = maximum(f.probe_shape_drops);
    add("bytes by a one-row drop (probe, empty well: median / max of " +
            std::to_string(f.probe_shape_drops.size()) + " shapes and directions)",
        fmt("%.0f", median(f.probe_shape_drops)) + " / " + fmt("%.0f", shapes_max), "< 150",
        shapes_max < 150);
    const double removal_updates = probe("removal_changed_presents");
    add("terminal updates for one removed row (" + fmt("%.0f", probe("removal_rows")) + " row, " +
            fmt("%.0f", f.probe_removal_bytes) + " bytes)",
        fmt("%.0f", removal_updates) + " (" + fmt("%.0f", f.probe_removal_bursts) +
            " write bursts)",
        "1", removal_updates == 1 && f.probe_removal_bursts == 1);
    add("CPU during a game with no key pressed", fmt("%.3f %%", f.game_cpu_pct), "< 2 %",
        f.game_cpu_pct < 2);
    // The gravity's period in ticks, as the probe counted it in the game.
    const double tick = median(f.gravity_ms) / probe("gravity_ticks");
    const double wait = probe("tick_wait_ms");
    add("tick period beyond the " + fmt("%.0f", wait) + " ms wait (game, median)",
        fmt("%.3f ms", tick - wait), "< 0.2 ms", tick - wait < 0.2);
    // One wake-up per tick: 20 a second, and each gravity step five ticks.
    add("wake-ups during a game with no key pressed", fmt("%.1f / s", f.game_wakeups_per_s),
        "<= 21 / s", f.game_wakeups_per_s <= 21);
    // A tick without a key: its wait (and the timer set for it) and, on a
    // drop, the size asked and the write.
    add("system calls a tick, game with no key pressed (median / max of " +
            std::to_string(f.tick_calls.size()) + ")",
        fmt("%.0f", median(f.tick_calls)) + " / " + fmt("%.0f", maximum(f.tick_calls)), "<= 4",
        f.tick_calls.empty() ? std::nullopt : std::optional(maximum(f.tick_calls) <= 4));
    {
        std::string names;
        for (const auto& [name, n] : f.calls)
            names += (names.empty() ? "" : ", ") + name + " " + fmt("%.2f", n);
        add("  system calls a second; a tick's, by name",
            fmt("%.0f / s", f.calls_per_s) + "; " + (names.empty() ? "n/a" : names), "",
            std::nullopt);
    }
    add("  gravity, one row every (median; min-max)",
        fmt("%.1f", median(f.gravity_ms)) + " ms; " + fmt("%.1f", minimum(f.gravity_ms)) + "-" +
            fmt("%.1f ms", maximum(f.gravity_ms)),
        "", std::nullopt);
    add("  the wait's overshoot, in-process (median / max)",
        fmt("%.3f", probe("tick_sleep_over_us_median") / 1000) + " / " +
            fmt("%.3f ms", probe("tick_sleep_over_us_max") / 1000),
        "", std::nullopt);
    add("  a still tick's work besides the wait, in-process",
        fmt("%.1f us", probe("tick_work_us_median")), "", std::nullopt);
    add("  a drop's tick, the same (empty well: median / max of 28)",
        fmt("%.1f", probe("drop_tick_work_us_median")) + " / " +
            fmt("%.1f us", probe("drop_tick_work_us_max")),
        "", std::nullopt);
    const double key_limit = 2 * tick + 2;
    const double key_max = maximum(f.key_latency_ms);
    add("key to screen (median / max of " + std::to_string(f.key_latency_ms.size()) + ")",
        fmt("%.1f", median(f.key_latency_ms)) + " / " + fmt("%.1f ms", key_max),
        fmt("<= %.1f ms", key_limit), key_max <= key_limit);
    add("key to screen, eight keys in one write", fmt("%.1f ms", f.burst_latency_ms),
        fmt("<= %.1f ms", key_limit), f.burst_latency_ms <= key_limit);
    add("start to the full menu on screen (median / max of " +
            std::to_string(f.startup_frame_ms.size()) + ")",
        fmt("%.1f", median(f.startup_frame_ms)) + " / " +
            fmt("%.1f ms", maximum(f.startup_frame_ms)),
        "< 30 ms", median(f.startup_frame_ms) < 30);
    add("  start to \"Quit!\" in the output (median)", fmt("%.1f ms", median(f.startup_quit_ms)),
        "", std::nullopt);
    add("instructions from start to the full menu, and out by Esc (callgrind)",
        std::isnan(f.startup_instructions) ? std::string("n/a (no valgrind)")
                                           : fmt("%.2f M", f.startup_instructions / 1e6) +
                                                 " (8.47 M before the motions were checked once)",
        "<= 4.5 M",
        std::isnan(f.startup_instructions) ? std::nullopt
                                           : std::optional<bool>(f.startup_instructions <= 4.5e6));
    add("peak resident memory (VmHWM)", fmt("%.2f MiB", f.hwm_kib / 1024), "< 8 MiB",
        f.hwm_kib < 8 * 1024);
    add("  a present with nothing changed, in-process",
        fmt("%.0f ns", probe("present_unchanged_ns")), "", std::nullopt);
    add("  a present after drawing that changes no cell, in-process",
        fmt("%.0f ns", probe("present_redrawn_ns")), "", std::nullopt);
    add("  a key test with nothing changed, in-process",
        fmt("%.0f ns", probe("kbhit_unchanged_ns")), "", std::nullopt);
    add("exit status after Esc in the menu",
        f.exit_status ? std::to_string(*f.exit_status) : std::string("none (killed)"), "0",
        f.exit_status == 0);
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--exe" && i + 1 < argc)
            o.exe = argv[++i];
        else if (a == "--probe" && i + 1 < argc)
            o.probe = argv[++i];
        else if (a == "--term" && i + 1 < argc)
            o.term = argv[++i];
        else if (a == "--dump" && i + 1 < argc)
            o.dump = argv[++i];
        else if (a == "--quick") {
            o.idle_ms = 1500;
            o.key_samples = 10;
            o.startups = 3;
        } else {
            std::fprintf(stderr,
                         "usage: kubomat_pty_bench [--exe PATH] [--probe PATH] [--term NAME] "
                         "[--quick] [--dump FILE]\n");
            return 2;
        }
    }
    Figures f;
    bool failed = false;
    const auto attempt = [&failed](const char* what, auto&& measure) {
        try {
            measure();
        } catch (const Failure& e) {
            std::fprintf(stderr, "kubomat_pty_bench: %s: %s\n", what, e.what());
            failed = true;
        }
    };
    attempt("start-up", [&] { measure_startup(o, f); });
    attempt("start-up in instructions", [&] { measure_instructions(o, f); });
    attempt("menu, game and game-over screen", [&] { measure_session(o, f); });
    attempt("probe", [&] { measure_probe(o, f); });
    attempt("system calls", [&] { measure_system_calls(o, f); });
    std::printf("Terminal %s, 80x25, LANG=C.UTF-8; %s\n", o.term.c_str(), o.exe.c_str());
    const std::vector<Row> rows = table(f);
    print_table(rows);
    if (!f.probe_shape_drops.empty()) {
        std::printf("Bytes of a one-row drop in an empty well, shapes 0-6 by direction 0-3:");
        for (std::size_t k = 0; k < f.probe_shape_drops.size(); ++k)
            std::printf("%s%.0f", k % 4 == 0 ? "  " : " ", f.probe_shape_drops[k]);
        std::printf("\n");
    }
    if (f.key_discarded > 0)
        std::printf("(%d key samples dropped: the next drop came before them)\n", f.key_discarded);
    const bool all_met =
        std::all_of(rows.begin(), rows.end(), [](const Row& r) { return !r.met || *r.met; });
    return failed ? 2 : all_met ? 0 : 1;
}
