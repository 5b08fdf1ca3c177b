/*
 * Starts a program on a fresh pseudo-terminal, collects what it writes there and lets a test act
 * on it as a user at the terminal would. The constructor opens the terminal, forks the program
 * (directly, or below a small waiting leader that reports over a pipe) and last of all starts a
 * reader thread. That thread takes bytes from the master side into output_ and the emulator under
 * mutex_, and the screen and output queries copy from there under the same lock. The wait
 * functions look at those copies again and again until a deadline. ended() is where the child is
 * reaped and its status recorded, and wait_exit() and the destructor depend on that record.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "support/wait.h"

extern char** environ;

namespace e2e {

namespace {

// Pause between two looks at a condition; it also limits a single poll in send(), which therefore
// overruns its deadline by little.
constexpr Duration poll_interval{10};

// Reads errno as it stands, so it has to be called straight after the call that failed, before
// another call can overwrite it.
[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A file that cannot be opened gives an empty string, which process_info() takes to mean that
// there is no such process.
std::string text_of(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where execve finds `name`: itself if it names a path, else the first
// executable of that name on PATH (or the name itself, for execve to fail).
std::string find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry stands for the current directory: with PATH "/a::/b" and the name x, the
        // candidates are /a/x, ./x and /b/x.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

// Exit code 3 stays 3, and death by signal 9 becomes 128 + 9 = 137. The waiting leader also uses
// it after fork, so it must stay free of allocation and locks.
int shell_status(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// ---------------------------------------------------------------------------
// The screen

std::string PtyScreen::dump_text() const {
    return grid.dump_text() + "cursor at " + std::to_string(cursor_column) + "," +
           std::to_string(cursor_row) + (cursor_visible ? ", shown" : ", hidden") +
           "; alternate screen " + (alternate_screen ? "on" : "off") + "\n";
}

// ---------------------------------------------------------------------------
// Processes and modes

double ProcessInfo::cpu_seconds() const {
    // 250 ticks at 100 ticks per second are 2.5 seconds; without the casts the division would drop
    // the fraction.
    return static_cast<double>(cpu_ticks) / static_cast<double>(clock_ticks_per_second());
}

std::optional<ProcessInfo> process_info(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string stat = text_of(base + "/stat");
    // The name stands in parentheses and may itself hold spaces and ')', as in "12 (a) b) S 1".
    // Only the last ')' ends it for certain, and splitting the whole line at spaces would shift
    // the fields after it.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> values;
    for (std::string field; fields >> field;) values.push_back(field);
    // After the name: state is field 3 of the line, utime 14 and stime 15.
    if (values.size() < 13) return std::nullopt;
    ProcessInfo info;
    info.state = values[0].empty() ? '?' : values[0][0];
    // values[0] is field 3, so field n is values[n - 3]: utime is 14 - 3 = 11 and stime 15 - 3 =
    // 12, which is why at least 13 values are required above.
    info.cpu_ticks = std::stol(values[11]) + std::stol(values[12]);
    std::istringstream status(text_of(base + "/status"));
    // A process without memory of its own, such as a zombie, has no VmRSS line, and the field then
    // stays 0. atol skips the blanks after the colon and stops at the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) info.resident_kilobytes = std::atol(line.c_str() + 6);
    return info;
}

long clock_ticks_per_second() {
    return ::sysconf(_SC_CLK_TCK);
}

std::string termios_differences(const termios& before, const termios& after) {
    std::ostringstream out;
    // The exclusive or leaves just the bits that differ: 5 -> 4 is shown with changed bits 1.
    // Decimal is restored afterwards because the same stream goes on to print the c_cc indexes and
    // values.
    const auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
        if (a != b)
            out << name << ": " << std::hex << a << " -> " << b << " (changed bits " << (a ^ b)
                << ")" << std::dec << "\n";
    };
    flags("c_iflag", before.c_iflag, after.c_iflag);
    flags("c_oflag", before.c_oflag, after.c_oflag);
    flags("c_cflag", before.c_cflag, after.c_cflag);
    flags("c_lflag", before.c_lflag, after.c_lflag);
    for (std::size_t i = 0; i < NCCS; ++i)
        if (before.c_cc[i] != after.c_cc[i])
            out << "c_cc[" << i << "]: " << int{before.c_cc[i]} << " -> " << int{after.c_cc[i]}
                << "\n";
    return out.str();
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               ::strsignal(WTERMSIG(status)) + ")" + (WCOREDUMP(status) ? ", core dumped" : "");
    return "wait status " + std::to_string(status);
}

// ---------------------------------------------------------------------------
// The program

PtyProgram::PtyProgram(PtyOptions options) : options_(std::move(options)) {
    // Programs may be started from several threads at once: no other fork
    // may see the terminal's descriptors before they are marked close-on-exec.
    static std::mutex starting;
    // Held until the constructor returns, so another start waits here even while this one reads
    // the pid from its leader.
    const std::lock_guard lock(starting);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options_.columns);
    size.ws_row = static_cast<unsigned short>(options_.rows);
    // The test keeps slave_ open for the object's whole life. That keeps the terminal in being
    // after the program has ended, so its last output can still be read and modes() still works.
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) fail("openpty");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    if (::tcgetattr(slave_, &modes_at_start_) != 0) fail("tcgetattr");
    // Both ends are non-blocking: the reader can empty the pipe until read fails, and a wake-up
    // does not block its sender when the pipe is full.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) fail("pipe2");
    if (options_.emulate) {
        // The emulator gets at least one cell each way. With columns 0 and screen_columns 80 it is
        // 80 wide; with both 0 it is 1 wide.
        emulator_ = std::make_unique<Emulator>(
            std::max(options_.screen_columns > 0 ? options_.screen_columns : options_.columns, 1),
            std::max(options_.screen_rows > 0 ? options_.screen_rows : options_.rows, 1));
        // What the terminal says back (status reports and the like) goes to
        // the program as typed input, as far as the terminal's input has
        // room: the reader that feeds the emulator must never wait for the
        // program.
        if (options_.strict) emulator_->make_strict(*options_.strict);
        emulator_->on_reply([fd = master_](std::string_view reply) {
            while (!reply.empty()) {
                const ssize_t n = ::write(fd, reply.data(), reply.size());
                if (n < 0 && errno == EINTR) continue;
                // A full terminal input (EAGAIN) ends up here as well, and the rest of the reply
                // is dropped.
                if (n <= 0) return;
                reply.remove_prefix(static_cast<std::size_t>(n));
            }
        });
    }

    // Everything the children need, made before fork: after it, only calls
    // that are safe in a child of a threaded process.
    std::vector<std::string> env_storage;
    // Tells which inherited variables to leave out, so that no name appears twice in the new
    // environment. LINES, COLUMNS and TMUX have no default below and are therefore absent unless
    // the options name them.
    const auto overridden = [&](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('='));
        if (name == "LANG" || name == "LC_ALL" || name == "TERM" || name == "LINES" ||
            name == "COLUMNS" || name == "TMUX")
            return true;
        for (const auto& [n, v] : options_.environment)
            if (n == name) return true;
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e)
        if (!overridden(*e)) env_storage.emplace_back(*e);
    std::vector<std::pair<std::string, std::optional<std::string>>> wanted{
        {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"TERM", "xterm-256color"}};
    for (const auto& [name, value] : options_.environment) {
        // The later entry for a name replaces the earlier one, be it a default or a duplicate in
        // the options. {"TERM", nullopt} removes the default and adds an entry without a value,
        // which the next loop skips, so the program gets no TERM.
        std::erase_if(wanted, [&name = name](const auto& w) { return w.first == name; });
        wanted.emplace_back(name, value);
    }
    for (const auto& [name, value] : wanted)
        if (value) env_storage.push_back(name + "=" + *value);
    // These pointers lead into the strings of env_storage, which must not change or grow from here
    // on. The same holds for argv and argv_storage.
    std::vector<char*> envp;
    for (auto& e : env_storage) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The search uses the test's own PATH, not one given in the options, and the program sees the
    // path found as its argv[0].
    std::vector<std::string> argv_storage{
        find_program(options_.program.empty() ? kubomat_exe() : options_.program)};
    argv_storage.insert(argv_storage.end(), options_.arguments.begin(), options_.arguments.end());
    std::vector<char*> argv;
    for (auto& a : argv_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int out_fd =
        options_.stdout_file.empty()
            ? -1
            : ::open(options_.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err_fd =
        options_.stderr_file.empty()
            ? -1
            : ::open(options_.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool led = options_.job != Job::session_leader;
    int report[2] = {-1, -1};
    // Close-on-exec keeps the program from inheriting the pipe, so the write end belongs to the
    // leader alone once the parent has closed its copy.
    if (led && ::pipe2(report, O_CLOEXEC) != 0) fail("pipe2");

    // In a child: the terminal as standard input, output and error (but for
    // the files asked for), then the program.
    const auto exec_program = [&] {
        ::dup2(slave_, 0);
        ::dup2(out_fd >= 0 ? out_fd : slave_, 1);
        ::dup2(err_fd >= 0 ? err_fd : slave_, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    };

    child_ = ::fork();
    if (child_ < 0) fail("fork");
    if (child_ == 0) {
        // The session leader: takes the terminal, with every signal as the
        // kernel starts it and no core files.
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        // A blocked signal stays blocked and an ignored one stays ignored across execve, so
        // whatever the test process had set would otherwise reach the program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        // The calls for SIGKILL and SIGSTOP fail, which does not matter because those two cannot
        // be changed anyway.
        for (int s = 1; s < NSIG; ++s) ::sigaction(s, &dfl, nullptr);
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        // exec_program() does not return: if execve fails the process exits with 127, so a missing
        // program shows up as an exit status and not as an exception. The copies dup2 makes on 0,
        // 1 and 2 lack close-on-exec and survive, while the originals close.
        if (!led) exec_program();
        // The waiting leader: starts the program in a process group of its
        // own (in the foreground unless it is to be a background job), waits
        // for it to end and tells its wait status.
        const pid_t child = ::fork();
        if (child == 0) {
            ::setpgid(0, 0);
            if (options_.job == Job::foreground) {
                // The new group is in the background at this point, and tcsetpgrp from the
                // background raises SIGTTOU, which would stop the child. The default action is put
                // back before execve, since an ignored signal would stay ignored in the program.
                struct sigaction ignore {};
                ignore.sa_handler = SIG_IGN;
                ::sigaction(SIGTTOU, &ignore, nullptr);
                ::tcsetpgrp(slave_, ::getpid());
                ::sigaction(SIGTTOU, &dfl, nullptr);
            }
            exec_program();
        }
        // Parent and child both set the group, because either may run first. Whichever comes
        // second changes nothing.
        if (child > 0) ::setpgid(child, child);
        const pid_t reported = child;
        // If fork failed this sends -1, and the constructor throws on it.
        [[maybe_unused]] ssize_t n = ::write(report[1], &reported, sizeof reported);
        if (child < 0) ::_exit(126);
        ::close(slave_);
        ::close(master_);
        int status = 0;
        // Without WUNTRACED a stopped program does not end this wait; only its exit or its death
        // by a signal does.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // Written before the leader exits, so once ended() has reaped the leader the status is
        // already in the pipe.
        n = ::write(report[1], &status, sizeof status);
        ::close(report[1]);
        ::_exit(shell_status(status));
    }
    if (out_fd >= 0) ::close(out_fd);
    if (err_fd >= 0) ::close(err_fd);
    // The parent gives up its write end first: if the leader dies before reporting, the read below
    // then sees end of file instead of waiting forever.
    if (led) {
        ::close(report[1]);
        report_ = report[0];
        pid_t child = -1;
        ssize_t got = -1;
        do {
            got = ::read(report_, &child, sizeof child);
        } while (got < 0 && errno == EINTR);
        // A short read means that the leader ended early, and -1 that its fork failed. In both
        // cases the leader is reaped before throwing, so no zombie is left.
        if (got != static_cast<ssize_t>(sizeof child) || child <= 0) {
            int status = 0;
            while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
            }
            throw std::runtime_error("the program could not be started");
        }
        // The wait status follows once the leader is seen to have ended.
        ::fcntl(report_, F_SETFL, ::fcntl(report_, F_GETFL) | O_NONBLOCK);
        program_ = child;
    } else {
        program_ = child_;
    }
    // Started last, when all that read_loop() uses is set up; a constructor that throws earlier
    // leaves no thread running.
    reader_ = std::thread([this] { read_loop(); });
}

PtyProgram::~PtyProgram() {
    // Once status_ is set the child has been reaped and its pid may belong to another process, so
    // nothing is signalled then. Killing the program is enough with a leader too: the leader's
    // wait returns, it exits, and the waitpid below collects it.
    if (!status_) {
        ::kill(program_, SIGKILL);
        ::kill(program_, SIGCONT);
        int status = 0;
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Set before the wake-up byte is written, because the reader checks the flag only after it has
    // been woken.
    stopping_ = true;
    const char stop = 'x';
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &stop, 1);
    if (reader_.joinable()) reader_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    if (report_ >= 0) ::close(report_);
    ::close(master_);
    ::close(slave_);
}

// Body of the reader thread. It sleeps in poll with no timeout, so a change to reading_ or
// stopping_ takes effect only with a byte in the wake-up pipe. The pollfd array is rebuilt in each
// round, and poll skips an entry whose descriptor is -1.
void PtyProgram::read_loop() {
    std::array<char, 65536> buffer{};
    for (;;) {
        // While reading is off, only the wake-up pipe is watched.
        std::array<pollfd, 2> fds{pollfd{wake_[0], POLLIN, 0},
                                  pollfd{reading_ ? master_ : -1, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) {
            std::array<char, 64> wakes{};
            // Takes all the waiting wake-ups at once; the values of the bytes do not matter.
            while (::read(wake_[0], wakes.data(), wakes.size()) > 0) {
            }
            if (stopping_) return;
        }
        if (fds[1].revents == 0) continue;
        // Read and fed under the lock, so that whoever holds it next sees
        // every byte taken from the terminal so far.
        const std::lock_guard lock(mutex_);
        // Reading may have been switched off between poll and the lock. With this second look, no
        // byte is taken once set_reading(false) has returned.
        if (!reading_) continue;
        // The master is non-blocking, so this read cannot hold the lock while waiting for output.
        const ssize_t n = ::read(master_, buffer.data(), buffer.size());
        if (n > 0) {
            feed(buffer.data(), static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            // End of file or a real error ends the thread; what was collected stays available.
            return;
        }
    }
}

// The caller must hold mutex_, since output_ and the emulator have to move on together.
void PtyProgram::feed(const char* data, std::size_t size) {
    output_.append(data, size);
    if (emulator_) emulator_->feed(std::string_view(data, size));
}

void PtyProgram::set_reading(bool on) {
    {
        // Waits for a read in progress to be finished and fed before the flag changes.
        const std::lock_guard lock(mutex_);
        reading_ = on;
    }
    // Without this byte the reader would stay in a poll that still has the old set of descriptors.
    const char wake = 'r';
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &wake, 1);
}

void PtyProgram::type(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // The master is non-blocking, so a full input shows as EAGAIN. This waits without
            // limit for room, and a program that does not read can hold the caller here; send()
            // has a deadline instead.
            pollfd room{master_, POLLOUT, 0};
            ::poll(&room, 1, -1);
            continue;
        }
        if (n < 0) fail("write to the terminal");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Tries at least one write even with a timeout of zero. If the terminal takes 4 of 10 bytes and
// then no more until the deadline, the result is 4; an error other than EAGAIN or EINTR also ends
// it with the count so far.
std::size_t PtyProgram::send(std::string_view bytes, Duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        pollfd room{master_, POLLOUT, 0};
        ::poll(&room, 1, static_cast<int>(poll_interval.count()));
    }
    return sent;
}

void PtyProgram::resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    {
        const std::lock_guard lock(mutex_);
        // Done before the ioctl, so that what the program draws in answer to SIGWINCH meets an
        // emulator of the new size. 1000 by 1000 is still followed, 1001 by 1000 is not.
        if (emulator_ && emulated_in_full(columns, rows)) emulator_->resize(columns, rows);
    }
    if (::ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
}

void PtyProgram::stop_output(bool stop) {
    if (::tcflow(slave_, stop ? TCOOFF : TCOON) != 0) fail("tcflow");
}

void PtyProgram::set_nonblocking(bool on) {
    // The present flags are read first so that only O_NONBLOCK changes.
    const int flags = ::fcntl(slave_, F_GETFL);
    if (flags < 0 || ::fcntl(slave_, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != 0)
        fail("fcntl O_NONBLOCK");
}

void PtyProgram::signal(int signal_number) const {
    // After the child is reaped its pid may be given to another process. status_ is set by
    // ended(), so this check knows only what ended() or wait_exit() has already noticed.
    if (!status_) ::kill(program_, signal_number);
}

termios PtyProgram::modes() const {
    termios now{};
    if (::tcgetattr(slave_, &now) != 0) fail("tcgetattr");
    return now;
}

std::string PtyProgram::output() const {
    const std::lock_guard lock(mutex_);
    return output_;
}

std::size_t PtyProgram::output_size() const {
    const std::lock_guard lock(mutex_);
    return output_.size();
}

PtyScreen PtyProgram::screen() const {
    const std::lock_guard lock(mutex_);
    // Without an emulator the result is a default PtyScreen, not an error.
    if (!emulator_) return {};
    PtyScreen out;
    out.grid = Grid(*emulator_);
    const Cursor cursor = emulator_->cursor().value_or(Cursor{});
    out.cursor_column = cursor.column;
    out.cursor_row = cursor.row;
    out.cursor_visible = cursor.visible;
    out.alternate_screen = emulator_->alternate_screen();
    return out;
}

std::vector<std::string> PtyProgram::strict_faults() const {
    const std::lock_guard lock(mutex_);
    if (!emulator_ || emulator_->strict() == nullptr)
        throw std::logic_error("the output is not read strictly (PtyOptions::strict)");
    return emulator_->strict()->faults();
}

bool PtyProgram::scroll_region_set() const {
    const std::lock_guard lock(mutex_);
    if (!emulator_ || emulator_->strict() == nullptr)
        throw std::logic_error("the output is not read strictly (PtyOptions::strict)");
    return emulator_->strict()->scroll_region_set();
}

testing::AssertionResult PtyProgram::wait_for(
    const std::function<bool(const PtyScreen&)>& predicate, std::string_view what,
    Duration timeout) {
    // Kept outside the lambda so that a failure shows the very screen the predicate last judged,
    // not a newer one.
    PtyScreen last;
    auto result = poll_until(
        [&] {
            last = screen();
            return predicate(last);
        },
        what, timeout, poll_interval);
    if (result) return result;
    result << "last screen seen:\n"
           << last.grid.dump() << "cursor " << (last.cursor_visible ? "shown" : "hidden")
           << ", alternate screen " << (last.alternate_screen ? "on" : "off");
    return result;
}

testing::AssertionResult PtyProgram::wait_for_text(std::string_view text, Duration timeout) {
    const std::string wanted(text);
    return wait_for([&](const PtyScreen& s) { return s.grid.contains(wanted); },
                    "\"" + wanted + "\" on the screen", timeout);
}

testing::AssertionResult PtyProgram::wait_for_output(std::string_view text, std::size_t from,
                                                     Duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            // Searches the collected output again from `from` each time, not just the new bytes,
            // so a text split over two reads is still found.
            const std::lock_guard lock(mutex_);
            if (from <= output_.size() && output_.find(text, from) != std::string::npos)
                return testing::AssertionSuccess();
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(poll_interval);
    }
    return testing::AssertionFailure() << "timed out after " << timeout.count()
                                       << " ms waiting for the output to show \"" << text << "\"";
}

bool PtyProgram::ended() {
    // The child can be reaped only once; later calls answer from the stored status.
    if (status_) return true;
    int status = 0;
    pid_t done = -1;
    do {
        done = ::waitpid(child_, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done != child_) return false;
    // With a leader this is the leader's own exit, which already carries the program's status: a
    // program killed by signal 9 makes the leader exit with 137, and 137 stays 137 here.
    status_ = shell_status(status);
    // Without a leader the child is the program, so its raw status is at hand. Otherwise it comes
    // from the pipe, and program_status_ stays empty if the leader died before writing it.
    if (report_ < 0) {
        program_status_ = status;
    } else {
        int reported = 0;
        if (::read(report_, &reported, sizeof reported) == static_cast<ssize_t>(sizeof reported))
            program_status_ = reported;
    }
    return true;
}

std::optional<int> PtyProgram::wait_exit(Duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(poll_interval);
    }
    // The program's last bytes may still be in the terminal when it is reaped; draining lets
    // output() and screen() include them.
    drain();
    return status_;
}

bool PtyProgram::wait_stopped(Duration timeout) {
    return poll_until(
        [&] {
            // A process that no longer exists gives no info and counts as not stopped.
            const auto now = info();
            return now && now->state == 'T';
        },
        "the program stopped", timeout, poll_interval);
}

void PtyProgram::drain() {
    // With reading off, nothing would empty the terminal and the loop below would just run to its
    // limit.
    if (!reading_) return;
    const auto deadline = std::chrono::steady_clock::now() + Duration{2000};
    int pending = 1;
    // FIONREAD gives the bytes the reader has yet to take. The loop gives up after two seconds,
    // for a program that keeps writing.
    while (::ioctl(master_, FIONREAD, &pending) == 0 && pending > 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(poll_interval);
    // The reader may still be feeding the last bytes it took.
    std::this_thread::sleep_for(poll_interval);
    // The reader reads and feeds under this lock, so getting it means that the bytes already taken
    // have reached output_ and the emulator.
    const std::lock_guard lock(mutex_);
}

}  // namespace e2e
