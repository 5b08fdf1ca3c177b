#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "console/utf8.h"

namespace e2e::pty {

namespace {

constexpr Duration poll_interval{10};

int colour_of(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return default_colour;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return rgb_flag | colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// ---------------------------------------------------------------------------
// Screen

struct Screen::Impl {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    ~Impl() {
        if (vt != nullptr) vterm_free(vt);
    }
};

struct Callbacks {
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<Screen*>(user);
        if (prop == VTERM_PROP_ALTSCREEN) self->alternate_ = value->boolean != 0;
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
        return 1;
    }
    static void output(const char* bytes, std::size_t length, void* user) {
        auto* self = static_cast<Screen*>(user);
        if (self->reply_) self->reply_(std::string_view(bytes, length));
    }
};

namespace {
const VTermScreenCallbacks screen_callbacks = [] {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = Callbacks::settermprop;
    return callbacks;
}();
}  // namespace

Screen::Screen(int columns, int rows)
    : impl_(std::make_unique<Impl>()), columns_(columns), rows_(rows) {
    impl_->vt = vterm_new(rows, columns);
    if (impl_->vt == nullptr) throw std::runtime_error("libvterm: cannot make a terminal");
    vterm_set_utf8(impl_->vt, 1);
    vterm_output_set_callback(impl_->vt, Callbacks::output, this);
    impl_->screen = vterm_obtain_screen(impl_->vt);
    vterm_screen_set_callbacks(impl_->screen, &screen_callbacks, this);
    vterm_screen_enable_altscreen(impl_->screen, 1);
    vterm_screen_reset(impl_->screen, 1);
}

Screen::~Screen() = default;

void Screen::feed(std::string_view bytes) {
    if (!bytes.empty()) vterm_input_write(impl_->vt, bytes.data(), bytes.size());
    vterm_screen_flush_damage(impl_->screen);
}

void Screen::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    vterm_set_size(impl_->vt, rows, columns);
}

ScreenCell Screen::at(int column, int row) const {
    if (column < 1 || column > columns_ || row < 1 || row > rows_)
        throw std::out_of_range("no cell (" + std::to_string(column) + "," + std::to_string(row) +
                                ") on a " + std::to_string(columns_) + "x" + std::to_string(rows_) +
                                " screen");
    VTermScreenCell cell{};
    vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, column - 1}, &cell);
    ScreenCell out;
    if (cell.chars[0] != 0) {
        out.ch.clear();
        for (std::size_t i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
            console::utf8::append(out.ch, static_cast<char32_t>(cell.chars[i]));
    }
    out.fg = colour_of(cell.fg, true);
    out.bg = colour_of(cell.bg, false);
    out.bold = cell.attrs.bold != 0;
    out.reverse = cell.attrs.reverse != 0;
    return out;
}

std::string Screen::row_text(int row) const {
    return text_at(1, row, columns_);
}

std::string Screen::text_at(int column, int row, int length) const {
    std::string text;
    for (int c = column; c < column + length && c <= columns_; ++c) text += at(c, row).ch;
    return text;
}

bool Screen::has_text_at(std::string_view text, int column, int row) const {
    const auto length = static_cast<int>(console::utf8::length(text));
    if (row < 1 || row > rows_ || column < 1 || column + length - 1 > columns_) return false;
    return text_at(column, row, length) == text;
}

std::optional<std::pair<int, int>> Screen::find(std::string_view text) const {
    for (int row = 1; row <= rows_; ++row) {
        const std::string line = row_text(row);
        const auto at = line.find(text);
        if (at != std::string::npos)
            return std::pair{static_cast<int>(console::utf8::length(line.substr(0, at))) + 1, row};
    }
    return std::nullopt;
}

bool Screen::blank() const {
    for (int row = 1; row <= rows_; ++row)
        if (row_text(row).find_first_not_of(' ') != std::string::npos) return false;
    return true;
}

std::pair<int, int> Screen::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
    return {pos.col + 1, pos.row + 1};
}

std::string Screen::dump_text() const {
    std::string text;
    for (int row = 1; row <= rows_; ++row) {
        std::string label = std::to_string(row);
        if (label.size() < 2) label.insert(0, " ");
        text += label + "|" + row_text(row) + "|\n";
    }
    text += "alternate screen " + std::string(alternate_ ? "on" : "off") + ", cursor " +
            (cursor_visible_ ? "shown" : "hidden") + "\n";
    return text;
}

// ---------------------------------------------------------------------------
// Processes and modes

std::optional<ProcessInfo> process_info(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    ProcessInfo info;
    fields >> info.state;
    // Fields 4 to 13, then utime and stime (in clock ticks).
    std::string skip;
    for (int i = 4; i <= 13; ++i) fields >> skip;
    unsigned long long user = 0;
    unsigned long long system = 0;
    fields >> user >> system;
    info.cpu_seconds =
        static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) info.rss_kib = std::atol(line.c_str() + 6);
    return info;
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               ::strsignal(WTERMSIG(status)) + ")" + (WCOREDUMP(status) ? ", core dumped" : "");
    return "wait status " + std::to_string(status);
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string describe_modes(const termios& modes) {
    std::ostringstream text;
    text << std::hex << "iflag 0x" << modes.c_iflag << " oflag 0x" << modes.c_oflag << " cflag 0x"
         << modes.c_cflag << " lflag 0x" << modes.c_lflag << " cc";
    for (const cc_t c : modes.c_cc) text << ' ' << static_cast<int>(c);
    return text.str();
}

