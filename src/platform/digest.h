// SHA-256 of bytes and of files, through libgcrypt (no digest code of our own).
//
// The digests are lower-case hexadecimal, 64 characters, as sha256sum prints them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kovrin {

// SHA-256 taken piece by piece, for bytes that stream past (a file read once).
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(std::span<const std::uint8_t> bytes);
    void Add(std::string_view bytes);
    // The digest of everything added so far; adding may go on after it.
    std::string Hex() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

std::string Sha256Hex(std::span<const std::uint8_t> bytes);

// The digest of a regular file's bytes (the name as filename.h says); none when the file
// cannot be opened or read, or is not a regular file (a pipe would be used up, a device
// might never end).
std::optional<std::string> FileSha256Hex(const std::string& path);

}  // namespace kovrin
