// A TCP connection through Winsock.  The socket is non-blocking; a call waits with WSAPoll
// in slices of at most 50 ms and looks at the cancel flag between them.  Cancel shuts the
// socket down as well, which ends a WSAPoll in progress at once.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/netsocket.h"
#include "platform/win32_text.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

namespace kovrin {

namespace {

using Clock = NetSocket::Clock;
constexpr auto kSlice = std::chrono::milliseconds(50);

// Winsock is started once for the process and left running.
bool StartWinsock() {
    // A local static is initialised once even when several threads arrive together. A failed start
    // is remembered as well and not tried again.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// The next wait in ms, from 0 to 50. A deadline 120 ms away gives about 50, 50 and 20 in turn; a
// past one gives 0, as the negative rest is clamped. Without a deadline the slice is still 50, so
// the cancel flag is looked at regularly.
int SliceMs(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max()) return static_cast<int>(kSlice.count());
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, kSlice.count()));
}

}  // namespace

// Owns the socket. Connect makes one Impl for each address, so an attempt given up with continue
// closes its socket there.
struct NetSocket::Impl {
    SOCKET s = INVALID_SOCKET;
    std::atomic<bool> cancelled{false};
    // Note and Reason may run on different threads; the string is touched only under this lock.
    mutable std::mutex reasonMutex;
    std::string reason;

    ~Impl() {
        if (s != INVALID_SOCKET) closesocket(s);
    }

    void Note(int err) {
        std::lock_guard lock(reasonMutex);
        reason = SystemMessage(static_cast<unsigned long>(err));
    }

    Status Wait(short events, Clock::time_point deadline) {
        for (;;) {
            if (cancelled) return Status::Cancelled;
            const int slice = SliceMs(deadline);
            WSAPOLLFD fd{s, events, 0};
            const int r = WSAPoll(&fd, 1, slice);
            // Looked at again before the result: Cancel's shutdown makes the socket ready, which
            // would otherwise pass for Done.
            if (cancelled) return Status::Cancelled;
            if (r == SOCKET_ERROR) {
                Note(WSAGetLastError());
                return Status::Failed;
            }
            // An error or a hang-up counts as ready too; the send or recv that follows finds out
            // what happened.
            if (r > 0 && fd.revents != 0) return Status::Done;
            // A slice that ran out is no timeout by itself; only the deadline decides, and until
            // then the loop starts another slice.
            if (deadline != Clock::time_point::max() && Clock::now() >= deadline)
                return Status::TimedOut;
        }
    }
};

NetSocket::NetSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NetSocket::~NetSocket() = default;

