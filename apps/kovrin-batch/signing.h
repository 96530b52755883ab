// kovrin-batch's keys and signatures: --keygen, --sign-key (or KOVRIN_SIGN_KEY) and
// --verify with --pubkey.
//
// A password never comes from the command line (other users see it there): it is taken
// from KOVRIN_SIGN_PASSWORD when that is set, or asked for at the terminal without echo
// (platform/password.h).  It is used for the key and wiped; it is never logged or shown.
#pragma once

#include <memory>
#include <string>

#include "console/batchoptions.h"
#include "console/minisign.h"
#include "terminal.h"

namespace kovrin::batch {

inline constexpr const char* kSignKeyVariable = "KOVRIN_SIGN_KEY";
inline constexpr const char* kSignPasswordVariable = "KOVRIN_SIGN_PASSWORD";

// --keygen=DIR: writes the pair and prints the files and the key id; the exit status.
int MakeKeys(const Options& o, TerminalView& view);

// The key that signs --log: --sign-key, else $KOVRIN_SIGN_KEY (empty: none); none
// without --log.  Throws Exception when the key cannot be read or decrypted.
std::shared_ptr<const minisign::SecretKey> SigningKey(const Options& o);

// --verify=LOG [--pubkey=FILE]: the signature line's verdict, the detached signature's
// (with --pubkey), then the log's facts; the exit status.
int VerifyLog(const Options& o, TerminalView& view);

}  // namespace kovrin::batch
