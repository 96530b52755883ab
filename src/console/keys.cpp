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

std::string ReadSmallFile(const std::string& cp1250Name, std::size_t limit) {
    const auto file = InputFile::Open(NativeFileName(cp1250Name));
    if (!file) throw Exception(msg::WithArg(msg::kCannotOpenFile, cp1250Name));
    if (file->GetKind() != InputFile::Kind::Regular)
        throw Exception(msg::WithArg(msg::kNotARegularFile, cp1250Name));
    std::string bytes;
    std::vector<char> buffer(4096);
    for (;;) {
        InputFile::Status status;
        std::size_t got = 0;
        if (!file->Read(buffer.data(), buffer.size(), std::chrono::milliseconds(0), status, got))
            throw Exception(msg::WithArg(msg::kCannotOpenFile, cp1250Name));
        if (status != InputFile::Status::Data) break;
        bytes.append(buffer.data(), got);
        if (bytes.size() > limit) throw Exception(msg::WithArg(msg::kKeyFileTooLarge, cp1250Name));
    }
    return bytes;
}

minisign::PublicKey LoadPublicKey(const std::string& cp1250Name) {
    return minisign::ParsePublicKey(ReadSmallFile(cp1250Name), cp1250Name);
}

minisign::SecretKey LoadSecretKey(const std::string& cp1250Name,
                                  const std::function<std::optional<std::string>()>& password) {
    std::string text = ReadSmallFile(cp1250Name);
    struct Wiper {
        std::string& t;
        ~Wiper() { crypto::Wipe(t.data(), t.size()); }
    } wiper{text};
    return minisign::ParseSecretKey(text, cp1250Name, password);
}

KeyPairFiles MakeKeyPair(const std::string& cp1250Folder, std::string_view password,
                         const minisign::KdfCost& cost) {
    std::error_code ec;
    const std::filesystem::path folder = NativeFileName(cp1250Folder);
    std::filesystem::create_directories(folder, ec);
    const auto join = [&](std::string_view file) {
        std::string name = cp1250Folder;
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
        throw Exception(msg::WithArg(msg::kCannotCreateFile, files.publicKey),
                        std::string(msg::kFileExists));
    WritePrivateFile(files.secretKey, secret);
    try {
        const auto file = ReplacementFile::Create(files.publicKey);
        file->Write(minisign::PublicKeyText(minisign::PublicOf(key)));
        file->Commit();
    } catch (...) {
        std::filesystem::remove(NativeFileName(files.secretKey), ec);
        throw;
    }
    return files;
}

}  // namespace kovrin
