/*
 * Computes SHA-256 digests as hexadecimal text, for bytes in memory, for pieces of a stream and
 * for whole files. The one-call functions feed a local Sha256 object and return its Hex. If
 * libgcrypt gives no handle, Add does nothing and Hex returns an empty string.
 */
#include "digest.h"

#include <gcrypt.h>

#include <chrono>
#include <vector>

#include "gcrypt_init.h"
#include "inputfile.h"
#include "text.h"

namespace kovrin {

namespace {

std::string HexLower(const unsigned char* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // The high half of the byte comes first: 0xAF becomes "af".
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

}  // namespace

struct Sha256::State {
    gcry_md_hd_t handle = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    EnsureGcrypt();
    if (gcry_md_open(&state_->handle, GCRY_MD_SHA256, 0) != 0) state_->handle = nullptr;
}

Sha256::~Sha256() {
    if (state_->handle) gcry_md_close(state_->handle);
}

void Sha256::Add(std::span<const std::uint8_t> bytes) {
    if (state_->handle && !bytes.empty()) gcry_md_write(state_->handle, bytes.data(), bytes.size());
}

void Sha256::Add(std::string_view bytes) {
    if (state_->handle && !bytes.empty()) gcry_md_write(state_->handle, bytes.data(), bytes.size());
}

std::string Sha256::Hex() const {
    if (!state_->handle) return {};
    // A copy, so that the running digest can take more bytes.
    gcry_md_hd_t copy = nullptr;
    if (gcry_md_copy(&copy, state_->handle) != 0) return {};
    const unsigned char* digest = gcry_md_read(copy, GCRY_MD_SHA256);
    std::string hex;
    // The digest's memory belongs to the copy, so the text is made before the copy is closed.
    if (digest) hex = HexLower(digest, 32);
    gcry_md_close(copy);
    return hex;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    Sha256 sum;
    sum.Add(bytes);
    return sum.Hex();
}

std::optional<std::string> FileSha256Hex(const std::string& path) {
    const auto file = InputFile::Open(NativeFileName(path));
    // The kind is checked before the first Read, so nothing is consumed from a pipe or device.
    if (!file || file->GetKind() != InputFile::Kind::Regular) return std::nullopt;
    Sha256 sum;
    // The file passes through in pieces of up to 64 KiB, so memory use does not grow with its
    // size.
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        InputFile::Status status;
        std::size_t got = 0;
        if (!file->Read(buffer.data(), buffer.size(), std::chrono::milliseconds(0), status, got))
            return std::nullopt;
        // A failed Read has already returned none; a status other than Data ends the loop, and the
        // digest covers what was read until then.
        if (status != InputFile::Status::Data) break;
        sum.Add(std::string_view(buffer.data(), got));
    }
    return sum.Hex();
}

}  // namespace kovrin
