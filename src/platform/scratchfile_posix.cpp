#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "scratchfile.h"

namespace kovrin {

namespace {

class PosixScratchFile final : public ScratchFile {
  public:
    explicit PosixScratchFile(int fd) : fd_(fd) {}
    ~PosixScratchFile() override { ::close(fd_); }

    bool Write(std::uint64_t offset, const void* data, std::size_t n) override {
        return Whole(offset, const_cast<void*>(data), n,
                     [this](void* at, std::size_t k, off_t o) { return ::pwrite(fd_, at, k, o); });
    }

    bool Read(std::uint64_t offset, void* data, std::size_t n) override {
        return Whole(offset, data, n,
                     [this](void* at, std::size_t k, off_t o) { return ::pread(fd_, at, k, o); });
    }

  private:
    // Repeats a positioned read or write until all n bytes are done; false on an error or
    // on the end of the file.
    template <typename Call>
    static bool Whole(std::uint64_t offset, void* data, std::size_t n, Call call) {
        char* at = static_cast<char*>(data);
        while (n > 0) {
            const ssize_t r = call(at, n, static_cast<off_t>(offset));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            at += r;
            offset += static_cast<std::uint64_t>(r);
            n -= static_cast<std::size_t>(r);
        }
        return true;
    }

    const int fd_;
};

}  // namespace

std::unique_ptr<ScratchFile> ScratchFile::Create() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return nullptr;
    std::string name = (folder / "kovrin-scratch-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return nullptr;
    // Nameless from now on: nothing is left behind, however the process ends.
    ::unlink(name.c_str());
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return std::make_unique<PosixScratchFile>(fd);
}

}  // namespace kovrin
