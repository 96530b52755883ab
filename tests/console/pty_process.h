// A child program on a pseudo-terminal of a given width, as a program started from a
// terminal window sees it: standard output on the terminal, standard error on it too or on
// a pipe of its own.  Every wait is bounded by a deadline on the steady clock.
#pragma once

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

class PtyProcess {
  public:
    using Clock = std::chrono::steady_clock;

    struct Terminal {
        unsigned short columns = 80;
        std::string term = "xterm";  // the TERM the program finds
        bool stderrOnTerminal = true;
    };

    PtyProcess(std::vector<std::string> argv, const Terminal& terminal) {
        int err[2] = {-1, -1};
        if (!terminal.stderrOnTerminal && pipe(err) != 0) return;
        winsize size{};
        size.ws_row = 24;
        size.ws_col = terminal.columns;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (err[1] >= 0) {
                dup2(err[1], STDERR_FILENO);
                close(err[0]), close(err[1]);
            }
            setenv("TERM", terminal.term.c_str(), 1);
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        if (err[1] >= 0) {
            close(err[1]);
            err_ = err[0];
        }
    }

    ~PtyProcess() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (err_ >= 0) close(err_);
    }

    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    // Reads everything and waits for the exit; the exit code, or nullopt on time-out or a
    // death by signal.
    std::optional<int> Wait(std::chrono::milliseconds patience) {
        const auto deadline = Clock::now() + patience;
        while ((master_ >= 0 || err_ >= 0) && Clock::now() < deadline) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {err_, POLLIN, 0}};
            if (poll(fds, 2, 100) < 0) continue;
            Drain(fds[0], master_, terminal_);
            Drain(fds[1], err_, stderr_);
        }
        while (!status_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                break;
            }
            if (Clock::now() > deadline) return std::nullopt;
            usleep(2000);
        }
        if (!WIFEXITED(*status_)) return std::nullopt;
        return WEXITSTATUS(*status_);
    }

    // What the terminal received (the pseudo-terminal turns "\n" into "\r\n").
    const std::string& Terminal() const { return terminal_; }
    // Standard error when it has its own pipe.
    const std::string& Err() const { return stderr_; }

  private:
    static void Drain(const pollfd& p, int& fd, std::string& into) {
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else {  // EIO on the master once the program and its children have closed it
            close(fd);
            fd = -1;
        }
    }

    pid_t pid_ = -1;
    int master_ = -1;
    int err_ = -1;
    std::string terminal_;
    std::string stderr_;
    std::optional<int> status_;
};

}  // namespace kovrin::test
