/*
 * Opens regular files for writing, either directly as a stdio stream or through a temporary file
 * that takes the target's place when complete. Both ways look at the target with stat before they
 * open anything, and failures leave as exceptions carrying the name as the caller gave it. For a
 * replacement, Create opens the temporary file, Write fills it, and Commit must come last; an
 * object destroyed without a successful Commit removes its temporary file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cp1250.h"
#include "exception.h"
#include "messages.h"
#include "outputfile.h"

namespace kovrin {

namespace {

std::string Reason(int err) {
    return Utf8ToCp1250(std::strerror(err));
}

[[noreturn]] void FailCreate(const std::string& name, int err) {
    throw Exception(msg::WithName(msg::kCannotCreateFile, name), Reason(err));
}

[[noreturn]] void FailNotRegular(const std::string& name) {
    throw Exception(msg::WithName(msg::kNotARegularFile, name));
}

// write may take only part of the data, so the loop goes on from where it stopped. On false, errno
// is still that of the failed write, and the caller reads it at once.
bool WriteAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::write(fd, data, n);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

class PosixReplacementFile final : public ReplacementFile {
  public:
    PosixReplacementFile(std::string name, std::string target, std::string temp, int fd)
        : name_(std::move(name)), target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
    ~PosixReplacementFile() override {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(temp_.c_str());
    }

    void Write(std::string_view bytes) override {
        if (!WriteAll(fd_, bytes.data(), bytes.size())) Fail(errno);
    }

    void Commit() override {
        // A full disk may show only here, when the file system allocates what it delayed.
        if (::fsync(fd_) != 0 && errno != EINVAL) Fail(errno);
        const int fd = fd_;
        // Given up before close: if close fails, Fail throws and the destructor must not close the
        // same number again, as it may by then belong to another file.
        fd_ = -1;
        if (::close(fd) != 0) Fail(errno);
        // Comes after fsync and close, so the target's name never passes to data that has not been
        // written out.
        if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
        // Set only now, so a failure in any step above leaves the destructor to unlink the
        // temporary file.
        committed_ = true;
    }

  private:
    [[noreturn]] void Fail(int err) {
        throw Exception(msg::WithName(msg::kCannotWriteFile, name_), Reason(err));
    }

    std::string name_;    // code page 1250, as given: for the messages
    std::string target_;  // the system's form, links resolved
    std::string temp_;
    int fd_;
    bool committed_ = false;
};

}  // namespace

std::FILE* OpenOutputFile(const std::string& fileName, bool append) {
    const std::string path = NativeFileName(fileName).string();
    struct stat st {};
    // Looked at first, so that a device is never opened (opening a serial port moves its
    // modem lines).
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) FailNotRegular(fileName);
    // O_TRUNC is left out on purpose: the file is emptied further down, once the descriptor is
    // known to be a regular file.
    const int fd = ::open(
        path.c_str(),
        O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (append ? O_APPEND : 0), 0666);
    if (fd < 0) {
        // A named pipe without a reader: the non-blocking open fails at once.
        if (errno == ENXIO) FailNotRegular(fileName);
        FailCreate(fileName, errno);
    }
    // fstat looks at what was really opened, whatever the name stands for by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        FailNotRegular(fileName);
    }
    if (!append && ::ftruncate(fd, 0) != 0) {
        // Kept, because close may change errno.
        const int err = errno;
        ::close(fd);
        FailCreate(fileName, err);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    std::FILE* file = ::fdopen(fd, append ? "ab" : "wb");
    if (!file) {
        const int err = errno;
        ::close(fd);
        FailCreate(fileName, err);
    }
    return file;
}

std::unique_ptr<ReplacementFile> ReplacementFile::Create(const std::string& fileName) {
    namespace fs = std::filesystem;
    fs::path target = NativeFileName(fileName);
    std::error_code ec;
    // symlink_status looks at the link itself; status would follow it and never report one.
    const fs::file_status link = fs::symlink_status(target, ec);
    if (fs::is_symlink(link)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) FailCreate(fileName, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) FailNotRegular(fileName);

    const fs::path folder = target.parent_path();
    // For run.txt and process 4321 the first name tried is .run.txt.4321-0.tmp, in the target's
    // folder.
    const std::string base = "." + target.filename().string() + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path temp =
            folder / (base + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp");
        // O_EXCL refuses a name that exists, so no other file is overwritten; a leftover with the
        // same name just moves the loop to the next number.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            FailCreate(fileName, errno);
        }
        // The old file's permissions; a new one keeps what the umask gave it.
        if (exists) static_cast<void>(::fchmod(fd, st.st_mode & 07777));
        return std::make_unique<PosixReplacementFile>(fileName, target.string(), temp.string(), fd);
    }
    // Reached only when all 100 names were taken.
    FailCreate(fileName, EEXIST);
}

}  // namespace kovrin
