// What a saved run log tells of a run, and its detached signature as minisign itself
// judges it: kovrin-batch and kovrin-station, the real programs, over a pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp1250.h"
#include "platform/hostfacts.h"
#include "platform/text.h"
#include "process.h"
#include "programs.h"
#include "protocol/srecord.h"
#include "support/temp_dir.h"

namespace kovrin::test {
namespace {

// Drives the real programs end to end: kovrin-batch talks to a kovrin-station, and the tests read
// back the log it saved, the exit codes and the printed text. The expected values come from
// outside the programs under test: sha256sum for digests, the system for host name and UTC offset,
// minisign for signatures and keys. A temporary directory holds the files of each test, so a
// signature lies beside the log it belongs to. The signature tests keep one genuine log and judge
// altered copies of it against the genuine signature.
constexpr const char* kMinisign = "/usr/bin/minisign";

// Compares whole lines, so a fact followed by extra text on its line counts as missing.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// The saved log's lines, in UTF-8.
std::vector<std::string> SavedLines(const std::string& file) {
    // The log is stored in code page 1250; each line is converted so that it compares equal to the
    // UTF-8 literals here.
    std::vector<std::string> lines;
    for (const std::string& l : SplitLines(ReadFile(file))) lines.push_back(Cp1250ToUtf8(l));
    return lines;
}

// Takes the digest from a separate tool, so an error in the program's own hashing cannot confirm
// itself. The output is the digest, blanks and the file name; the cut is at the first blank.
std::string Sha256Sum(const std::string& file) {
    Process sum({"/usr/bin/sha256sum", file});
    EXPECT_EQ(sum.Wait(10s), 0);
    return sum.Out().substr(0, sum.Out().find(' '));
}

// An environment variable set for the programs this test starts.
struct Environment {
    // Programs inherit the variable when started, so the object must be alive before the Process
    // is made. Only the pointer to the name is kept, which suits literals; the destructor removes
    // the variable and restores no earlier value.
    Environment(const char* name, const std::string& value) : name_(name) {
        setenv(name, value.c_str(), 1);
    }
    ~Environment() { unsetenv(name_); }
    const char* name_;
};

// Two windows of data and a gap, then a script: what the header and file lines tell.
TEST(Audit, TheLogNamesWhatWasLoadedByWhomWhereAndWhen) {
    TempDir dir;
    std::string image;
    std::vector<std::uint8_t> data(32, 0x5A);
    // Four records of 32 bytes fill 0x100 to 0x17F, 128 bytes; the 16 at 0x1000 make 144, in two
    // ranges with a gap between.
    for (std::uint32_t a = 0x100; a < 0x180; a += 32) image += FormatS2Record(a, data) + "\r\n";
    image += FormatS2Record(0x1000, std::vector<std::uint8_t>(16, 0xA5)) + "\r\n";
    WriteFile(dir / "image.s24", image);
    // Seven characters and CR LF give the 9 B expected below; a script carries no image data,
    // hence its "Data: 0 B".
    WriteFile(dir / "check.cmd", "I000000\r\n");
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"--port=" + station.Device(), "--log=" + dir / "log.txt",
                         "--operator=Jan Novák", dir / "image.s24", dir / "check.cmd"}));
    ASSERT_EQ(batch.Wait(60s), 0) << batch.Out() << batch.Err();

    const std::vector<std::string> log = SavedLines(dir / "log.txt");
    // Zeroed and passed one byte short, so the name is terminated even if gethostname cuts it.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // tm_gmtoff is in seconds and includes daylight saving; dividing by 60 gives minutes, so 7200
    // becomes 120.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::vector<std::string> facts = {
        "Port: " + station.Device(),
        "Verze: Kovrin " KOVRIN_VERSION,
        "Adresy: stanice 127, zdroj 100",
        "Operátor: Jan Novák",
        std::string("Počítač: ") + host,
        "Časový posun: UTC" + UtcOffsetText(static_cast<int>(local.tm_gmtoff / 60)),
        "Čte se soubor: " + dir / "image.s24" + " (" + std::to_string(image.size()) +
            " B, SHA-256 " + Sha256Sum(dir / "image.s24") + ")",
        "Data: 144 B, adresy 000100-00017F, 001000-00100F",
        "Čte se soubor: " + dir / "check.cmd" + " (9 B, SHA-256 " + Sha256Sum(dir / "check.cmd") +
            ")",
        "Data: 0 B",
    };
    for (const std::string& line : facts) EXPECT_TRUE(Has(log, line)) << line;
    // The file's lines follow its job's start line.
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].starts_with("Čte se soubor: ")) {
            EXPECT_TRUE(log[i - 1].starts_with("- Start: ")) << log[i - 1];
        }
    }

    // No public key is given, so the verdict rests on the *Sign. line alone.
    Process verify(Batch({"--verify=" + dir / "log.txt"}));
    ASSERT_EQ(verify.Wait(10s), 0) << verify.Out() << verify.Err();
    const std::vector<std::string> shown = SplitLines(verify.Out());
    EXPECT_EQ(shown.at(0), dir / "log.txt" +
                               ": signature good (the *Sign. line: finds accidental "
                               "edits only)");
    // The same strings must appear in what --verify prints, which is therefore UTF-8 with each
    // fact on a line of its own.
    for (const std::string& line : facts) EXPECT_TRUE(Has(shown, line)) << line;
    // One finished job for each of the two file arguments.
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const std::string& l) { return l.starts_with("=== Dokončeno: "); }),
              2);
    ASSERT_EQ(station.Stop(), 0) << station.Err();
}

