/*
 * Creates the file, writes all the bytes, syncs and closes it. A failure after creation removes
 * the file before the exception is thrown, so a retry is not refused by O_EXCL.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cp1250.h"
#include "exception.h"
#include "messages.h"
#include "privatefile.h"

namespace kovrin {

void WritePrivateFile(const std::string& fileName, std::string_view bytes) {
    const std::string path = NativeFileName(fileName).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        throw Exception(msg::WithName(msg::kCannotCreateFile, fileName),
                        Utf8ToCp1250(std::strerror(errno)));
    // The mode asked for, whatever the umask took away (it can only take).
    bool good = ::fchmod(fd, 0600) == 0;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    // One write may take only part: of 100 bytes, 60 may go, and the next starts 60 further on
    // with 40 left. Empty input skips the loop and leaves an empty file.
    while (good && left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            good = false;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // EINVAL means that the file cannot be synced at all, which is not a failed write.
    if (good && ::fsync(fd) != 0 && errno != EINVAL) good = false;
    // Kept now, because close and unlink can overwrite errno.
    const int err = errno;
    if (::close(fd) != 0 && good) good = false;
    if (!good) {
        ::unlink(path.c_str());
        throw Exception(msg::WithName(msg::kCannotWriteFile, fileName),
                        Utf8ToCp1250(std::strerror(err)));
    }
}

}  // namespace kovrin
