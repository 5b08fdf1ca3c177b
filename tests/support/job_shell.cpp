// Stands in for a job-control shell on the terminal it leads (its standard
// input, the controlling terminal of its session), for the tests of what a
// program does when a shell stops it, continues it in the foreground or the
// background, and puts its own modes on the terminal meanwhile:
//   kubomat_job_shell COMMANDS REPLIES PROGRAM [ARGUMENTS...]
// It reads one command a line from the FIFO COMMANDS and answers each with
// one line on the FIFO REPLIES:
//   start-fg, start-bg  PROGRAM in a process group of its own, the terminal's
//                       foreground or not ("pid N")
//   modes NAME          the terminal's modes set (job_shell.h: cooked,
//                       editor, stty) ("ok")
//   stop                SIGSTOP to the job, and waits until it has stopped
//   wait-stop           waits until the job stops ("stopped", or
//                       "exited N" where it ended instead)
//   take                the terminal's foreground back to the shell ("ok")
//   fg, bg              SIGCONT to the job, made the foreground first for fg
//                       ("ok")
//   wait-exit           waits until the job ends ("exited N": its status as
//                       a shell tells it)
//   quit                ends the shell
// As a shell does, it ignores the terminal's stop signals itself.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "support/job_shell.h"

namespace {

int g_replies = -1;
pid_t g_job = -1;
bool g_ended = false;  // the job has ended and been waited for

void reply(const std::string& text) {
    const std::string line = text + "\n";
    if (::write(g_replies, line.data(), line.size()) < 0) ::_exit(2);
}

std::string status_text(int status) {
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return "exited " + std::to_string(code);
}

// Waits for the job to stop (or end).
std::string wait_stop() {
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(g_job, &status, WUNTRACED);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return "error waitpid";
        if (WIFSTOPPED(status)) return "stopped";
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            g_ended = true;
            return status_text(status);
        }
    }
}

std::string start(char** program, bool foreground) {
    g_job = ::fork();
    if (g_job < 0) return "error fork";
    if (g_job == 0) {
        ::setpgid(0, 0);
        if (foreground) ::tcsetpgrp(STDIN_FILENO, ::getpid());
        for (const int s : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) ::signal(s, SIG_DFL);
        ::execv(program[0], program);
        ::_exit(127);
    }
    ::setpgid(g_job, g_job);
    if (foreground) ::tcsetpgrp(STDIN_FILENO, g_job);
    return "pid " + std::to_string(g_job);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: kubomat_job_shell COMMANDS REPLIES PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    for (const int s : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) ::signal(s, SIG_IGN);
    termios found{};
    if (::tcgetattr(STDIN_FILENO, &found) != 0) return 2;
    FILE* commands = std::fopen(argv[1], "r");
    g_replies = ::open(argv[2], O_WRONLY | O_CLOEXEC);
    if (commands == nullptr || g_replies < 0) return 2;
    ::fcntl(::fileno(commands), F_SETFD, FD_CLOEXEC);

    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, commands) != nullptr) {
        std::string command(buffer);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
        if (command == "start-fg" || command == "start-bg") {
            reply(start(argv + 3, command == "start-fg"));
        } else if (command.rfind("modes ", 0) == 0) {
            termios modes{};
            if (!e2e::job_shell::named(command.substr(6), found, modes))
                reply("error unknown modes");
            else
                reply(::tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) == 0 ? "ok" : "error tcsetattr");
        } else if (command == "stop") {
            reply(::kill(-g_job, SIGSTOP) == 0 ? wait_stop() : "error kill");
        } else if (command == "wait-stop") {
            reply(wait_stop());
        } else if (command == "take") {
            reply(::tcsetpgrp(STDIN_FILENO, ::getpgrp()) == 0 ? "ok" : "error tcsetpgrp");
        } else if (command == "fg" || command == "bg") {
            if (command == "fg" && ::tcsetpgrp(STDIN_FILENO, g_job) != 0) {
                reply("error tcsetpgrp");
                continue;
            }
            reply(::kill(-g_job, SIGCONT) == 0 ? "ok" : "error kill");
        } else if (command == "wait-exit") {
            int status = 0;
            pid_t got = -1;
            while ((got = ::waitpid(g_job, &status, 0)) < 0 && errno == EINTR) {
            }
            if (got > 0) g_ended = true;
            reply(got < 0 ? "error waitpid" : status_text(status));
        } else if (command == "quit") {
            reply("ok");
            break;
        } else {
            reply("error unknown command");
        }
    }
    // A job left over ends with the shell.
    if (g_job > 0 && !g_ended) ::kill(-g_job, SIGKILL);
    return 0;
}
