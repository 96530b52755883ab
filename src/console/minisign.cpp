/*
 * Writes and reads minisign's key and signature files, makes key pairs, and signs and checks a
 * hash given by the caller. A key file is a comment line and a Base64 line of bytes at fixed
 * offsets, so each writer and its parser must agree byte for byte. SecretKeyText and
 * ParseSecretKey share PickParams and Checksum: the first covers the key bytes with a scrypt
 * stream, the second lifts it and tests the checksum. Unusable key files and failed signing throw,
 * while CheckSignature reports through its result.
 */
#include "console/minisign.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/messages.h"
#include "platform/exception.h"
#include "platform/messages.h"

namespace kovrin::minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kSaltBytes = 32;
constexpr std::size_t kChecksumBytes = 32;
// key id | seed | public key | checksum
constexpr std::size_t kKeynumBytes = 8 + 32 + 32 + kChecksumBytes;
// The salt is at offset 6, opslimit at 38, memlimit at 46 and the key bytes at 54, which makes 54
// + 104 = 158. Within the key bytes the seed is at 8, the public key at 40 and the checksum at 72.
// SecretKeyText and ParseSecretKey use these offsets as plain numbers.
constexpr std::size_t kSecretFileBytes = 2 + 2 + 2 + kSaltBytes + 8 + 8 + kKeynumBytes;

using crypto::Bytes;

[[noreturn]] void Fail(std::string_view pattern, const std::string& fileName) {
    throw Exception(msg::WithName(pattern, fileName));
}

std::uint64_t LittleEndian64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The lines of a key or signature file: LF or CR LF ends a line.
std::vector<std::string_view> Lines(std::string_view text) {
    // The views point into `text`, which must outlive them. A final line end adds no empty line,
    // but an empty line in between is kept and counts.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The second line's bytes of a file that begins with an untrusted comment.
std::optional<Bytes> SecondLine(std::string_view text) {
    const std::vector<std::string_view> lines = Lines(text);
    if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return std::nullopt;
    return FromBase64(lines[1]);
}

// scrypt's N, r and p from opslimit and memlimit, as libsodium picks them.
struct ScryptParams {
    int logN = 0;
    std::uint32_t r = 8;
    std::uint32_t p = 1;
};
// The file stores opslimit and memlimit, not N and p, so a change here would leave keys written
// earlier undecipherable. With opslimit 33554432 and memlimit 1073741824 the second branch gives
// maxN 1048576, logN 20 and p 1; with opslimit 1048576 the first gives maxN 32768, logN 15 and p
// 1.
ScryptParams PickParams(std::uint64_t opslimit, std::uint64_t memlimit) {
    ScryptParams params;
    if (opslimit < 32768) opslimit = 32768;
    std::uint64_t maxN = 0;
    if (opslimit < memlimit / 32) {
        params.p = 1;
        maxN = opslimit / (params.r * 4);
    } else {
        maxN = memlimit / (static_cast<std::uint64_t>(params.r) * 128);
    }
    // Stops at the first power of two above maxN / 2, which is the largest one not above maxN; for
    // a maxN below 2, logN is 1.
    for (params.logN = 1; params.logN < 63; ++params.logN)
        if ((std::uint64_t{1} << params.logN) > maxN / 2) break;
    if (!(opslimit < memlimit / 32)) {
        // What opslimit leaves over after N goes into p: opslimit 33554432 with memlimit 67108864
        // gives N 65536, maxrp 128 and p 16. N is at most opslimit / 32 here, so p is at least 1.
        std::uint64_t maxrp = (opslimit / 4) / (std::uint64_t{1} << params.logN);
        if (maxrp > 0x3fffffff) maxrp = 0x3fffffff;
        params.p = static_cast<std::uint32_t>(maxrp) / params.r;
    }
    return params;
}

// Runs over the uncovered key bytes in this order, both for writing and for reading, so a wrong
// password shows as a mismatch.
Bytes Checksum(const KeyId& id, std::span<const std::uint8_t> seed,
               std::span<const std::uint8_t> publicKey) {
    crypto::Blake2b sum(kChecksumBytes);
    sum.Add(std::string_view("Ed"));
    sum.Add(id);
    sum.Add(seed);
    sum.Add(publicKey);
    return sum.Final();
}

// A line break inside a comment would shift the four lines that CheckSignature finds by position.
std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

}  // namespace

