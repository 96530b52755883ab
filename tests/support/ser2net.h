// ser2net, the serial device server of Debian's package, serving one device on 127.0.0.1 for
// the tests of the remote ports: a config file in the test's directory, the server in the
// foreground (-n -d) as a child process, ended by the fixture.  POSIX only.
//
// The port is one found free (bound to port 0 and released), or the one given, so that a
// server started again takes the address of the one before it.  Ready() waits until the
// server listens, read from /proc/net/tcp: no connection is made to find out, since each one
// would open the device.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/wait.h"

namespace kovrin::test {

class Ser2net {
  public:
    // Whether the program is there to run (GTEST_SKIP otherwise, with the package's name).
    static bool Installed() { return std::system("command -v ser2net >/dev/null 2>&1") == 0; }

    // A TCP port on 127.0.0.1 that nobody listens on just now.
    static int FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }

    // Serves device, telnet with RFC 2217 or raw, the device set to `settings` ("115200n81")
    // when a connection opens it.
    Ser2net(const std::string& dir, const std::string& device, bool rfc2217,
            const std::string& settings = "115200n81", int port = 0)
        : port_(port != 0 ? port : FreePort()), rfc2217_(rfc2217) {
        config_ = dir + "/ser2net-" + std::to_string(port_) + ".yaml";
        std::ofstream(config_) << "%YAML 1.1\n---\n"
                               << "connection: &line\n"
                               << "    accepter: " << (rfc2217 ? "telnet(rfc2217),tcp," : "tcp,")
                               << "127.0.0.1," << port_ << "\n"
                               << "    enable: on\n"
                               << "    options:\n"
                               << "      kickolduser: true\n"
                               << "    connector: serialdev," << device << "," << settings
                               << ",local\n";
        log_ = dir + "/ser2net-" + std::to_string(port_) + ".log";
        pid_ = fork();
        if (pid_ == 0) {
            std::freopen(log_.c_str(), "w", stdout);
            std::freopen(log_.c_str(), "a", stderr);
            execlp("ser2net", "ser2net", "-n", "-d", "-c", config_.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Ser2net() { End(SIGTERM); }
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    // Listens on its port (at most kWaitLimit); false at once when it has ended (a config
    // it refused: Log() tells).
    bool Ready() {
        return Eventually([this] {
                   if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
                   return pid_ < 0 || Listening();
               }) &&
               pid_ > 0;
    }
    // SIGKILL: the connection drops as when the server's host goes away.
    void Kill() { End(SIGKILL); }

    int Port() const { return port_; }
    std::string Url() const {
        return std::string(rfc2217_ ? "rfc2217://" : "socket://") +
               "127.0.0.1:" + std::to_string(port_);
    }
    std::string Log() const {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    void End(int sig) {
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        const bool ended = Eventually([this] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; },
                                      std::chrono::seconds(3));
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    bool Listening() const {
        char local[32];
        std::snprintf(local, sizeof local, "0100007F:%04X", port_);
        std::ifstream tcp("/proc/net/tcp");
        std::string line;
        while (std::getline(tcp, line)) {
            std::istringstream fields(line);
            std::string slot, address, remote, state;
            fields >> slot >> address >> remote >> state;
            if (address == local && state == "0A") return true;  // LISTEN
        }
        return false;
    }

    int port_;
    bool rfc2217_;
    std::string config_;
    std::string log_;
    pid_t pid_ = -1;
};

}  // namespace kovrin::test