// A log signed with a key that minisign made, checked by minisign and by --verify; then
// changed as the signature line cannot see.
TEST(Audit, MinisignAcceptsTheSignedLogAndRejectsEveryChange) {
    if (!std::filesystem::exists(kMinisign)) GTEST_SKIP() << "minisign is not installed";
    TempDir dir;
    // -W makes a secret key without a password, so neither program has to ask for one.
    Process keygen({kMinisign, "-G", "-W", "-p", dir / "key.pub", "-s", dir / "key.sec"});
    ASSERT_EQ(keygen.Wait(30s), 0) << keygen.Err();
    // The two requests differ only in the last digit, which gives log lines of equal length for
    // the swap below.
    WriteFile(dir / "check.cmd", "I000000\r\nI000001\r\n");
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"--port=" + station.Device(), "--log=" + dir / "log.txt",
                         "--sign-key=" + dir / "key.sec", "--operator=novak", dir / "check.cmd"}));
    ASSERT_EQ(batch.Wait(60s), 0) << batch.Out() << batch.Err();
    ASSERT_EQ(station.Stop(), 0) << station.Err();

    // minisign is given no signature file and looks for the log's name with .minisig added.
    const auto minisign = [&](const std::string& log) {
        Process check({kMinisign, "-Vm", log, "-p", dir / "key.pub"});
        const std::optional<int> exit = check.Wait(30s);
        return std::make_pair(exit, check.Out() + check.Err());
    };
    const auto verify = [&](const std::string& log) {
        Process check(Batch({"--verify=" + log, "--pubkey=" + dir / "key.pub"}));
        const std::optional<int> exit = check.Wait(30s);
        return std::make_pair(exit, check.Out() + check.Err());
    };
    const auto [minisignGood, minisignSays] = minisign(dir / "log.txt");
    EXPECT_EQ(minisignGood, 0) << minisignSays;
    // minisign prints the signature's trusted comment when it accepts the file; the text stops
    // before the time, which differs from run to run.
    EXPECT_NE(minisignSays.find("file:log.txt\toperator:novak\ttime:"), std::string::npos)
        << minisignSays;
    const auto [verifyGood, verifySays] = verify(dir / "log.txt");
    EXPECT_EQ(verifyGood, 0) << verifySays;
    EXPECT_NE(verifySays.find(": signature good"), std::string::npos) << verifySays;
    EXPECT_NE(verifySays.find(": detached signature good"), std::string::npos) << verifySays;

    const std::string log = ReadFile(dir / "log.txt");
    struct Case {
        std::string name;
        std::string bytes;
        const char* signLine;  // what --verify says of the *Sign. line
    };
    std::vector<Case> cases;
    {
        std::string s = log;
        // Turns "Port: " into "PoXt: ", an edit that the *Sign. line does detect.
        s[s.find("Port: ") + 2] = 'X';
        cases.push_back({"changed_byte", s, ": signature BAD"});
    }
    {
        std::string s = log;
        // Changes the third asterisk of the first line ending in " ***"; the *Sign. line still
        // passes, so only the detached signature reveals it.
        s[s.find(" ***\r\n") + 3] = '#';
        cases.push_back({"changed_last_character", s, ": signature good"});
    }
    {
        // The two "Odesílá se příkaz: " lines change places.
        std::string s = log;
        // The search runs over the raw bytes of the log, so the texts are converted to its code
        // page first.
        const std::string a = Utf8ToCp1250("Odesílá se příkaz: I000000\r\n");
        const std::string b = Utf8ToCp1250("Odesílá se příkaz: I000001\r\n");
        const std::size_t i = s.find(a), j = s.find(b);
        ASSERT_NE(i, std::string::npos);
        ASSERT_NE(j, std::string::npos);
        // Both lines have the same length, so the first replacement leaves position i valid.
        s.replace(j, b.size(), a);
        s.replace(i, a.size(), b);
        cases.push_back({"two_lines_swapped", s, ": signature good"});
    }
    for (const Case& c : cases) {
        const std::string name = dir / (c.name + ".txt");
        WriteFile(name, c.bytes);
        // The genuine signature goes under the altered file's name, so the rejection comes from
        // the content and not from an absent signature.
        WriteFile(name + ".minisig", ReadFile(dir / "log.txt.minisig"));
        const auto [minisignExit, minisignText] = minisign(name);
        EXPECT_NE(minisignExit, 0) << c.name << ": " << minisignText;
        const auto [verifyExit, verifyText] = verify(name);
        // A bad detached signature fails the check even where the *Sign. line is reported good.
        EXPECT_EQ(verifyExit, 1) << c.name;
        EXPECT_NE(verifyText.find(name + c.signLine), std::string::npos) << c.name << verifyText;
        EXPECT_NE(verifyText.find(name + ": detached signature BAD"), std::string::npos)
            << c.name << verifyText;
    }
}

