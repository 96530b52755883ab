#include <vector>

#include "exception.h"
#include "messages.h"
#include "privatefile.h"
#include "win32_text.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

namespace kovrin {

namespace {

// "D:P(A;;FA;;;<the user's SID>)": protected, the running user alone with full access.
// The user's own SID, not "owner rights", so that systems that map access lists to
// owner, group and other bits (Wine) give the owner read and write.
std::wstring OwnerOnly() {
    std::wstring sddl = L"D:P(A;;FA;;;OW)";
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return sddl;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    wchar_t* sid = nullptr;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        sddl = std::wstring(L"D:P(A;;FA;;;") + sid + L")";
        ::LocalFree(sid);
    }
    ::CloseHandle(token);
    return sddl;
}

}  // namespace

void WritePrivateFile(const std::string& fileName, std::string_view bytes) {
    const std::wstring name = NativeFileName(fileName).wstring();
    // Protected (no inherited entries), the user alone with full access.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            OwnerOnly().c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        throw Exception(msg::WithName(msg::kCannotCreateFile, fileName),
                        SystemMessage(::GetLastError()));
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor;
    const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD openError = ::GetLastError();
    ::LocalFree(descriptor);
    if (h == INVALID_HANDLE_VALUE)
        throw Exception(msg::WithName(msg::kCannotCreateFile, fileName), SystemMessage(openError));
    DWORD written = 0;
    bool good = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                written == bytes.size() && ::FlushFileBuffers(h);
    const DWORD err = ::GetLastError();
    ::CloseHandle(h);
    if (!good) {
        ::DeleteFileW(name.c_str());
        throw Exception(msg::WithName(msg::kCannotWriteFile, fileName), SystemMessage(err));
    }
}

}  // namespace kovrin
