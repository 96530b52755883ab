// File names.
//
// The core carries a file name in the system's own form, as UTF-8 bytes in a std::string
// on every system: on POSIX systems the bytes the system gave (UTF-8 by convention), on
// Windows its UTF-16 name converted to UTF-8, which holds every character the system's
// names can (only an unpaired surrogate is lost).  A name changes form at three edges only:
//   - where it is opened: NativeFileName and OpenFile (UTF-16 on Windows, the bytes as
//     they are on POSIX systems);
//   - where it reaches a text of the core (the run log, a failure, a message): FileNameText
//     gives it in code page 1250, "?" for each character the code page lacks;
//   - where it is read from a text of the core (an include line "#name" of a script, a
//     line typed as code page 1250): FileNameFromText.
// So a name that code page 1250 cannot spell opens all the same; the log shows its "?"s.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace kovrin {

// The name under which the system opens the file (filename_*.cpp).
std::filesystem::path NativeFileName(std::string_view name);

// std::fopen by that name; nullptr when the file cannot be opened.
std::FILE* OpenFile(std::string_view name, const char* mode);

// The name as the core's texts show it: code page 1250, "?" for a character it lacks.
std::string FileNameText(std::string_view name);

// The name that a code-page-1250 text spells (a script's include line).
std::string FileNameFromText(std::string_view cp1250);

// The system's name of a file as the core carries it (a directory's entry, a file
// dialog's choice through std::filesystem).
std::string FileNameOf(const std::filesystem::path& native);

}  // namespace kovrin