// A key made by --keygen with a password is one minisign signs with; a wrong password
// stops kovrin-batch before it opens a port.
TEST(Audit, AnEncryptedKeyMadeHereIsMinisignsAndTheWrongPasswordStopsTheRun) {
    if (!std::filesystem::exists(kMinisign)) GTEST_SKIP() << "minisign is not installed";
    TempDir dir;
    {
        // The block limits this password to the key generation; minisign gets it by another way
        // below.
        Environment password("KOVRIN_SIGN_PASSWORD", "geheim");
        Process keygen(Batch({"--keygen=" + dir / "keys"}));
        ASSERT_EQ(keygen.Wait(60s), 0) << keygen.Out() << keygen.Err();
        EXPECT_NE(keygen.Out().find("(encrypted with the password)"), std::string::npos);
        EXPECT_EQ(keygen.Out().find("geheim"), std::string::npos);
    }
    // The password must not stand in plain text in the key file, just as it must not be echoed
    // above.
    EXPECT_EQ(ReadFile(dir / "keys/kovrin.key").find("geheim"), std::string::npos);
    WriteFile(dir / "file.txt", "a file\n");
    // minisign reads the password from standard input, and the pipe needs a shell; the quotes keep
    // the paths whole.
    Process sign({"/bin/sh", "-c",
                  "echo geheim | " + std::string(kMinisign) + " -S -s '" + dir / "keys/kovrin.key" +
                      "' -m '" + dir / "file.txt" + "'"});
    ASSERT_EQ(sign.Wait(60s), 0) << sign.Out() << sign.Err();
    // Checking with the generated public key shows that the two key files form a pair.
    Process check({kMinisign, "-Vm", dir / "file.txt", "-p", dir / "keys/kovrin.pub"});
    EXPECT_EQ(check.Wait(30s), 0) << check.Out() << check.Err();

    Environment wrong("KOVRIN_SIGN_PASSWORD", "falsch");
    // No station is started, because the run must end at the key, before any exchange.
    Process batch(Batch({"--port=/dev/null", "--log=" + dir / "log.txt",
                         "--sign-key=" + dir / "keys/kovrin.key", "I000000"}));
    EXPECT_EQ(batch.Wait(60s), 2);
    EXPECT_NE(batch.Err().find("wrong password for the secret key"), std::string::npos)
        << batch.Err();
    // The error message must not repeat the password that was tried.
    EXPECT_EQ(batch.Err().find("falsch"), std::string::npos);
    // The key is unlocked before the log is created, so a refused run leaves no unsigned log
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "log.txt"));
}

}  // namespace
}  // namespace kovrin::test
