#include <filesystem>

#include "fileid.h"
#include "filename.h"
#include "win32_text.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

namespace kovrin {

namespace {

namespace fs = std::filesystem;

std::optional<FileId> Identify(const fs::path& name) {
    const std::wstring& text = name.native();
    // The device namespace ("\\.\COM1", "\\.\pipe\..."): no file, and opening a pipe
    // would take one of its instances.
    if (text.starts_with(L"\\\\.\\")) return std::nullopt;
    if (::GetFileAttributesW(text.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    // No access asked for: the file's facts are read, nothing of it (nor of a device
    // behind a name such as "COM1") is touched.  Backup semantics open folders too.
    const HANDLE h =
        ::CreateFileW(text.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known =
        ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    if (!known) return std::nullopt;
    return FileId{info.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

fs::path Folder(const fs::path& name) {
    return name.has_parent_path() ? name.parent_path() : fs::path(L".");
}

// Names of one folder compare without case, as the file system compares them.
bool SameName(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::optional<FileId> IdentifyFile(std::string_view fileName) {
    return Identify(NativeFileName(fileName));
}

bool SameFile(std::string_view a, std::string_view b) {
    const fs::path pa = NativeFileName(a);
    const fs::path pb = NativeFileName(b);
    const auto ia = Identify(pa);
    const auto ib = Identify(pb);
    if (ia || ib) return ia == ib;
    if (pa.filename().empty() || !SameName(pa.filename().native(), pb.filename().native()))
        return false;
    const auto fa = Identify(Folder(pa));
    return fa && fa == Identify(Folder(pb));
}

}  // namespace kovrin