std::unique_ptr<NetSocket> NetSocket::Connect(const std::string& host, const std::string& port,
                                              std::chrono::milliseconds limit,
                                              std::string& reason) {
    if (!StartWinsock()) {
        reason = SystemMessage(static_cast<unsigned long>(WSAGetLastError()));
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); r != 0) {
        // On Windows getaddrinfo returns a Winsock error code, so the system's message table has
        // its text.
        reason = SystemMessage(static_cast<unsigned long>(r));
        return nullptr;
    }
    // Counted after the name lookup and shared by all addresses, so a slow first address leaves
    // less time for the next.
    const auto deadline = Clock::now() + limit;
    // Replaced by each failed attempt; the caller sees the last one's reason and should read it
    // only when the result is null.
    reason = SystemMessage(WSAECONNREFUSED);
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        auto impl = std::make_unique<Impl>();
        impl->s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (impl->s == INVALID_SOCKET) {
            reason = SystemMessage(static_cast<unsigned long>(WSAGetLastError()));
            continue;
        }
        u_long nonBlocking = 1;
        // Must come before connect, which would otherwise block for as long as the system likes,
        // past the limit.
        ioctlsocket(impl->s, FIONBIO, &nonBlocking);
        // Started anew for each address, so connectTime_ holds only the time of the attempt that
        // succeeded.
        const auto began = Clock::now();
        if (connect(impl->s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK) {
                reason = SystemMessage(static_cast<unsigned long>(WSAGetLastError()));
                continue;
            }
            // select, not WSAPoll: older Windows versions' WSAPoll misses a refused connect.
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            // Winsock reports a finished connect in the writable set and a failed one in the
            // exception set, so both are watched.
            FD_SET(impl->s, &writable);
            FD_SET(impl->s, &failed);
            // select takes a relative time in two parts: 2.5 s left is 2500000 us, which gives 2
            // and 500000. A past deadline becomes 0, and select then only looks.
            const auto left = std::max<long long>(
                0, std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()).count());
            timeval tv{static_cast<long>(left / 1000000), static_cast<long>(left % 1000000)};
            // Winsock ignores the first argument. The wait needs no slices: the NetSocket does not
            // exist yet, so nobody can call Cancel on it.
            const int r = select(0, nullptr, &writable, &failed, &tv);
            int err = 0;
            int len = sizeof err;
            getsockopt(impl->s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
            if (r <= 0 || FD_ISSET(impl->s, &failed) || err != 0) {
                // A result of 0 is the timeout. Otherwise SO_ERROR's code gives the text, with
                // "refused" standing in when it holds none.
                reason = SystemMessage(
                    r == 0 ? WSAETIMEDOUT
                           : static_cast<unsigned long>(err != 0 ? err : WSAECONNREFUSED));
                continue;
            }
        }
        const auto took = Clock::now() - began;
        const BOOL one = TRUE;
        setsockopt(impl->s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                   sizeof one);
        setsockopt(impl->s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&one),
                   sizeof one);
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
    sent = 0;
    while (sent < n) {
        if (impl_->cancelled) return Status::Cancelled;
        // send takes an int length, so a large size_t is cut into pieces of at most 1048576 bytes.
        // For n = 2500000 the pieces are 1048576, 1048576 and 402848, if each send takes all it is
        // offered.
        const int chunk = static_cast<int>(std::min<std::size_t>(n - sent, 1 << 20));
        const int put = send(impl_->s, reinterpret_cast<const char*>(bytes + sent), chunk, 0);
        if (put > 0) {
            sent += static_cast<std::size_t>(put);
            continue;
        }
        // Read right after send, because later calls may change the thread's last error.
        const int err = WSAGetLastError();
        if (put == SOCKET_ERROR && err != WSAEWOULDBLOCK) {
            impl_->Note(err);
            return err == WSAECONNRESET || err == WSAESHUTDOWN ? Status::Closed : Status::Failed;
        }
        // Reached when the socket has no room. As sending comes first, the deadline matters only
        // once a wait is needed.
        const Status s = impl_->Wait(POLLWRNORM, deadline);
        if (s != Status::Done) return s;
    }
    return Status::Done;
}

NetSocket::Status NetSocket::Receive(std::uint8_t* out, std::size_t n, std::size_t& got,
                                     Clock::time_point deadline) {
    got = 0;
    for (;;) {
        if (impl_->cancelled) return Status::Cancelled;
        // One call hands over at most 1 MiB, whatever n is, and returns with the first bytes that
        // come; the caller goes on until it has enough. n must not be 0, since the 0 that recv
        // then returns reads as Closed.
        const int chunk = static_cast<int>(std::min<std::size_t>(n, 1 << 20));
        const int r = recv(impl_->s, reinterpret_cast<char*>(out), chunk, 0);
        if (r > 0) {
            got = static_cast<std::size_t>(r);
            return Status::Done;
        }
        // The peer ended its side in order; no reason is noted for that.
        if (r == 0) return Status::Closed;
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK) {
            impl_->Note(err);
            return Status::Failed;
        }
        const Status s = impl_->Wait(POLLRDNORM, deadline);
        if (s != Status::Done) return s;
    }
}

void NetSocket::Cancel() {
    // The flag goes first: shutdown wakes the waiting thread, which must find it set to answer
    // Cancelled. It is never cleared, and the shutdown cannot be undone, so the connection is of
    // no use afterwards.
    impl_->cancelled = true;
    shutdown(impl_->s, SD_BOTH);
}

std::string NetSocket::Reason() const {
    // Returns a copy made under the lock, so a Note on another thread cannot change the text while
    // it is read.
    std::lock_guard lock(impl_->reasonMutex);
    return impl_->reason;
}

}  // namespace kovrin
