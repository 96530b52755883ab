#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "inputfile.h"

namespace kovrin {

namespace {

class PosixInputFile final : public InputFile {
  public:
    PosixInputFile(int fd, Kind kind) : fd_(fd), kind_(kind) {}
    ~PosixInputFile() override { ::close(fd_); }

    Kind GetKind() const override { return kind_; }

    bool Read(char* buffer, std::size_t n, std::chrono::milliseconds wait, Status& status,
              std::size_t& got) override {
        got = 0;
        if (kind_ == Kind::Stream) {
            // A named pipe that no writer has opened yet reports neither data nor hang-up,
            // and a read would take that for the end: read only once poll says so.
            pollfd p{fd_, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(wait.count()));
            if (r < 0 && errno != EINTR) return false;
            if (r <= 0) {
                status = Status::NotYet;
                return true;
            }
            if (p.revents & POLLNVAL) return false;
        }
        for (;;) {
            const ssize_t r = ::read(fd_, buffer, n);
            if (r > 0) {
                got = static_cast<std::size_t>(r);
                status = Status::Data;
                return true;
            }
            if (r == 0) {
                status = Status::End;
                return true;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                status = Status::NotYet;
                return true;
            }
            return false;
        }
    }

    bool Rewind() override { return ::lseek(fd_, 0, SEEK_SET) == 0; }

  private:
    const int fd_;
    const Kind kind_;
};

}  // namespace

std::unique_ptr<InputFile> InputFile::Open(const std::string& nativeName) {
    // Without O_NONBLOCK, opening a named pipe waits for its writer.
    const int fd = ::open(nativeName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    Kind kind = Kind::Stream;
    if (S_ISDIR(st.st_mode)) {
        kind = Kind::Directory;
    } else if (S_ISREG(st.st_mode)) {
        kind = Kind::Regular;
        // Regular files never wait; blocking reads keep the loop plain.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return std::make_unique<PosixInputFile>(fd, kind);
}

}  // namespace kovrin
