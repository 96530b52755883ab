/*
 * Reads minisign key files and writes new key pairs. Both loaders fetch the text with
 * ReadSmallFile and hand it to the minisign parser together with the file name. MakeKeyPair
 * prepares the secret key's text in memory, then writes the secret file and after it the public
 * one, taking the secret file away again if the public one fails.
 */
#include "console/keys.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

#include "console/messages.h"
#include "platform/exception.h"
#include "platform/inputfile.h"
#include "platform/messages.h"
#include "platform/outputfile.h"
#include "platform/privatefile.h"
#include "platform/text.h"

namespace kovrin {

// The limit is checked after each piece is appended, so exactly limit bytes pass and one more
// throws; the string outgrows the limit by at most one 4096-byte buffer.
std::string ReadSmallFile(const std::string& fileName, std::size_t limit) {
    const auto file = InputFile::Open(NativeFileName(fileName));
    if (!file) throw Exception(msg::WithName(msg::kCannotOpenFile, fileName));
    if (file->GetKind() != InputFile::Kind::Regular)
        throw Exception(msg::WithName(msg::kNotARegularFile, fileName));
    std::string bytes;
    std::vector<char> buffer(4096);
    for (;;) {
        InputFile::Status status;
        std::size_t got = 0;
        if (!file->Read(buffer.data(), buffer.size(), std::chrono::milliseconds(0), status, got))
            throw Exception(msg::WithName(msg::kCannotOpenFile, fileName));
        if (status != InputFile::Status::Data) break;
        bytes.append(buffer.data(), got);
        if (bytes.size() > limit) throw Exception(msg::WithName(msg::kKeyFileTooLarge, fileName));
    }
    return bytes;
}

minisign::PublicKey LoadPublicKey(const std::string& fileName) {
    return minisign::ParsePublicKey(ReadSmallFile(fileName), fileName);
}

minisign::SecretKey LoadSecretKey(const std::string& fileName,
                                  const std::function<std::optional<std::string>()>& password) {
    std::string text = ReadSmallFile(fileName);
    // Declared after text, so it is destroyed first, while the string still exists. Its destructor
    // also runs when ParseSecretKey throws, for example over a wrong password.
    struct Wiper {
        std::string& t;
        ~Wiper() { crypto::Wipe(t.data(), t.size()); }
    } wiper{text};
    return minisign::ParseSecretKey(text, fileName, password);
}

KeyPairFiles MakeKeyPair(const std::string& folderName, std::string_view password,
                         const minisign::KdfCost& cost) {
    std::error_code ec;
    const std::filesystem::path folder = NativeFileName(folderName);
    std::filesystem::create_directories(folder, ec);
    // "keys" and "keys/" both give "keys/kovrin.pub"; an empty folder name gives the bare file
    // name.
    const auto join = [&](std::string_view file) {
        std::string name = folderName;
        if (!name.empty() && name.back() != '/' && name.back() != '\\') name += '/';
        return name + std::string(file);
    };
    KeyPairFiles files{join(kPublicKeyFile), join(kSecretKeyFile), {}};
    const minisign::SecretKey key = minisign::GenerateKey();
    files.keyId = minisign::KeyIdText(key.id);
    std::string secret = minisign::SecretKeyText(key, password, cost);
    struct Wiper {
        std::string& t;
        ~Wiper() { crypto::Wipe(t.data(), t.size()); }
    } wiper{secret};
    // Neither file may be there already; the secret key is made first (without replacing
    // anything), the public one, for anyone to read, then.
    if (std::filesystem::exists(NativeFileName(files.publicKey), ec))
        throw Exception(msg::WithName(msg::kCannotCreateFile, files.publicKey),
                        std::string(msg::kFileExists));
    WritePrivateFile(files.secretKey, secret);
    // The try block starts only after WritePrivateFile has succeeded. With that call inside, a
    // failure over an existing secret key would reach the remove below and delete the older key.
    try {
        const auto file = ReplacementFile::Create(files.publicKey);
        file->Write(minisign::PublicKeyText(minisign::PublicOf(key)));
        file->Commit();
    } catch (...) {
        // Taking ec keeps a failed removal from throwing in place of the exception that is passed
        // on.
        std::filesystem::remove(NativeFileName(files.secretKey), ec);
        throw;
    }
    return files;
}

}  // namespace kovrin
