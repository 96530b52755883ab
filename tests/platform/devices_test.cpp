// The device registry: CreateFileA finds the device by the longest registered prefix of
// the port name, ignoring case, and names that nothing takes open nothing.
#include "platform/devices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/commport.h"
#include "platform/ports.h"

namespace kovrin {
namespace {

// A device that remembers which opener made it and for which name.
class TaggedDevice final : public PortDevice {
  public:
    // The tag is all that the tests look at. The other methods report success without doing any
    // work, so that opening and closing a port has nothing to fail on.
    explicit TaggedDevice(std::string what) : tag(std::move(what)) {}
    bool Setup(DWORD, DWORD) override { return true; }
    bool GetState(DCB&) override { return true; }
    bool SetState(const DCB&) override { return true; }
    bool SetTimeouts(const COMMTIMEOUTS&) override { return true; }
    bool SetMask(DWORD) override { return true; }
    bool ClearError(DWORD& errors, COMSTAT*) override {
        errors = 0;
        return true;
    }
    bool Read(void*, DWORD, DWORD& moved) override {
        moved = 0;
        return true;
    }
    // Claims that all the bytes were written, as a count below n would mean a short write.
    bool Write(const void*, DWORD n, DWORD& moved) override {
        moved = n;
        return true;
    }
    void Cancel() override {}
    std::string tag;
};

std::unique_ptr<PortDevice> OpenShort(const std::string& name) {
    return std::make_unique<TaggedDevice>("short " + name);
}
std::unique_ptr<PortDevice> OpenLong(const std::string& name) {
    return std::make_unique<TaggedDevice>("long " + name);
}
// Stands for an opener that recognises its prefix but has no device to give.
std::unique_ptr<PortDevice> Refuse(const std::string&) {
    return nullptr;
}

// Opens the name and reports which opener took it, or "(none)" when the open failed.
std::string TagOf(const char* name) {
    HANDLE h =
        CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "(none)";
    // The cast holds only because the openers registered in these tests make nothing but
    // TaggedDevice. The tag is copied before the handle is closed, since the device may not be
    // used after that.
    std::string tag = static_cast<TaggedDevice*>(h)->tag;
    EXPECT_TRUE(CloseHandle(h));
    return tag;
}

// Prefixes are compared without regard to case, but the opener gets the name as it was written, so
// "TsT:b" comes back unchanged. "tst:dee" is too short for "tst:deep/" and falls to "tst:".
TEST(DeviceRegistry, TheLongestPrefixTakesTheNameWhateverItsCase) {
    RegisterDevice("tst:", OpenShort);
    RegisterDevice("TST:deep/", OpenLong);
    RegisterDevice("tst:none/", Refuse);
    struct Case {
        const char* name;
        std::string tag;
    };
    const std::vector<Case> cases = {
        {"tst:a", "short tst:a"},
        {"TsT:b", "short TsT:b"},
        {"tst:deep/c", "long tst:deep/c"},
        {"tst:dee", "short tst:dee"},
        {"tst:none/x", "(none)"},  // the opener refuses: no fallback
                                   // to a shorter prefix
        {"tsx:a", "(none)"},
        {"", "(none)"},
    };
    for (const Case& c : cases) EXPECT_EQ(TagOf(c.name), c.tag) << c.name;
}

TEST(DeviceRegistry, ALaterRegistrationReplacesTheOpener) {
    RegisterDevice("swap:", OpenShort);
    EXPECT_EQ(TagOf("swap:1"), "short swap:1");
    // The prefix differs only in case, so it replaces the entry for "swap:" and does not add a
    // second one. These tests never remove a registration, so this one uses a prefix of its own.
    RegisterDevice("SWAP:", OpenLong);
    EXPECT_EQ(TagOf("swap:1"), "long swap:1");
}

// The whole name must match: COM in any case, then a number from 1 to 256 with no leading zero, no
// blank and nothing after it. The long row of nines does not fit into the number and must be
// refused, not wrapped round into the range.
TEST(ComPortNumber, TakesCom1ToCom256InAnyCase) {
    const struct {
        const char* name;
        std::optional<unsigned> number;
    } cases[] = {
        {"COM1", 1u},
        {"com4", 4u},
        {"CoM256", 256u},
        {"COM257", std::nullopt},
        {"COM0", std::nullopt},
        {"COM01", std::nullopt},
        {"COM", std::nullopt},
        {"COM1x", std::nullopt},
        {"COM 1", std::nullopt},
        {"LPT1", std::nullopt},
        {"\\\\.\\COM1", std::nullopt},  // the device path, not the port name
        {"COM99999999999999999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ComPortNumber(c.name), c.number) << c.name;
}

}  // namespace
}  // namespace kovrin
