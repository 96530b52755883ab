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
        return Whole(offset, const_cast<void*>(data), n,
                     [this](void* at, DWORD k, DWORD* done, OVERLAPPED* where) {
                         return ::WriteFile(h_, at, k, done, where);
                     });
    }

    bool Read(std::uint64_t offset, void* data, std::size_t n) override {
        return Whole(offset, data, n, [this](void* at, DWORD k, DWORD* done, OVERLAPPED* where) {
            return ::ReadFile(h_, at, k, done, where);
        });
    }

  private:
    // Repeats a read or write until all n bytes are done; false on an error or on the end
    // of the file.  A synchronous handle takes the file position from the OVERLAPPED
    // offset.
    template <typename Call>
    static bool Whole(std::uint64_t offset, void* data, std::size_t n, Call call) {
        char* at = static_cast<char*>(data);
        while (n > 0) {
            OVERLAPPED where{};
            where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
            where.OffsetHigh = static_cast<DWORD>(offset >> 32);
            const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
            DWORD done = 0;
            if (!call(at, chunk, &done, &where) || done == 0) return false;
            at += done;
            offset += done;
            n -= done;
        }
        return true;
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
