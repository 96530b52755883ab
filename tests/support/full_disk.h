// A folder on a disk that fills up after a few KiB, for tests of what a full disk does to
// the files the programs write (POSIX only).
//
// As root, where mounting is allowed, a tmpfs of `size` bytes is mounted on the folder, so
// writes fail with "No space left on device" as on a real full disk.  Elsewhere the
// process's file-size limit is lowered to `size` (and SIGXFSZ ignored), so that a write
// past it fails with "File too large": the same failing write, through the same code.
// Files written before Fill() are not limited.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace kovrin::test {

class FullDisk {
  public:
    explicit FullDisk(std::size_t size) : size_(size) {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("kovrin-full-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        const std::string options = "size=" + std::to_string(size);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~FullDisk() {
        Unfill();
        if (mounted_) ::umount(path_.c_str());
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // From here on, writes past the size fail (on the tmpfs they always do).
    void Fill() {
        if (mounted_ || limited_) return;
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit low = saved_;
        low.rlim_cur = size_;
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        limited_ = ::setrlimit(RLIMIT_FSIZE, &low) == 0;
    }
    void Unfill() {
        if (!limited_) return;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
        limited_ = false;
    }

    std::string operator/(const std::string& file) const { return (path_ / file).string(); }
    const std::filesystem::path& path() const { return path_; }
    bool IsTmpfs() const { return mounted_; }

  private:
    std::size_t size_;
    std::filesystem::path path_;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

}  // namespace kovrin::test
