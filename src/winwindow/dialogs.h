// The system's dialogs as the window uses them: the file dialogs (comdlg32) and a popup
// menu under a button.
//
// Thread contract: the window's thread; each returns when the operator has answered.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <optional>
#include <string>

namespace kovrin::win {

// An existing file, offered with its kind's patterns beside all files, from folder (empty:
// the system's choice); none when cancelled.
std::optional<std::wstring> AskFileToOpen(HWND owner, const std::wstring& title,
                                          const std::wstring& files, const std::wstring& patterns,
                                          const std::wstring& folder);
// A name to save as, suggested first; an existing file is overwritten without asking.
std::optional<std::wstring> AskFileToSave(HWND owner, const std::wstring& title,
                                          const std::wstring& suggested);
// Shows the menu under `anchor` and destroys it: the item chosen, 0 for none.
UINT PopupUnder(HWND owner, HWND anchor, HMENU menu);

}  // namespace kovrin::win
