// On Windows only disk files are read: a name may still reach a console ("CON"), a port
// ("COM1") or a named pipe ("\\.\pipe\..."), where a blocking read could wait without
// a bound, so those are refused as files that cannot be opened.
#include <io.h>

#include <cstdio>

#include "inputfile.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

namespace kovrin {

namespace {

class StdioInputFile final : public InputFile {
  public:
    explicit StdioInputFile(std::FILE* file) : file_(file) {}
    ~StdioInputFile() override { std::fclose(file_); }

    Kind GetKind() const override { return Kind::Regular; }

    bool Read(char* buffer, std::size_t n, std::chrono::milliseconds, Status& status,
              std::size_t& got) override {
        got = std::fread(buffer, 1, n, file_);
        if (got > 0) {
            status = Status::Data;
            return true;
        }
        if (std::ferror(file_)) return false;
        status = Status::End;
        return true;
    }

    bool Rewind() override {
        std::rewind(file_);
        return true;
    }

  private:
    std::FILE* file_;
};

}  // namespace

std::unique_ptr<InputFile> InputFile::Open(const std::filesystem::path& nativeName) {
    std::FILE* file = _wfopen(nativeName.c_str(), L"rb");  // the UTF-16 name
    if (!file) return nullptr;
    const auto handle = reinterpret_cast<::HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) {
        std::fclose(file);
        return nullptr;
    }
    return std::make_unique<StdioInputFile>(file);
}

}  // namespace kovrin
