#include <string>

#include "scratchfile.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

namespace kovrin {

namespace {

class Win32ScratchFile final : public ScratchFile {
  public:
    explicit Win32ScratchFile(HANDLE h) : h_(h) {}
    ~Win32ScratchFile() override { ::CloseHandle(h_); }

    bool Write(std::uint64_t offset, const void* data, std::size_t n) override {
        const char* at = static_cast<const char*>(data);
        while (n > 0) {
            OVERLAPPED where = At(offset);
            const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
            DWORD done = 0;
            if (!::WriteFile(h_, at, chunk, &done, &where) || done == 0) return false;
            at += done;
            offset += done;
            n -= done;
        }
        return true;
    }

    bool Read(std::uint64_t offset, void* data, std::size_t n) override {
        char* at = static_cast<char*>(data);
        while (n > 0) {
            OVERLAPPED where = At(offset);
            const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
            DWORD done = 0;
            if (!::ReadFile(h_, at, chunk, &done, &where) || done == 0) return false;
            at += done;
            offset += done;
            n -= done;
        }
        return true;
    }

  private:
    // A synchronous handle takes the file position from the OVERLAPPED offset.
    static OVERLAPPED At(std::uint64_t offset) {
        OVERLAPPED o{};
        o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        o.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return o;
    }

    const HANDLE h_;
};

}  // namespace

std::unique_ptr<ScratchFile> ScratchFile::Create() {
    wchar_t folder[MAX_PATH + 1] = {};
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0) return nullptr;
    const std::wstring base =
        std::wstring(folder) + L"kovrin-scratch-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name =
            base + std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(attempt) + L".tmp";
        const HANDLE h =
            ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) return std::make_unique<Win32ScratchFile>(h);
        if (::GetLastError() != ERROR_FILE_EXISTS) return nullptr;
    }
    return nullptr;
}

}  // namespace kovrin