std::string KeyIdText(const KeyId& id) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Starts at the last byte, so an id of bytes 01 to 08 reads 0807060504030201.
    for (int i = 7; i >= 0; --i) {
        text += kDigits[id[static_cast<std::size_t>(i)] >> 4];
        text += kDigits[id[static_cast<std::size_t>(i)] & 0x0F];
    }
    return text;
}

std::string Base64(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[v >> shift & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        // One byte left over, 0x4D, gives 0x4D0000 and so "TQ=="; two bytes left give three digits
        // and one "=".
        const std::uint32_t v = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        text += kAlphabet[v >> 18 & 63];
        text += kAlphabet[v >> 12 & 63];
        text += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

// Spaces, line breaks and missing padding are refused, while an empty text gives empty bytes
// rather than nothing.
std::optional<Bytes> FromBase64(std::string_view text) {
    const auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return std::nullopt;  // a digit after padding
            v[k] = value(c);
            if (v[k] < 0) return std::nullopt;
        }
        const std::uint32_t word =
            static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        out.push_back(static_cast<std::uint8_t>(word >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(word >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(word));
    }
    return out;
}

// The id is random, not derived from the key. The seed is drawn again until a public half comes
// out of it.
SecretKey GenerateKey() {
    SecretKey key;
    crypto::RandomBytes(key.id);
    key.seed = crypto::SecretBytes(crypto::kEd25519SeedBytes);
    for (;;) {
        crypto::RandomBytes(key.seed.span());
        if (auto publicKey = crypto::Ed25519PublicKey(key.seed.span())) {
            key.publicKey = std::move(*publicKey);
            return key;
        }
    }
}

PublicKey PublicOf(const SecretKey& key) {
    return PublicKey{key.id, key.publicKey};
}

std::string PublicKeyText(const PublicKey& key) {
    Bytes bytes = {'E', 'd'};
    bytes.insert(bytes.end(), key.id.begin(), key.id.end());
    bytes.insert(bytes.end(), key.key.begin(), key.key.end());
    return std::string(kUntrusted) + "minisign public key " + KeyIdText(key.id) + "\n" +
           Base64(bytes) + "\n";
}

// An empty password means an unencrypted file: the salt and both limits are then zero and the key
// bytes stand as they are, but the checksum is still written.
std::string SecretKeyText(const SecretKey& key, std::string_view password, const KdfCost& cost) {
    const bool encrypted = !password.empty();
    crypto::SecretBytes keynum(kKeynumBytes);
    std::uint8_t* k = keynum.data();
    std::memcpy(k, key.id.data(), 8);
    std::memcpy(k + 8, key.seed.data(), 32);
    std::memcpy(k + 40, key.publicKey.data(), 32);
    const Bytes checksum = Checksum(key.id, key.seed.span(), key.publicKey);
    std::memcpy(k + 72, checksum.data(), kChecksumBytes);

    Bytes salt(kSaltBytes, 0);
    if (encrypted) {
        crypto::RandomBytes(salt);
        const ScryptParams params = PickParams(cost.opslimit, cost.memlimit);
        crypto::SecretBytes stream(kKeynumBytes);
        if (!crypto::Scrypt(password, salt, params.logN, params.p, stream.span()))
            throw Exception(std::string(msg::kScryptFailed));
        // The stream covers all 104 bytes, the checksum too; ParseSecretKey runs the same XOR
        // again to lift it.
        for (std::size_t i = 0; i < kKeynumBytes; ++i) k[i] ^= stream.data()[i];
    }
    // The file's bytes laid out at their offsets (see minisign.h).
    crypto::SecretBytes file(kSecretFileBytes);
    std::uint8_t* f = file.data();
    f[0] = 'E';
    f[1] = 'd';
    f[2] = encrypted ? 'S' : 0;
    f[3] = encrypted ? 'c' : 0;
    f[4] = 'B';
    f[5] = '2';
    std::memcpy(f + 6, salt.data(), kSaltBytes);
    for (int i = 0; i < 8; ++i) {
        // Lowest byte first, as LittleEndian64 reads them back. The limits go in as given;
        // PickParams' raising of a small opslimit is repeated by the reader.
        f[38 + i] = static_cast<std::uint8_t>((encrypted ? cost.opslimit : 0) >> (8 * i));
        f[46 + i] = static_cast<std::uint8_t>((encrypted ? cost.memlimit : 0) >> (8 * i));
    }
    std::memcpy(f + 54, keynum.data(), kKeynumBytes);
    std::string text = std::string(kUntrusted) +
                       (encrypted ? "minisign encrypted secret key" : "minisign secret key") +
                       "\n" + Base64(file.span()) + "\n";
    return text;
}

PublicKey ParsePublicKey(std::string_view text, const std::string& fileName) {
    const std::optional<Bytes> bytes = SecondLine(text);
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        Fail(msg::kNotAPublicKey, fileName);
    PublicKey key;
    std::memcpy(key.id.data(), bytes->data() + 2, 8);
    key.key.assign(bytes->begin() + 10, bytes->end());
    return key;
}

// Looks at the marker alone, so false also stands for a text that is no secret key at all.
bool SecretKeyEncrypted(std::string_view text) {
    const std::optional<Bytes> bytes = SecondLine(text);
    return bytes && bytes->size() >= 4 && (*bytes)[2] == 'S' && (*bytes)[3] == 'c';
}

// `password` is called at most once, after the form of the file has been accepted, and for an
// encrypted key only; an empty function counts as no password given.
SecretKey ParseSecretKey(std::string_view text, const std::string& fileName,
                         const std::function<std::optional<std::string>()>& password) {
    std::optional<Bytes> bytes = SecondLine(text);
    // Declared after `bytes` and so destroyed before it: the decoded file is wiped on return and
    // on each throw below.
    struct Wiper {
        std::optional<Bytes>& b;
        ~Wiper() {
            if (b) crypto::Wipe(b->data(), b->size());
        }
    } wiper{bytes};
    if (!bytes || bytes->size() != kSecretFileBytes) Fail(msg::kNotASecretKey, fileName);
    const std::uint8_t* b = bytes->data();
    const bool encrypted = b[2] == 'S' && b[3] == 'c';
    const bool plain = b[2] == 0 && b[3] == 0;
    if (b[0] != 'E' || b[1] != 'd' || b[4] != 'B' || b[5] != '2' || (!encrypted && !plain))
        Fail(msg::kNotASecretKey, fileName);
    const std::span<const std::uint8_t> salt(b + 6, kSaltBytes);
    const std::uint64_t opslimit = LittleEndian64(b + 38);
    const std::uint64_t memlimit = LittleEndian64(b + 46);
    crypto::SecretBytes keynum(kKeynumBytes);
    std::memcpy(keynum.data(), b + 54, kKeynumBytes);
    if (encrypted) {
        std::optional<std::string> typed = password ? password() : std::nullopt;
        if (!typed) Fail(msg::kKeyNeedsPassword, fileName);
        const ScryptParams params = PickParams(opslimit, memlimit);
        crypto::SecretBytes stream(kKeynumBytes);
        const bool derived = crypto::Scrypt(*typed, salt, params.logN, params.p, stream.span());
        // Wiped before the result is looked at, so that the throw for a failed derivation does not
        // skip it.
        crypto::Wipe(typed->data(), typed->size());
        if (!derived) Fail(msg::kScryptFailedFor, fileName);
        for (std::size_t i = 0; i < kKeynumBytes; ++i) keynum.data()[i] ^= stream.data()[i];
    }
    SecretKey key;
    std::memcpy(key.id.data(), keynum.data(), 8);
    key.seed = crypto::SecretBytes(32);
    std::memcpy(key.seed.data(), keynum.data() + 8, 32);
    key.publicKey.assign(keynum.data() + 40, keynum.data() + 72);
    const std::span<const std::uint8_t> stored(keynum.data() + 72, kChecksumBytes);
    const Bytes checksum = Checksum(key.id, key.seed.span(), key.publicKey);
    const bool zero =
        std::all_of(stored.begin(), stored.end(), [](std::uint8_t v) { return v == 0; });
    // For an encrypted key a mismatch is put down to the password, since the stream of a wrong one
    // leaves scrambled bytes here. An all-zero checksum is let through for the unencrypted form
    // alone.
    const bool matches = std::equal(stored.begin(), stored.end(), checksum.begin());
    // An unencrypted key of minisign -W carries no checksum: the key itself must then
    // give its public half.
    if (!matches && !(plain && zero))
        Fail(encrypted ? msg::kWrongPassword : msg::kNotASecretKey, fileName);
    // The stored public half must equal the one the seed gives, so a key whose halves do not
    // belong together is refused even when its checksum fits.
    const std::optional<Bytes> derivedPublic = crypto::Ed25519PublicKey(key.seed.span());
    if (!derivedPublic || *derivedPublic != key.publicKey) Fail(msg::kNotASecretKey, fileName);
    return key;
}

std::string SignatureText(const SecretKey& key, std::span<const std::uint8_t> prehash,
                          std::string_view trustedComment, std::string_view untrustedComment) {
    const std::optional<Bytes> signature =
        crypto::Ed25519Sign(key.seed.span(), key.publicKey, prehash);
    if (!signature) throw Exception(std::string(msg::kSigningFailed));
    // Flattened before it is signed, because CheckSignature takes the comment from a single line
    // and must get the very bytes signed here.
    const std::string comment = OneLine(trustedComment);
    // The second signature runs over the first one and the trusted comment, which ties the two
    // together. The untrusted comment is covered by neither.
    Bytes global(signature->begin(), signature->end());
    global.insert(global.end(), comment.begin(), comment.end());
    const std::optional<Bytes> globalSignature =
        crypto::Ed25519Sign(key.seed.span(), key.publicKey, global);
    if (!globalSignature) throw Exception(std::string(msg::kSigningFailed));
    Bytes line = {'E', 'D'};
    line.insert(line.end(), key.id.begin(), key.id.end());
    line.insert(line.end(), signature->begin(), signature->end());
    return std::string(kUntrusted) + OneLine(untrustedComment) + "\n" + Base64(line) + "\n" +
           std::string(kTrusted) + comment + "\n" + Base64(*globalSignature) + "\n";
}

Check CheckSignature(const PublicKey& key, std::string_view signatureText,
                     std::span<const std::uint8_t> prehash) {
    Check check;
    const std::vector<std::string_view> lines = Lines(signatureText);
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return check;
    const std::optional<Bytes> line = FromBase64(lines[1]);
    const std::optional<Bytes> global = FromBase64(lines[3]);
    // Only the prehashed form: "Ed" (the whole file signed) is minisign's legacy one.
    if (!line || line->size() != 74 || (*line)[0] != 'E' || (*line)[1] != 'D' || !global ||
        global->size() != crypto::kEd25519SignatureBytes)
        return check;
    // The signer and the comment are filled in before anything is verified, so they are there for
    // another key's signature too; the comment is proven only when the result is Good.
    std::memcpy(check.signer.data(), line->data() + 2, 8);
    check.trustedComment = std::string(lines[2].substr(kTrusted.size()));
    if (check.signer != key.id) {
        check.result = Check::Result::OtherKey;
        return check;
    }
    const std::span<const std::uint8_t> signature(line->data() + 10, 64);
    Bytes signedComment(signature.begin(), signature.end());
    signedComment.insert(signedComment.end(), check.trustedComment.begin(),
                         check.trustedComment.end());
    // Both must hold: the first for the hash, the second for the comment as it was read, so a
    // changed comment gives Bad even when the hash fits.
    const bool good = crypto::Ed25519Verify(key.key, prehash, signature) &&
                      crypto::Ed25519Verify(key.key, signedComment, *global);
    check.result = good ? Check::Result::Good : Check::Result::Bad;
    return check;
}

}  // namespace kovrin::minisign
