// A modal box asking for one line of text: a prompt, an edit box (its characters hidden
// for a password), OK and Cancel.  Built from a dialog template in memory, in dialog
// units like the form, so it follows the system font and DPI.
#pragma once

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <optional>
#include <string>

namespace kovrin {

// The text typed, or none when cancelled.  A hidden text is wiped from the box's own
// memory before it closes.
std::optional<std::wstring> AskLine(HWND owner, const std::wstring& title,
                                    const std::wstring& prompt, const std::wstring& initial,
                                    bool hidden);

}  // namespace kovrin
