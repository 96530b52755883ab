#include <sys/stat.h>

#include <filesystem>

#include "cp1250.h"
#include "fileid.h"
#include "filename.h"

namespace kovrin {

namespace {

namespace fs = std::filesystem;

std::optional<FileId> Identify(const fs::path& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

fs::path Folder(const fs::path& name) {
    return name.has_parent_path() ? name.parent_path() : fs::path(".");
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
    if (pa.filename().empty() || pa.filename() != pb.filename()) return false;
    const auto fa = Identify(Folder(pa));
    return fa && fa == Identify(Folder(pb));
}

}  // namespace kovrin
