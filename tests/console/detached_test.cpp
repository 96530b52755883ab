// Keys and detached signatures in minisign's formats, through Kovrin's own reading and
// writing: keys and a signature that minisign made (tests/console/data), keys made here,
// and a saved log tampered with in the ways the signature line cannot see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/messages.h"
#include "console/minisign.h"
#include "console/signature.h"
#include "engine/protokol.h"
#include "platform/cp1250.h"
#include "platform/exception.h"
#include "platform/messages.h"
#include "support/temp_dir.h"

namespace kovrin {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// KOVRIN_TEST_DATA names the directory that holds data/. When it is unset the working directory
// stands in, so "signed.txt" becomes "./data/signed.txt". The null test comes first because a
// std::string must not be built from a null pointer.
std::string Data(const std::string& file) {
    const char* dir = std::getenv("KOVRIN_TEST_DATA");
    return std::string(dir ? dir : ".") + "/data/" + file;
}

// Signing and checking here work on this 64-byte digest of the whole text, not on the text itself,
// so both sides of a test must hash the same bytes.
crypto::Bytes Blake2b512(const std::string& bytes) {
    crypto::Blake2b sum(64);
    sum.Add(bytes);
    return sum.Final();
}

// libsodium's "interactive" cost (16 MiB): keys made here for the tests open quickly;
// minisign's own key in data/ pays minisign's cost once.
constexpr minisign::KdfCost kCheap{524288, 16777216};

// Wraps a fixed answer in the callback that LoadSecretKey takes. Password({}) answers nullopt,
// meaning no password is given, which differs from answering with an empty string. The capture is
// by value, so the callback does not depend on the caller's argument staying alive.
std::function<std::optional<std::string>()> Password(std::optional<std::string> password) {
    return [password] { return password; };
}

TEST(MinisignKeys, AKeyMadeWithoutPasswordSignsAndMinisignsOwnSignatureIsChecked) {
    const minisign::SecretKey key = LoadSecretKey(Data("unencrypted.key"), Password({}));
    const minisign::PublicKey pub = LoadPublicKey(Data("unencrypted.pub"));
    EXPECT_EQ(minisign::KeyIdText(key.id), "1717898E6F611C83");
    EXPECT_EQ(key.id, pub.id);
    EXPECT_EQ(key.publicKey, pub.key);

    const std::string text = ReadFile(Data("signed.txt"));
    const std::string theirs = ReadFile(Data("signed.txt.minisig"));
    minisign::Check check = minisign::CheckSignature(pub, theirs, Blake2b512(text));
    EXPECT_EQ(check.result, minisign::Check::Result::Good);
    EXPECT_EQ(check.trustedComment, "made by minisign 0.11");
    // One byte more in the text gives another digest, which shows that the Good result above
    // depends on the content.
    EXPECT_EQ(minisign::CheckSignature(pub, theirs, Blake2b512(text + "x")).result,
              minisign::Check::Result::Bad);

    const std::string ours = minisign::SignatureText(key, Blake2b512(text), "ours", "a test");
    check = minisign::CheckSignature(pub, ours, Blake2b512(text));
    EXPECT_EQ(check.result, minisign::Check::Result::Good);
    EXPECT_EQ(check.trustedComment, "ours");
    // The digest is right and only the key differs. The check must answer OtherKey, so that a
    // wrong key file is not mistaken for a changed text.
    EXPECT_EQ(minisign::CheckSignature(LoadPublicKey(Data("encrypted.pub")), ours, Blake2b512(text))
                  .result,
              minisign::Check::Result::OtherKey);
}

TEST(MinisignKeys, AnEncryptedKeyOpensWithItsPasswordOnly) {
    const minisign::SecretKey key = LoadSecretKey(Data("encrypted.key"), Password("secret"));
    EXPECT_EQ(key.publicKey, LoadPublicKey(Data("encrypted.pub")).key);
    // The wrong password on a key of the same format made here at a lower cost.
    TempDir dir;
    const KeyPairFiles files = MakeKeyPair(dir / "keys", "secret", kCheap);
    // Turns the outcome into a string: the exception's message, or "opened" on success. Comparing
    // messages, not just the fact of a throw, tells a wrong password from a missing one.
    const auto failure = [&](const std::string& name, const std::optional<std::string>& password) {
        try {
            LoadSecretKey(name, Password(password));
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string("opened");
    };
    EXPECT_EQ(failure(files.secretKey, "secret"), "opened");
    // The password differs from the right one only in the case of its first letter.
    EXPECT_EQ(failure(files.secretKey, "Secret"),
              msg::WithArg(msg::kWrongPassword, files.secretKey));
    // With nullopt no password is tried at all, so the message says that the key needs one, not
    // that it was wrong.
    EXPECT_EQ(failure(Data("encrypted.key"), std::nullopt),
              msg::WithArg(msg::kKeyNeedsPassword, Data("encrypted.key")));
}

TEST(MinisignKeys, WhatIsNoKeyIsRefused) {
    TempDir dir;
    std::string key = ReadFile(Data("unencrypted.key"));
    key[key.find('\n') + 10] ^= 1;  // a bit of the secret half: its public half differs
    WriteFile(dir / "bent.key", key);
    // The first line has the form of a key file's comment, which leaves the second line, no
    // base64, as the reason for refusal. The secret and public key loaders are both given this
    // file.
    WriteFile(dir / "text.key", "untrusted comment: x\nnot base64\n");
    for (const std::string& name : {dir / "bent.key", dir / "text.key"})
        EXPECT_THROW(LoadSecretKey(name, Password({})), Exception) << name;
    EXPECT_THROW(LoadPublicKey(dir / "text.key"), Exception);
    // A missing file must throw as well; a caller never gets an empty key back.
    EXPECT_THROW(LoadPublicKey(dir / "missing.pub"), Exception);
}

TEST(KeyPair, MadeHereItSignsAndOpensAndIsNeverOverwritten) {
    TempDir dir;
    for (const std::string password : {"", "pass word"}) {
        // Each password gets a folder of its own, because MakeKeyPair refuses a folder that
        // already holds a pair and the second round would throw.
        const std::string folder = dir / (password.empty() ? "plain" : "encrypted");
        const KeyPairFiles files = MakeKeyPair(folder, password, kCheap);
        const std::string secretText = ReadFile(files.secretKey);
        // An empty password means that the secret key is stored unencrypted, so the flag must
        // follow the password in both rounds.
        EXPECT_EQ(minisign::SecretKeyEncrypted(secretText), !password.empty());
        const minisign::SecretKey key = LoadSecretKey(files.secretKey, Password(password));
        const minisign::PublicKey pub = LoadPublicKey(files.publicKey);
        EXPECT_EQ(minisign::KeyIdText(pub.id), files.keyId);
        const auto digest = Blake2b512("log");
        EXPECT_EQ(
            minisign::CheckSignature(pub, minisign::SignatureText(key, digest, "c", "u"), digest)
                .result,
            minisign::Check::Result::Good);
#ifndef _WIN32
        namespace fs = std::filesystem;
        // The secret key file must be readable and writable by its owner alone, mode 0600. The
        // exact comparison also fails on extra bits. Windows has no such mode bits, hence the
        // guard.
        EXPECT_EQ(fs::status(files.secretKey).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
#endif
        // The folder, password and cost are those of the first call, so only the existing pair can
        // cause the throw. The comparison with secretText then shows that the refusal came before
        // anything was written over the key.
        EXPECT_THROW(MakeKeyPair(folder, password, kCheap), Exception);
        EXPECT_EQ(ReadFile(files.secretKey), secretText) << "an existing key stays as it was";
    }
}

// A saved, signed log and copies of it changed as the signature line cannot tell.
class SignedLog : public testing::Test {
  protected:
    // Runs before each test, so each one starts from its own directory and a freshly signed log.
    // SaveSigned, given a signer, leaves log.txt and log.txt.minisig side by side, and the tests
    // below read both.
    void SetUp() override {
        key_ = LoadSecretKey(Data("unencrypted.key"), Password({}));
        pub_ = LoadPublicKey(Data("unencrypted.pub"));
        RunLog log;
        // The tests search for parts of these lines: "COM1", the closing " ***" and the two
        // "Odezva" replies. Changing them here means changing those searches too.
        for (const char* line :
             {"*** Spuštěno: 1.2.2026 10:00:00 ***", "Port: COM1", "Odesílá se s-blok 0x000100",
              "Odezva: *000100", "Odesílá se s-blok 0x000180", "Odezva: *000180",
              "=== Dokončeno: 1.2.2026 10:00:05 ==="})
            log.Add(line);
        // The operator's name goes in as code page 1250 but comes back as UTF-8 in the trusted
        // comment, where the first test looks for it.
        const DetachedSigner signer{key_, Utf8ToCp1250("Novák")};
        SaveSigned(log, dir_ / "log.txt", &signer);
    }
    std::string Log() const { return ReadFile(dir_ / "log.txt"); }
    // name with its signature beside it.
    std::string Copy(const std::string& name, const std::string& bytes) const {
        WriteFile(dir_ / name, bytes);
        // The signature is the original log's, copied unchanged under the name VerifyDetached
        // looks for, so altered bytes are judged against what was really signed.
        WriteFile(dir_ / (name + ".minisig"), ReadFile(dir_ / "log.txt.minisig"));
        return dir_ / name;
    }

    TempDir dir_;
    minisign::SecretKey key_;
    minisign::PublicKey pub_;
};

TEST_F(SignedLog, TheSignatureNamesTheLogTheOperatorAndTheTime) {
    const DetachedVerdict verdict = VerifyDetached(dir_ / "log.txt", pub_);
    EXPECT_EQ(verdict.result, DetachedVerdict::Result::Good);
    EXPECT_EQ(verdict.signer, "1717898E6F611C83");
    // Only the "20" of the year is compared, since the time is that of the test run.
    EXPECT_NE(verdict.trustedComment.find("\tfile:log.txt\toperator:Novák\ttime:20"),
              std::string::npos)
        << verdict.trustedComment;
    EXPECT_EQ(verdict.trustedComment.rfind("timestamp:", 0), 0u) << verdict.trustedComment;
    EXPECT_EQ(VerifySigned(dir_ / "log.txt"), Verdict::Good);
}

TEST_F(SignedLog, EveryChangeBreaksTheDetachedSignatureWhateverTheSignatureLineSays) {
    const std::string log = Log();
    const auto swapped = [&] {
        // Two whole lines change places: the sum over the lines does not see it.
        const std::string a = "Odezva: *000100\r\n", b = "Odezva: *000180\r\n";
        std::string s = log;
        // Both positions are found before either replacement, as after the first one the text
        // holds the same reply twice. Both replies are 17 bytes long with CR LF, and the later one
        // is replaced first, so i stays valid.
        const std::size_t i = s.find(a), j = s.find(b);
        s.replace(j, b.size(), a);
        s.replace(i, a.size(), b);
        return s;
    };
    const auto lastCharacter = [&] {
        std::string s = log;
        // Offset 3 from the blank in " ***" is the last star, right before CR LF.
        s[s.find(" ***\r\n") + 3] = '#';  // a line's last character is not summed
        return s;
    };
    const auto changedByte = [&] {
        std::string s = log;
        // COM1 becomes CXM1; this byte is within the sum, so the signature line notices it.
        s[s.find("COM1") + 1] = 'X';  // inside the line
        return s;
    };
    // signLine is what the log's own signature line should say. The detached result has no field
    // because it must be Bad in every case.
    struct Case {
        const char* name;
        std::string bytes;
        Verdict signLine;
    };
    const std::vector<Case> cases = {
        {"changed_byte", changedByte(), Verdict::Bad},
        {"changed_last_character", lastCharacter(), Verdict::Good},
        {"two_lines_swapped", swapped(), Verdict::Good},
    };
    for (const Case& c : cases) {
        const std::string name = Copy(std::string(c.name) + ".txt", c.bytes);
        // Makes sure that the edit really changed something, or the verdicts below would prove
        // nothing.
        EXPECT_NE(c.bytes, log) << c.name;
        EXPECT_EQ(VerifySigned(name), c.signLine) << c.name;
        EXPECT_EQ(VerifyDetached(name, pub_).result, DetachedVerdict::Result::Bad) << c.name;
    }

    // The trusted comment is signed too.
    std::string signature = ReadFile(dir_ / "log.txt.minisig");
    // Both strings are 12 bytes, so Novák becomes Kovák and nothing else moves. The log itself is
    // intact, which leaves the comment as the only cause of the Bad result. If the text were not
    // found, replace would throw.
    signature.replace(signature.find("operator:Nov"), 12, "operator:Kov");
    WriteFile(dir_ / "comment.txt", log);
    WriteFile(dir_ / "comment.txt.minisig", signature);
    EXPECT_EQ(VerifyDetached(dir_ / "comment.txt", pub_).result, DetachedVerdict::Result::Bad);

    // No .minisig is written beside this copy. That is reported as Missing, apart from Bad, even
    // though the log is unchanged.
    WriteFile(dir_ / "unsigned.txt", log);
    EXPECT_EQ(VerifyDetached(dir_ / "unsigned.txt", pub_).result, DetachedVerdict::Result::Missing);
    EXPECT_EQ(VerifyDetached(dir_ / "log.txt", LoadPublicKey(Data("encrypted.pub"))).result,
              DetachedVerdict::Result::OtherKey);
}

}  // namespace
}  // namespace kovrin
