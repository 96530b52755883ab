/*
 * Makes key pairs, finds the key that signs a run log, and verifies a saved log. A password is
 * looked for in the environment first and asked for at the terminal otherwise. MakeKeys and
 * VerifyLog catch Exception, report it and turn it into an exit status, while SigningKey lets it
 * through to its caller. VerifyLog gathers its whole report in one string and writes it at the
 * end, so an exception on the way leaves no partial report.
 */
#include "signing.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "console/keys.h"
#include "console/signature.h"
#include "platform/crypto.h"
#include "platform/exception.h"
#include "platform/password.h"
#include "platform/terminal.h"

namespace kovrin::batch {

namespace {

// These become the program's exit status, as the usage text describes. A key pair that could not
// be made gives 2; a verification that fails or cannot be carried out gives 1.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kCannotRun = 2;

// A variable that is set but empty gives an empty string, not nullopt. MakeKeys then asks nothing
// and makes an unencrypted key.
std::optional<std::string> PasswordFromEnvironment() {
    if (const char* value = std::getenv(kSignPasswordVariable)) return std::string(value);
    return std::nullopt;
}

// Works on the characters in place: the optional stays engaged and its length does not change.
void Wipe(std::optional<std::string>& text) {
    if (text) crypto::Wipe(text->data(), text->size());
}

bool Out(const std::string& text) {
    return WriteTerminal(Stream::Out, text);
}

}  // namespace

int MakeKeys(const Options& o, TerminalView& view) {
    std::optional<std::string> password = PasswordFromEnvironment();
    // Only a typed password is asked for twice, since typing without echo hides mistakes. An empty
    // first answer means no encryption and needs no repeat.
    if (!password) {
        password = ReadPassword("Password for the new secret key (empty: none): ");
        if (password && !password->empty()) {
            std::optional<std::string> again = ReadPassword("The same password again: ");
            // A second prompt that yields no value counts as different. The comparison is finished
            // before the copy is wiped on the next line.
            const bool same = again && *again == *password;
            Wipe(again);
            if (!same) {
                Wipe(password);
                view.Error("the passwords differ: no key made");
                return kCannotRun;
            }
        }
    }
    const bool encrypted = password && !password->empty();
    try {
        const KeyPairFiles files = MakeKeyPair(o.keygen, password.value_or(""));
        Wipe(password);
        Out("secret key: " + files.secretKey +
            (encrypted ? " (encrypted with the password)\n" : " (not encrypted)\n"));
        Out("public key: " + files.publicKey + "\n");
        Out("key id:     " + files.keyId + "\n");
        return kDone;
    } catch (const Exception& e) {
        // An exception from MakeKeyPair skips the wipe after it, so it is repeated on this path.
        Wipe(password);
        view.Error(e);
    }
    return kCannotRun;
}

std::shared_ptr<const minisign::SecretKey> SigningKey(const Options& o) {
    // Without a log there is nothing to sign, so neither the environment is read nor a password
    // asked for.
    if (o.log.empty()) return nullptr;
    std::string file = o.signKey;
    if (file.empty())
        if (const char* value = std::getenv(kSignKeyVariable)) file = value;
    if (file.empty()) return nullptr;
    // The password is supplied through a callback, so nothing is fetched or prompted for until
    // LoadSecretKey asks.
    auto key = std::make_shared<minisign::SecretKey>(
        LoadSecretKey(file, [&]() -> std::optional<std::string> {
            if (auto password = PasswordFromEnvironment()) return password;
            return ReadPassword("Password for " + file + ": ");
        }));
    return key;
}

int VerifyLog(const Options& o, TerminalView& view) {
    const std::string& logName = o.verify;
    const std::string& shown = o.verify;
    int status = kDone;
    try {
        std::optional<minisign::PublicKey> key;
        // Loaded before the log is looked at, so an unreadable public key ends the verification at
        // once.
        if (!o.pubkey.empty()) key = LoadPublicKey(o.pubkey);
        std::vector<std::string> facts;
        const bool good = VerifySigned(logName, &facts) == Verdict::Good;
        // status starts at kDone and is only ever lowered to kFailed, so a good detached signature
        // cannot hide a bad signature line.
        if (!good) status = kFailed;
        std::string out = shown + (good ? ": signature good" : ": signature BAD") +
                          " (the *Sign. line: finds accidental edits only)\n";
        const std::string minisig = shown + ".minisig";
        // Without --pubkey the .minisig file is not looked at, even if there is one.
        if (key) {
            const DetachedVerdict detached = VerifyDetached(logName, *key);
            using R = DetachedVerdict::Result;
            switch (detached.result) {
                case R::Good:
                    out += shown + ": detached signature good (" + minisig + ", key " +
                           detached.signer + "): the log is the one that key signed\n";
                    break;
                case R::Bad:
                    out += shown + ": detached signature BAD (" + minisig +
                           "): the log or the signature's trusted comment was changed after "
                           "signing\n";
                    break;
                case R::OtherKey:
                    out += shown + ": detached signature BAD (" + minisig + "): made by key " +
                           detached.signer + ", not by " + minisign::KeyIdText(key->id) + "\n";
                    break;
                case R::Malformed:
                    out += shown + ": detached signature BAD (" + minisig +
                           "): not a minisign signature of the prehashed form\n";
                    break;
                case R::Missing:
                    out += shown + ": no detached signature (" + minisig + " is missing)\n";
                    break;
            }
            // Missing counts as a failure too: with --pubkey, a log whose own line is good but
            // which has no .minisig gives status 1.
            if (detached.result != R::Good) status = kFailed;
            if (!detached.trustedComment.empty() && detached.result != R::Malformed)
                out += shown + ": trusted comment" +
                       (detached.result == R::Good ? "" : " (not to be trusted)") + ": " +
                       detached.trustedComment + "\n";
        }
        // The facts follow whatever the verdict was, converted from code page 1250 for the
        // terminal.
        for (const std::string& line : facts) out += view.ToTerminal(line) + "\n";
        // A report that could not be written gives 1 even when the signatures are good.
        if (!Out(out)) return kFailed;
        return status;
    } catch (const Exception& e) {
        view.Error(e);
    }
    return kFailed;
}

}  // namespace kovrin::batch
