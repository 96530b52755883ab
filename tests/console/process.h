// A child program with its standard output and error captured (on pipes, or on a
// pseudo-terminal), for end-to-end tests.
// Every wait is bounded by a deadline on the steady clock.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kovrin::test {

class Process {
  public:
    using Clock = std::chrono::steady_clock;

    // pendingSignal: the program starts with that signal blocked and waiting, as one that
    // came before the program could have installed any handler.
    explicit Process(std::vector<std::string> argv, int pendingSignal = 0) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            close(out[0]), close(out[1]), close(err[0]), close(err[1]);
            if (pendingSignal != 0) {
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, pendingSignal);
                sigprocmask(SIG_BLOCK, &set, nullptr);
                raise(pendingSignal);  // blocked: it waits, and exec keeps it waiting
            }
            Exec(argv);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }

    // The program on a pseudo-terminal, as started from a terminal window: Out() is what
    // the terminal received (the terminal turns "\n" into "\r\n").
    struct OnTerminal {
        unsigned short columns = 80;
        std::string term = "xterm";    // the TERM the program finds
        bool stderrOnTerminal = true;  // false: standard error on a pipe of its own (Err())
    };
    Process(std::vector<std::string> argv, const OnTerminal& terminal) {
        int err[2] = {-1, -1};
        if (!terminal.stderrOnTerminal && pipe(err) != 0) return;
        winsize size{};
        size.ws_row = 24;
        size.ws_col = terminal.columns;
        pid_ = forkpty(&out_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (err[1] >= 0) {
                dup2(err[1], STDERR_FILENO);
                close(err[0]), close(err[1]);
            }
            setenv("TERM", terminal.term.c_str(), 1);
            Exec(argv);
        }
        if (err[1] >= 0) {
            close(err[1]);
            err_ = err[0];
        }
    }

    ~Process() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Reads until standard output holds text (or the deadline passes); true when it does.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds patience) {
        auto deadline = Clock::now() + patience;
        while (stdout_.find(text) == std::string::npos) {
            if (Clock::now() > deadline || !Pump(deadline))
                return stdout_.find(text) != std::string::npos;
        }
        return true;
    }

    // The first line of standard output, once complete.
    std::optional<std::string> FirstLine(std::chrono::milliseconds patience) {
        if (!WaitForOutput("\n", patience)) return std::nullopt;
        return stdout_.substr(0, stdout_.find('\n'));
    }

    void Signal(int sig) { kill(pid_, sig); }

    // Reads everything and waits for the exit; the exit code, or nullopt on time-out or a
    // death by signal.
    std::optional<int> Wait(std::chrono::milliseconds patience) {
        auto deadline = Clock::now() + patience;
        while (Pump(deadline)) {
        }
        while (!status_) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                status_ = status;
                // The program has gone, but what it wrote last may still wait in the pipes
                // (a short patience ends the pumping above before their end): read it all,
                // so that Out() is the whole output whenever an exit code is returned.
                const auto rest = Clock::now() + std::chrono::seconds(10);
                while (Pump(rest)) {
                }
                break;
            }
            if (Clock::now() > deadline) return std::nullopt;
            usleep(2000);
        }
        if (!WIFEXITED(*status_)) return std::nullopt;
        return WEXITSTATUS(*status_);
    }

    const std::string& Out() const { return stdout_; }
    const std::string& Err() const { return stderr_; }

  private:
    [[noreturn]] static void Exec(std::vector<std::string>& argv) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }

    // Moves what is available from both pipes; false once both are closed or the deadline
    // has passed.
    bool Pump(Clock::time_point deadline) {
        if (out_ < 0 && err_ < 0) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 100))) < 0) return true;
        Drain(fds[0], out_, stdout_);
        Drain(fds[1], err_, stderr_);
        return true;
    }

    static void Drain(const pollfd& p, int& fd, std::string& into) {
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else {  // end of file; on a terminal, EIO once the program has closed it
            close(fd);
            fd = -1;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string stdout_;
    std::string stderr_;
    std::optional<int> status_;
};

}  // namespace kovrin::test
