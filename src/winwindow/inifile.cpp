#include "winwindow/inifile.h"

#include <windows.h>

#include <vector>

#include "console/remembered.h"
#include "platform/win32_text.h"

namespace kovrin::win {

namespace {

std::wstring Wide(std::string_view ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// "port/name" as section "port" and name "name".
void Split(std::string_view key, std::wstring& section, std::wstring& name) {
    const auto slash = key.find('/');
    section = Wide(key.substr(0, slash));
    name = slash == std::string_view::npos ? std::wstring() : Wide(key.substr(slash + 1));
}

}  // namespace

IniFile::IniFile() {
    wchar_t appData[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const std::wstring folder = std::wstring(appData) + L"\\kovrin";
    CreateDirectoryW(folder.c_str(), nullptr);  // fails harmlessly when it exists
    path_ = folder + L"\\kovrin.ini";
}

std::optional<std::string> IniFile::Read(std::string_view key) const {
    if (path_.empty()) return std::nullopt;
    std::wstring section, name;
    Split(key, section, name);
    // A default no value can equal tells a missing key from an empty one.
    static constexpr wchar_t kMissing[] = L"\x1F";
    std::vector<wchar_t> buffer(1024);
    const DWORD n = GetPrivateProfileStringW(section.c_str(), name.c_str(), kMissing, buffer.data(),
                                             DWORD(buffer.size()), path_.c_str());
    const std::wstring value(buffer.data(), n);
    if (value == kMissing) return std::nullopt;
    return NamesFile(key) ? WideToUtf8(value) : WideToCp1250(value);
}

void IniFile::Write(std::string_view key, const std::string& value) {
    if (path_.empty()) return;
    if (GetFileAttributesW(path_.c_str()) == INVALID_FILE_ATTRIBUTES) {
        HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            static constexpr unsigned char kBom[] = {0xFF, 0xFE};
            DWORD written = 0;
            WriteFile(file, kBom, sizeof kBom, &written, nullptr);
            CloseHandle(file);
        }
    }
    std::wstring section, name;
    Split(key, section, name);
    const std::wstring wide = NamesFile(key) ? Utf8ToWide(value) : Cp1250ToWide(value);
    WritePrivateProfileStringW(section.c_str(), name.c_str(), wide.c_str(), path_.c_str());
}

}  // namespace kovrin::win
