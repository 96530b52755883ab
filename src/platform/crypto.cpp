/*
 * Computes BLAKE2b digests, Ed25519 keys and signatures, and scrypt keys by handing the work to
 * libgcrypt. The Blake2b constructor and the Ed25519 and scrypt functions call EnsureGcrypt before
 * any other library call. The Ed25519 functions check lengths first, then describe key, message
 * and signature as S-expressions, which are freed on every way out. Failure shows in the result:
 * an empty optional, false, or empty bytes from a digest.
 */
#include "crypto.h"

#include <gcrypt.h>

#include <cstring>

#include "gcrypt_init.h"

namespace kovrin::crypto {

namespace {

// An S-expression freed when it goes.
struct Sexp {
    // Owned by this object alone: a copy would release the same expression twice, so functions
    // keep a Sexp as a local and pass on only s.
    gcry_sexp_t s = nullptr;
    ~Sexp() {
        if (s) gcry_sexp_release(s);
    }
};

// The bytes of the data of `token` in `s` (its element 1), right-aligned in `size` bytes:
// libgcrypt may give a value as a number, without its leading zeros, or with a zero before
// a top bit.  None when the token is missing or its value does not fit.
std::optional<Bytes> TokenBytes(gcry_sexp_t s, const char* token, std::size_t size) {
    Sexp found;
    found.s = gcry_sexp_find_token(s, token, 0);
    if (!found.s) return std::nullopt;
    std::size_t n = 0;
    const char* data = gcry_sexp_nth_data(found.s, 1, &n);
    if (!data) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    // Only the excess is stripped: for size 32, a 33-byte value 00 80 ... loses its zero, while a
    // 32-byte value that begins with zero stays whole.
    while (n > size && *bytes == 0) {
        ++bytes;
        --n;
    }
    if (n > size) return std::nullopt;
    Bytes out(size, 0);
    // A 31-byte value for size 32 lands at offset 1, and out[0] keeps the zero from the fill. The
    // copy is needed because the source bytes belong to found, which is released on return.
    std::memcpy(out.data() + (size - n), bytes, n);
    return out;
}

}  // namespace

void Wipe(void* data, std::size_t n) {
    // Stores through a volatile pointer count as visible effects, so they stay even when the
    // memory is freed right afterwards.
    volatile auto* p = static_cast<volatile unsigned char*>(data);
    while (n-- > 0) *p++ = 0;
}

struct Blake2b::State {
    gcry_md_hd_t handle = nullptr;
    int algo = 0;
    std::size_t size = 0;
};

Blake2b::Blake2b(std::size_t outputBytes) : state_(std::make_unique<State>()) {
    EnsureGcrypt();
    state_->size = outputBytes;
    // Lengths other than 32 and 64 fall back to the 64-byte digest, so size always matches what
    // the algorithm yields: a request for 20 gives 64 bytes.
    state_->algo = outputBytes == 32 ? GCRY_MD_BLAKE2B_256 : GCRY_MD_BLAKE2B_512;
    if (outputBytes != 32 && outputBytes != 64) state_->size = 64;
    // A failed open is not reported here. The null handle makes Add do nothing and Final return no
    // bytes.
    if (gcry_md_open(&state_->handle, state_->algo, 0) != 0) state_->handle = nullptr;
}

Blake2b::~Blake2b() {
    if (state_->handle) gcry_md_close(state_->handle);
}

void Blake2b::Add(std::span<const std::uint8_t> bytes) {
    if (state_->handle && !bytes.empty()) gcry_md_write(state_->handle, bytes.data(), bytes.size());
}

void Blake2b::Add(std::string_view bytes) {
    if (state_->handle && !bytes.empty()) gcry_md_write(state_->handle, bytes.data(), bytes.size());
}

Bytes Blake2b::Final() {
    if (!state_->handle) return {};
    // Reading finalizes the hash, so no Add may follow. The digest's memory belongs to the handle,
    // hence the copy.
    const unsigned char* digest = gcry_md_read(state_->handle, state_->algo);
    if (!digest) return {};
    return Bytes(digest, digest + state_->size);
}

std::optional<Bytes> Ed25519PublicKey(std::span<const std::uint8_t> seed) {
    EnsureGcrypt();
    if (seed.size() != kEd25519SeedBytes) return std::nullopt;
    Sexp key;
    // Each %b takes two arguments, an int length and a pointer, which is why the size is cast.
    if (gcry_sexp_build(&key.s, nullptr, "(private-key(ecc(curve Ed25519)(flags eddsa)(d %b)))",
                        static_cast<int>(seed.size()), seed.data()) != 0)
        return std::nullopt;
    gcry_ctx_t ctx = nullptr;
    if (gcry_mpi_ec_new(&ctx, key.s, nullptr) != 0) return std::nullopt;
    // Computed from d, as the key holds no q.
    gcry_mpi_t q = gcry_mpi_ec_get_mpi("q@eddsa", ctx, 1);
    std::optional<Bytes> out;
    if (q) {
        unsigned int bits = 0;
        const auto* p = static_cast<const std::uint8_t*>(gcry_mpi_get_opaque(q, &bits));
        // The length comes in bits and is rounded up to bytes: 256 bits give 32, and 264 bits give
        // 33, the prefixed form.
        std::size_t n = (bits + 7) / 8;
        // A compressed point may come with its 0x40 prefix.
        if (p && n == kEd25519PublicBytes + 1 && p[0] == 0x40) {
            ++p;
            --n;
        }
        // p points into q, so the bytes are copied before q is released. Another length leaves out
        // empty.
        if (p && n == kEd25519PublicBytes) out = Bytes(p, p + n);
        gcry_mpi_release(q);
    }
    gcry_ctx_release(ctx);
    return out;
}

std::optional<Bytes> Ed25519Sign(std::span<const std::uint8_t> seed,
                                 std::span<const std::uint8_t> publicKey,
                                 std::span<const std::uint8_t> message) {
    EnsureGcrypt();
    if (seed.size() != kEd25519SeedBytes || publicKey.size() != kEd25519PublicBytes)
        return std::nullopt;
    Sexp key, data, sig;
    if (gcry_sexp_build(&key.s, nullptr,
                        "(private-key(ecc(curve Ed25519)(flags eddsa)(q %b)(d %b)))",
                        static_cast<int>(publicKey.size()), publicKey.data(),
                        static_cast<int>(seed.size()), seed.data()) != 0)
        return std::nullopt;
    // The message goes in whole, not as a digest: EdDSA does its SHA-512 hashing inside the
    // signing step. Verification must build the same expression.
    if (gcry_sexp_build(&data.s, nullptr, "(data(flags eddsa)(hash-algo sha512)(value %b))",
                        static_cast<int>(message.size()), message.data()) != 0)
        return std::nullopt;
    if (gcry_pk_sign(&sig.s, data.s, key.s) != 0) return std::nullopt;
    const auto r = TokenBytes(sig.s, "r", 32);
    const auto s = TokenBytes(sig.s, "s", 32);
    if (!r || !s) return std::nullopt;
    // Both halves are padded to 32 bytes, so S always starts at offset 32, where Ed25519Verify
    // splits the signature.
    Bytes out = *r;
    out.insert(out.end(), s->begin(), s->end());
    return out;
}

bool Ed25519Verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature) {
    EnsureGcrypt();
    if (publicKey.size() != kEd25519PublicBytes || signature.size() != kEd25519SignatureBytes)
        return false;
    Sexp key, data, sig;
    if (gcry_sexp_build(&key.s, nullptr, "(public-key(ecc(curve Ed25519)(flags eddsa)(q %b)))",
                        static_cast<int>(publicKey.size()), publicKey.data()) != 0)
        return false;
    if (gcry_sexp_build(&data.s, nullptr, "(data(flags eddsa)(hash-algo sha512)(value %b))",
                        static_cast<int>(message.size()), message.data()) != 0)
        return false;
    if (gcry_sexp_build(&sig.s, nullptr, "(sig-val(eddsa(r %b)(s %b)))", 32, signature.data(), 32,
                        signature.data() + 32) != 0)
        return false;
    // A wrong signature and any other library error both give false.
    return gcry_pk_verify(sig.s, data.s, key.s) == 0;
}

bool Scrypt(std::string_view password, std::span<const std::uint8_t> salt, int logN,
            std::uint32_t p, std::span<std::uint8_t> out) {
    EnsureGcrypt();
    // The upper bound keeps 1 << logN within an int: 30 gives 1073741824, while 31 would not fit.
    // For example, logN 15 gives N = 32768.
    if (logN < 1 || logN > 30 || p == 0) return false;
    // libgcrypt takes N as the sub-algorithm and p as the iterations.
    return gcry_kdf_derive(password.data(), password.size(), GCRY_KDF_SCRYPT, 1 << logN,
                           salt.data(), salt.size(), p, out.size(), out.data()) == 0;
}

}  // namespace kovrin::crypto
