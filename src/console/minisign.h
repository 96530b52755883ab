// Keys and detached signatures in minisign's formats, so that a tool nobody here wrote
// (`minisign -Vm LOG -p KEY.pub`) can check a saved run log.  The primitives are
// libgcrypt's (platform/crypto.h); this file only lays the bytes out.
//
// Public key file: "untrusted comment: ..." LF, then base64 of
//   "Ed" | key id (8) | Ed25519 public key (32)
// Secret key file: "untrusted comment: ..." LF, then base64 of
//   "Ed" | kdf "Sc" (scrypt) or 00 00 (none) | "B2" | salt (32) | opslimit (8, LE) |
//   memlimit (8, LE) | [key id (8) | seed (32) | public key (32) | checksum (32)]
// where the bracketed 104 bytes are XORed with scrypt(password, salt) for an encrypted key
// (N, r, p picked from opslimit and memlimit as libsodium's scryptsalsa208sha256 does) and
// the checksum is BLAKE2b-256("Ed" | key id | seed | public key); a key made with
// `minisign -G -W` leaves the checksum zero.
// Signature file (NAME.minisig), four lines each ended by LF:
//   "untrusted comment: ..."
//   base64("ED" | key id (8) | Ed25519 signature of BLAKE2b-512(file) (64))
//   "trusted comment: " + comment
//   base64(Ed25519 signature of (the 64 signature bytes | comment))
// "ED" is the prehashed form that minisign makes by default; the trusted comment is bound
// to the signature by the second one, so it cannot be changed either.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/crypto.h"

namespace kovrin::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId id{};
    crypto::Bytes key;  // 32 bytes
};

struct SecretKey {
    KeyId id{};
    crypto::SecretBytes seed;  // 32 bytes
    crypto::Bytes publicKey;   // 32 bytes
};

// The key id as minisign prints it: its eight bytes as a little-endian number in
// upper-case hexadecimal.
std::string KeyIdText(const KeyId& id);

std::string Base64(std::span<const std::uint8_t> bytes);
// None for text that is not padded base64.
std::optional<crypto::Bytes> FromBase64(std::string_view text);

// A new key pair from libgcrypt's strongest random generator.
SecretKey GenerateKey();
PublicKey PublicOf(const SecretKey& key);

// What encrypting a secret key costs, in libsodium's terms (the key file stores both, and
// whoever opens the key pays the same).
struct KdfCost {
    std::uint64_t opslimit;
    std::uint64_t memlimit;
};
// minisign's own: about 1 GiB of memory and a few seconds.
inline constexpr KdfCost kMinisignCost{33554432, 1073741824};

// The texts of the two key files.  An empty password leaves the secret key unencrypted
// (as `minisign -G -W` does); otherwise it is encrypted with scrypt at `cost`.
std::string PublicKeyText(const PublicKey& key);
std::string SecretKeyText(const SecretKey& key, std::string_view password,
                          const KdfCost& cost = kMinisignCost);

// Reading the texts; each throws Exception with a text that names `fileName`.
PublicKey ParsePublicKey(std::string_view text, const std::string& fileName);
bool SecretKeyEncrypted(std::string_view text);
// password is asked only for an encrypted key; none there is a failure ("needs its
// password").  A wrong password fails the checksum.
SecretKey ParseSecretKey(std::string_view text, const std::string& fileName,
                         const std::function<std::optional<std::string>()>& password);

// The whole .minisig text for a file whose BLAKE2b-512 is prehash.  The comments must be
// one line each (a line break is replaced by a blank).
std::string SignatureText(const SecretKey& key, std::span<const std::uint8_t> prehash,
                          std::string_view trustedComment, std::string_view untrustedComment);

struct Check {
    enum class Result {
        Good,
        Bad,        // the file, the trusted comment or the signature was changed
        OtherKey,   // made by a key with another id
        Malformed,  // not a minisign signature, or not the prehashed form
    };
    Result result = Result::Malformed;
    KeyId signer{};              // the id named by the signature (unless Malformed)
    std::string trustedComment;  // as written (unless Malformed); trustworthy only when Good
};
Check CheckSignature(const PublicKey& key, std::string_view signatureText,
                     std::span<const std::uint8_t> prehash);

}  // namespace kovrin::minisign
