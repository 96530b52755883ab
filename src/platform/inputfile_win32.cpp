// On Windows every file that opens is read as a regular file: there are no named pipes
// in the file system that a script name could reach.
#include <cstdio>

#include "inputfile.h"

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

std::unique_ptr<InputFile> InputFile::Open(const std::string& nativeName) {
    std::FILE* file = std::fopen(nativeName.c_str(), "rb");
    if (!file) return nullptr;
    return std::make_unique<StdioInputFile>(file);
}

}  // namespace kovrin
