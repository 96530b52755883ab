// A TCP connection through POSIX sockets; an eventfd in every poll set cancels.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/netsocket.h"

namespace kovrin {

namespace {

using Clock = NetSocket::Clock;

// Turns an absolute deadline into poll's argument: -1 waits without limit, 0 only looks. The rest
// is rounded up, so 0.3 ms left gives 1 and not 0; rounding down would report a timeout before the
// deadline. A wait longer than INT_MAX ms is cut to it, and the loop in Wait goes round again for
// the remainder.
int PollTimeout(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max()) return -1;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

std::string ErrorText(int err) {
    return std::strerror(err);
}

}  // namespace

// Owns both descriptors. Connect makes one Impl for each address it tries, so leaving a loop pass
// with continue closes that attempt's socket and eventfd.
struct NetSocket::Impl {
    int fd = -1;
    int cancelFd = -1;
    std::atomic<bool> cancelled{false};
    // Guards reason, which Note may replace on the thread that sends or receives while Reason
    // copies it on another.
    mutable std::mutex reasonMutex;
    std::string reason;

    ~Impl() {
        if (fd >= 0) ::close(fd);
        if (cancelFd >= 0) ::close(cancelFd);
    }

    void Note(int err) {
        std::lock_guard lock(reasonMutex);
        reason = ErrorText(err);
    }

    // Waits until the socket is ready for events or the deadline.
    Status Wait(short events, Clock::time_point deadline) {
        for (;;) {
            if (cancelled) return Status::Cancelled;
            const int timeout = PollTimeout(deadline);
            pollfd fds[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
            const int r = ::poll(fds, 2, timeout);
            if (r < 0) {
                // A signal ended the poll. The next pass works out the timeout from the same
                // deadline, so repeated signals don't lengthen the wait.
                if (errno == EINTR) continue;
                Note(errno);
                return Status::Failed;
            }
            // Looked at before the socket, so a cancel wins when both are ready.
            if (cancelled || fds[1].revents != 0) return Status::Cancelled;
            if (fds[0].revents != 0) return Status::Done;  // the call tells what came
            // Comes after the readiness test: with a deadline already past, poll still looks once
            // with timeout 0, and a ready socket gives Done.
            if (timeout == 0 || Clock::now() >= deadline) return Status::TimedOut;
        }
    }
};

NetSocket::NetSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NetSocket::~NetSocket() = default;

std::unique_ptr<NetSocket> NetSocket::Connect(const std::string& host, const std::string& port,
                                              std::chrono::milliseconds limit,
                                              std::string& reason) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); r != 0) {
        // EAI_SYSTEM means that the cause is in errno; the other codes have their own texts in
        // gai_strerror.
        reason = r == EAI_SYSTEM ? ErrorText(errno) : gai_strerror(r);
        return nullptr;
    }
    const auto start = Clock::now();
    // One deadline for all addresses, counted after the name lookup. With a limit of 5 s, a first
    // address that uses up 4 s leaves 1 s for the next.
    const auto deadline = start + limit;
    // Each failed attempt overwrites this, so the caller gets the reason of the last one. The text
    // stays in place on success too; only a null result gives it a meaning.
    reason = ErrorText(ECONNREFUSED);
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        auto impl = std::make_unique<Impl>();
        impl->fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        impl->cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (impl->fd < 0 || impl->cancelFd < 0) {
            reason = ErrorText(errno);
            continue;
        }
        // Taken anew for each address, so connectTime_ leaves out the lookup and the attempts that
        // failed before.
        const auto began = Clock::now();
        if (::connect(impl->fd, a->ai_addr, a->ai_addrlen) != 0) {
            // A non-blocking connect normally answers EINPROGRESS and goes on in the background;
            // anything else is a failure at once.
            if (errno != EINPROGRESS) {
                reason = ErrorText(errno);
                continue;
            }
            const Status s = impl->Wait(POLLOUT, deadline);
            int err = 0;
            socklen_t len = sizeof err;
            if (s == Status::TimedOut) {
                reason = ErrorText(ETIMEDOUT);
                continue;
            }
            // The socket becomes writable when the connect ends, whether it succeeded or not;
            // SO_ERROR tells which.
            if (getsockopt(impl->fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            if (s != Status::Done || err != 0) {
                reason = ErrorText(err != 0 ? err : ECONNREFUSED);
                continue;
            }
        }
        const auto took = Clock::now() - began;
        const int one = 1;
        // Without TCP_NODELAY a small write may be held back until earlier data is acknowledged.
        setsockopt(impl->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(impl->fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        freeaddrinfo(found);
        std::unique_ptr<NetSocket> socket(new NetSocket(std::move(impl)));
        socket->connectTime_ = std::chrono::duration_cast<std::chrono::microseconds>(took);
        return socket;
    }
    freeaddrinfo(found);
    return nullptr;
}

NetSocket::Status NetSocket::Send(const std::uint8_t* bytes, std::size_t n, std::size_t& sent,
                                  Clock::time_point deadline) {
    // Kept up to date on every path: when the result is not Done, sent tells how many leading
    // bytes the kernel took. With n of 0 the result is Done without a system call.
    sent = 0;
    while (sent < n) {
        if (impl_->cancelled) return Status::Cancelled;
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; otherwise SIGPIPE would by
        // default end the process.
        const ssize_t put = ::send(impl_->fd, bytes + sent, n - sent, MSG_NOSIGNAL);
        if (put > 0) {
            sent += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            impl_->Note(errno);
            return errno == EPIPE ? Status::Closed : Status::Failed;
        }
        // Reached when the kernel has no room. Sending is tried before waiting, so a past deadline
        // stops only a call that would have to wait.
        const Status s = impl_->Wait(POLLOUT, deadline);
        if (s != Status::Done) return s;
    }
    return Status::Done;
}

NetSocket::Status NetSocket::Receive(std::uint8_t* out, std::size_t n, std::size_t& got,
                                     Clock::time_point deadline) {
    // Done comes with the first bytes that arrive, so got may be less than n and the caller loops
    // for more. n must be above 0, as a recv of no bytes returns 0, which means Closed here.
    got = 0;
    for (;;) {
        if (impl_->cancelled) return Status::Cancelled;
        const ssize_t r = ::recv(impl_->fd, out, n, 0);
        if (r > 0) {
            got = static_cast<std::size_t>(r);
            return Status::Done;
        }
        if (r == 0) return Status::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            impl_->Note(errno);
            return Status::Failed;
        }
        const Status s = impl_->Wait(POLLIN, deadline);
        if (s != Status::Done) return s;
    }
}

void NetSocket::Cancel() {
    // Set before the write, so a thread woken by the eventfd finds it true. Nothing clears it: the
    // connection stays cancelled.
    impl_->cancelled = true;
    // An eventfd takes writes of an 8-byte integer, hence the fixed-width type.
    std::uint64_t one = 1;
    // The counter stays non-zero, so every later poll returns at once.
    [[maybe_unused]] auto r = ::write(impl_->cancelFd, &one, sizeof one);
}

std::string NetSocket::Reason() const {
    // The copy is made under the lock. It is empty until a call has noted an error; an orderly
    // close by the peer notes none.
    std::lock_guard lock(impl_->reasonMutex);
    return impl_->reason;
}

}  // namespace kovrin
