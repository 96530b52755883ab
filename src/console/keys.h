// The signing key's files: reading them, and making a new pair (kovrin-batch --keygen).
//
// A key pair is two files in one folder, kovrin.pub (the public key, to hand to whoever
// checks the logs) and kovrin.key (the secret key, readable by its owner only:
// platform/privatefile.h), both in minisign's formats (minisign.h), so that minisign
// itself can use them and keys made by `minisign -G` work here.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "console/minisign.h"

namespace kovrin {

inline constexpr std::string_view kPublicKeyFile = "kovrin.pub";
inline constexpr std::string_view kSecretKeyFile = "kovrin.key";

// A small file read whole (a key, a signature), at most `limit` bytes.  Throws "Cannot
// open file %s", "%s: not a regular file" or "%s: too large for a key or signature".
std::string ReadSmallFile(const std::string& fileName, std::size_t limit = 64 * 1024);

minisign::PublicKey LoadPublicKey(const std::string& fileName);
// password is asked only when the key is encrypted (minisign.h, ParseSecretKey).
minisign::SecretKey LoadSecretKey(const std::string& fileName,
                                  const std::function<std::optional<std::string>()>& password);

struct KeyPairFiles {
    std::string publicKey;  // the files written, by their names (platform/filename.h)
    std::string secretKey;
    std::string keyId;  // as minisign prints it
};
// Makes folder (and its parents) when missing and writes a new pair there; an existing
// key file is never overwritten ("Cannot create file %s" with the system's reason).  An
// empty password leaves the secret key unencrypted.
KeyPairFiles MakeKeyPair(const std::string& folderName, std::string_view password,
                         const minisign::KdfCost& cost = minisign::kMinisignCost);

}  // namespace kovrin
