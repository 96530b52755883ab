// The window's remembered settings (console/remembered.h) in %APPDATA%\kovrin\kovrin.ini.
//
// Keys "group/name" are the INI file's sections and names.  The file is created as UTF-16
// with a byte-order mark, so that the system's profile calls keep any text whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kovrin::win {

class IniFile {
  public:
    // The file under %APPDATA% (none when the variable is not set: nothing is kept).
    IniFile();
    explicit IniFile(std::wstring path) : path_(std::move(path)) {}

    // Texts in and out are code page 1250, file names (NamesFile) UTF-8 as the core
    // carries them (platform/filename.h).
    std::optional<std::string> Read(std::string_view key) const;
    void Write(std::string_view key, const std::string& value);

  private:
    std::wstring path_;
};

}  // namespace kovrin::win