// ---------------------------------------------------------------------------
// PtySession

PtySession::PtySession(Options options)
    : options_(std::move(options)), screen_(options_.columns, options_.rows) {
    screen_.on_reply([this](std::string_view reply) {
        if (master_ >= 0 && ::write(master_, reply.data(), reply.size()) < 0) {
            // The program has gone; nobody needs the reply.
        }
    });
}

PtySession::~PtySession() {
    if (pid_ > 0 && !status_) {
        if (program_ != pid_) ::kill(program_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0) ::close(master_);
}

void PtySession::start(const std::vector<std::string>& argv) {
    if (argv.empty()) throw std::invalid_argument("no program to start");
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options_.rows);
    size.ws_col = static_cast<unsigned short>(options_.columns);
    int slave = -1;
    std::array<char, 256> name{};
    if (::openpty(&master_, &slave, name.data(), nullptr, &size) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    slave_name_ = name.data();
    ::tcgetattr(slave, &initial_modes_);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);

    std::vector<std::pair<std::string, std::string>> environment = {
        {"TERM", options_.term}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    environment.insert(environment.end(), options_.environment.begin(), options_.environment.end());
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    std::array<int, 2> report{-1, -1};  // the background job's pid, from the leader
    if (options_.background && ::pipe2(report.data(), O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        ::close(master_);
        if (::login_tty(slave) != 0) ::_exit(126);
        if (options_.background) run_as_leader(report[1]);
        ::unsetenv("LINES");
        ::unsetenv("COLUMNS");
        ::unsetenv("TMUX");
        for (const auto& [key, value] : environment) ::setenv(key.c_str(), value.c_str(), 1);
        // Dispositions as a shell would leave them for a foreground job.
        for (const int s : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGHUP, SIGTERM})
            ::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(slave);
    pid_ = child;
    program_ = child;
    if (options_.background) {
        ::close(report[1]);
        pid_t job = -1;
        if (::read(report[0], &job, sizeof job) == static_cast<ssize_t>(sizeof job)) program_ = job;
        ::close(report[0]);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

void PtySession::run_as_leader(int report) {
    const pid_t job = ::fork();
    if (job < 0) ::_exit(125);
    if (job > 0) {
        ::setpgid(job, job);
        if (::write(report, &job, sizeof job) < 0) ::_exit(125);
        ::close(report);
        int status = 0;
        while (::waitpid(job, &status, 0) < 0)
            if (errno != EINTR) ::_exit(125);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ::close(report);
    ::setpgid(0, 0);
}

std::optional<termios> PtySession::modes() const {
    const int fd = ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    termios modes{};
    const bool ok = ::tcgetattr(fd, &modes) == 0;
    ::close(fd);
    if (!ok) return std::nullopt;
    return modes;
}

void PtySession::pump() {
    if (!reading_ || master_ < 0) return;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(master_, buffer.data(), buffer.size());
        if (got > 0) {
            const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
            output_.append(bytes);
            screen_.feed(bytes);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return;  // nothing more for now (EAGAIN), or the slave side is closed (EIO)
    }
}

testing::AssertionResult PtySession::wait_for(const std::function<bool(const Screen&)>& predicate,
                                              std::string_view what, Duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string error;
    for (;;) {
        pump();
        try {
            if (predicate(screen_)) return testing::AssertionSuccess();
            error.clear();
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        pollfd input{master_, POLLIN, 0};
        ::poll(&input, 1, static_cast<int>(poll_interval.count()));
    }
    auto failure = testing::AssertionFailure();
    failure << "timed out after " << timeout.count() << " ms waiting for: " << what << "\n";
    if (!error.empty()) failure << "last error: " << error << "\n";
    failure << "screen:\n" << screen_.dump_text();
    return failure;
}

testing::AssertionResult PtySession::wait_for_text(std::string_view text, Duration timeout) {
    const std::string wanted(text);
    return wait_for([&](const Screen& s) { return s.contains(wanted); },
                    "\"" + wanted + "\" on the screen", timeout);
}

testing::AssertionResult PtySession::wait_for_output(std::string_view text, Duration timeout) {
    const std::string wanted(text);
    auto result = wait_for([&](const Screen&) { return output_.find(wanted) != std::string::npos; },
                           "\"" + wanted + "\" in the output", timeout);
    return result;
}

std::size_t PtySession::send(std::string_view bytes, Duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = ::write(master_, bytes.data() + sent, bytes.size() - sent);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        // The terminal's input is full: let the program draw meanwhile.
        pump();
        pollfd output{master_, POLLOUT, 0};
        ::poll(&output, 1, static_cast<int>(poll_interval.count()));
    }
    return sent;
}

void PtySession::resize(int columns, int rows) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    pump();
    screen_.resize(columns, rows);
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::signal(int signal_number) const {
    if (program_ > 0 && !status_) ::kill(program_, signal_number);
}

std::optional<int> PtySession::wait_exit(Duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        pump();
        int status = 0;
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            status_ = status;
            break;
        }
        if (got < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(poll_interval);
    }
    pump();
    return status_;
}

bool PtySession::wait_stopped(Duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pump();
        const auto info = process_info(program_);
        if (info && info->state == 'T') return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(poll_interval);
    }
}

}  // namespace e2e::pty
