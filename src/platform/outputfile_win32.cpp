// Only disk files are written: a name may reach a console ("CON"), a port ("COM1") or a
// named pipe ("\\.\pipe\..."), so the handle's type is checked before anything is written.
// Opening a named pipe does not wait on Windows (a busy one fails at once).
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "exception.h"
#include "messages.h"
#include "outputfile.h"
#include "win32_text.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

namespace kovrin {

namespace {

[[noreturn]] void FailCreate(const std::string& name, DWORD err) {
    throw Exception(msg::WithName(msg::kCannotCreateFile, name), SystemMessage(err));
}

[[noreturn]] void FailNotRegular(const std::string& name) {
    throw Exception(msg::WithName(msg::kNotARegularFile, name));
}

// A name that exists and is no plain file (a folder, or a device name such as "COM1").
bool ExistsAndIsNoFile(const std::wstring& name) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

class Win32ReplacementFile final : public ReplacementFile {
  public:
    Win32ReplacementFile(std::string name, std::wstring target, std::wstring temp, HANDLE h)
        : name_(std::move(name)), target_(std::move(target)), temp_(std::move(temp)), h_(h) {}
    ~Win32ReplacementFile() override {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
        if (!committed_) ::DeleteFileW(temp_.c_str());
    }

    void Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
            DWORD written = 0;
            if (!::WriteFile(h_, bytes.data(), chunk, &written, nullptr)) Fail(::GetLastError());
            bytes.remove_prefix(written);
        }
    }

    void Commit() override {
        if (!::FlushFileBuffers(h_)) Fail(::GetLastError());
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        if (!::CloseHandle(h)) Fail(::GetLastError());
        // One step: the target is the old file or the new one, never a part.
        if (!::MoveFileExW(temp_.c_str(), target_.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            Fail(::GetLastError());
        committed_ = true;
    }

  private:
    [[noreturn]] void Fail(DWORD err) {
        throw Exception(msg::WithName(msg::kCannotWriteFile, name_), SystemMessage(err));
    }

    std::string name_;
    std::wstring target_;
    std::wstring temp_;
    HANDLE h_;
    bool committed_ = false;
};

}  // namespace

std::FILE* OpenOutputFile(const std::string& fileName, bool append) {
    const std::wstring name = NativeFileName(fileName).wstring();
    if (ExistsAndIsNoFile(name)) FailNotRegular(fileName);
    const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) FailCreate(fileName, ::GetLastError());
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        FailNotRegular(fileName);
    }
    LARGE_INTEGER zero{};
    if (append ? !::SetFilePointerEx(h, zero, nullptr, FILE_END) : !::SetEndOfFile(h)) {
        const DWORD err = ::GetLastError();
        ::CloseHandle(h);
        FailCreate(fileName, err);
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), append ? _O_APPEND : 0);
    if (fd < 0) {
        ::CloseHandle(h);
        FailCreate(fileName, ERROR_INVALID_HANDLE);
    }
    std::FILE* file = ::_fdopen(fd, append ? "ab" : "wb");
    if (!file) {
        ::_close(fd);
        FailCreate(fileName, ERROR_INVALID_HANDLE);
    }
    return file;
}

std::unique_ptr<ReplacementFile> ReplacementFile::Create(const std::string& fileName) {
    namespace fs = std::filesystem;
    fs::path target = NativeFileName(fileName);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    if (ExistsAndIsNoFile(target.wstring())) FailNotRegular(fileName);
    // An existing name that is no disk file (a device name) is refused by the handle's type.
    const HANDLE probe = ::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        const bool disk = ::GetFileType(probe) == FILE_TYPE_DISK;
        ::CloseHandle(probe);
        if (!disk) FailNotRegular(fileName);
    }

    const fs::path folder = target.parent_path();
    const std::wstring base = L"." + target.filename().wstring() + L".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path temp = folder / (base + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                        std::to_wstring(attempt) + L".tmp");
        const HANDLE h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_FILE_EXISTS) continue;
            FailCreate(fileName, err);
        }
        return std::make_unique<Win32ReplacementFile>(fileName, target.wstring(), temp.wstring(),
                                                      h);
    }
    FailCreate(fileName, ERROR_FILE_EXISTS);
}

}  // namespace kovrin
