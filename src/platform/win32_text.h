// Text conversions between the core's code page 1250, UTF-8 and Windows' UTF-16.
// Windows only.
#pragma once

#include <string>
#include <string_view>

namespace kovrin {

std::wstring Cp1250ToWide(std::string_view cp1250);
// Characters that code page 1250 lacks become "?".
std::string WideToCp1250(std::wstring_view wide);
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
// FormatMessage's text for a system error code (GetLastError), in code page 1250 whatever
// the ANSI code page, without the line break it ends with; "error N" when it has none.
std::string SystemMessage(unsigned long code);

}  // namespace kovrin
