/*
 * Checks SHA-256 against known answers, then as a sum fed in pieces, then over files in a
 * temporary directory. The last two tests take Sha256Hex as their reference, so a fault shared by
 * both sides shows only in the known answers.
 */
#include "platform/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kovrin {
namespace {

// A view, not a copy: the text must outlive the span, as the literals and named strings here do. A
// literal's closing zero is not counted.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Digest, KnownAnswers) {
    // FIPS 180-2 examples and the empty input.
    struct Case {
        std::string input;
        std::string digest;
    };
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Sha256Hex(Bytes(c.input)), c.digest) << c.input.size();
}

TEST(Digest, PiecesGiveTheDigestOfTheWholeAndTheRunningDigestGoesOn) {
    Sha256 sum;
    sum.Add(std::string_view("a"));
    EXPECT_EQ(sum.Hex(), Sha256Hex(Bytes("a")));
    sum.Add(std::string_view("b"));
    sum.Add(Bytes("c"));
    EXPECT_EQ(sum.Hex(), Sha256Hex(Bytes("abc")));
}

TEST(Digest, AFileIsReadWholeAndOnlyARegularOneIsRead) {
    test::TempDir dir;
    std::string bytes;
    // The low byte steps by 7 and wraps (i = 36 gives 255, i = 37 gives 6), repeating only after
    // 256 bytes.
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7 + 3);  // past one read
    test::WriteFile(dir / "image.s24", bytes);
    EXPECT_EQ(FileSha256Hex(dir / "image.s24"), Sha256Hex(Bytes(bytes)));
    EXPECT_EQ(FileSha256Hex(dir / "missing.s24"), std::nullopt);
    EXPECT_EQ(FileSha256Hex(dir.path().string()), std::nullopt);
}

}  // namespace
}  // namespace kovrin
