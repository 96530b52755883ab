// The primitives of the run log's detached signature (console/minisign.h): BLAKE2b,
// Ed25519 (RFC 8032) and scrypt (RFC 7914) from libgcrypt, random bytes from the system's
// generator.  No cryptography of our own: this is the layer that keeps those calls in one
// place.
//
// Secret bytes (seeds, derived keys, passwords) live in SecretBytes, which wipes them when
// it goes; libgcrypt's own copies are freed by libgcrypt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kovrin::crypto {

using Bytes = std::vector<std::uint8_t>;

// Overwrites n bytes in a way the compiler keeps.
void Wipe(void* data, std::size_t n);

// Bytes that are wiped when they go.
class SecretBytes {
  public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t n) : bytes_(n) {}
    SecretBytes(const SecretBytes& other) : bytes_(other.bytes_) {}
    SecretBytes& operator=(const SecretBytes& other) {
        if (this != &other) {
            Clear();
            bytes_ = other.bytes_;
        }
        return *this;
    }
    ~SecretBytes() { Clear(); }
    void Clear() {
        Wipe(bytes_.data(), bytes_.size());
        bytes_.clear();
    }
    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    std::span<std::uint8_t> span() { return bytes_; }
    std::span<const std::uint8_t> span() const { return bytes_; }

  private:
    Bytes bytes_;
};

// n bytes from libgcrypt's strongest generator (GCRY_VERY_STRONG_RANDOM).
void RandomBytes(std::span<std::uint8_t> out);

// BLAKE2b with an output of 32 or 64 bytes, taken piece by piece.
class Blake2b {
  public:
    explicit Blake2b(std::size_t outputBytes);
    ~Blake2b();
    Blake2b(const Blake2b&) = delete;
    Blake2b& operator=(const Blake2b&) = delete;
    void Add(std::span<const std::uint8_t> bytes);
    void Add(std::string_view bytes);
    Bytes Final();  // once

  private:
    struct State;
    std::unique_ptr<State> state_;
};

inline constexpr std::size_t kEd25519SeedBytes = 32;
inline constexpr std::size_t kEd25519PublicBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;

// The public key of a 32-byte secret seed; none when the library refuses it.
std::optional<Bytes> Ed25519PublicKey(std::span<const std::uint8_t> seed);
// The 64-byte signature (R || S) of message; none when the library refuses the key.
std::optional<Bytes> Ed25519Sign(std::span<const std::uint8_t> seed,
                                 std::span<const std::uint8_t> publicKey,
                                 std::span<const std::uint8_t> message);
bool Ed25519Verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature);

// scrypt with N = 2^logN, block size r = 8 (the only one libgcrypt offers, and the one
// every minisign key uses) and parallelism p, filling `out`.  False when the library
// refuses the parameters or cannot have the memory (128 * r * N bytes).
bool Scrypt(std::string_view password, std::span<const std::uint8_t> salt, int logN,
            std::uint32_t p, std::span<std::uint8_t> out);

}  // namespace kovrin::crypto
