// Open failures from errno.  strerror's text is the system's reason; a hint follows where
// a common cause is known.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp1250.h"
#include "platform/openfailure.h"

namespace kovrin {

namespace {

// strerror_r comes in two kinds: GNU's returns the text (maybe not in buffer), POSIX's an int.
[[maybe_unused]] std::string Text(const char* text, const char*) {
    return text;
}
[[maybe_unused]] std::string Text(int, const char* buffer) {
    return buffer;
}

// strerror's text in code page 1250 (the locale's texts are UTF-8, or ASCII).
std::string SystemText(int code) {
    char buffer[256] = {};
    return Utf8ToCp1250(Text(strerror_r(code, buffer, sizeof buffer), buffer));
}

// Whether this process has the group among its own (effective or supplementary).
bool InGroup(gid_t group) {
    if (getegid() == group) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), group) !=
           groups.begin() + std::max(got, 0);
}

std::string GroupName(gid_t group) {
    std::vector<char> buffer(4096);
    struct group entry {};
    struct group* found = nullptr;
    if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->gr_name)
        return found->gr_name;
    return std::to_string(group);
}

}  // namespace

std::string GroupAccessHint(std::string_view device) {
    struct stat st {};
    if (stat(std::string(device).c_str(), &st) != 0) return {};
    // Joining the group helps only when the group may read and write the device; joining
    // root's group is no advice to give.
    const bool groupMayUse = (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP);
    if (!groupMayUse || st.st_gid == 0 || InGroup(st.st_gid)) return {};
    const std::string group = GroupName(st.st_gid);
    return " (the device belongs to the group " + group +
           ", which you are not in: sudo usermod -aG " + group + " $USER, then log in again)";
}

OpenFailure OpenFailureFromSystem(std::string_view device, int code) {
    OpenFailure f;
    f.device = std::string(device);
    f.reason = SystemText(code);
    switch (code) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            f.kind = OpenFailureKind::NoDevice;
            break;
        case EACCES:
        case EPERM:
            f.kind = OpenFailureKind::NoAccess;
            f.reason += Utf8ToCp1250(GroupAccessHint(device));
            break;
        case EBUSY:
        case EWOULDBLOCK:
            f.kind = OpenFailureKind::Busy;
            f.reason = SystemText(EBUSY) + " (held by another program)";
            break;
        case ENOTTY:
        case EISDIR:
            f.kind = OpenFailureKind::NotSerial;
            f.reason = "not a serial device";
            break;
        default:
            f.kind = OpenFailureKind::Other;
            break;
    }
    return f;
}

}  // namespace kovrin
