/*
 * Wraps the system's modal file dialogs and a popup menu so that a caller gets one plain result
 * from one call. The file dialogs work on a zeroed buffer of kNameRoom characters and return
 * nothing when the system reports failure, which covers cancelling too. The menu call takes over
 * the menu handle it is given.
 */
#include <algorithm>

#include "console/formtexts.h"
#include "platform/win32_text.h"

// After the core's headers: the serial port's own names (platform/commport.h) are macros
// in <windows.h>.
// clang-format off
#include "winwindow/dialogs.h"
#include <commdlg.h>
// clang-format on

namespace kovrin::win {

namespace {

// Long enough for any path the system's dialogs return.
constexpr std::size_t kNameRoom = 32768;

}  // namespace

std::optional<std::wstring> AskFileToOpen(HWND owner, const std::wstring& title,
                                          const std::wstring& files, const std::wstring& patterns,
                                          const std::wstring& folder) {
    // The filter is a run of null-terminated pairs, description then pattern, ended by an empty
    // string. The last null here closes the final pattern and c_str() supplies the second one that
    // ends the list.
    const std::wstring filter = files + L'\0' + patterns + L'\0' + Cp1250ToWide(txt::kAllFiles) +
                                L'\0' + Cp1250ToWide(txt::kAllPatterns) + L'\0';
    std::wstring buffer(kNameRoom, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = DWORD(buffer.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&ofn)) return std::nullopt;
    // Built from c_str() so the result stops at the first null instead of carrying all 32768
    // characters of the buffer.
    return std::wstring(buffer.c_str());
}

std::optional<std::wstring> AskFileToSave(HWND owner, const std::wstring& title,
                                          const std::wstring& suggested) {
    std::wstring buffer(kNameRoom, L'\0');
    // At most 32767 characters are copied, so a longer suggestion is cut and the buffer keeps its
    // terminating null.
    std::copy_n(suggested.begin(), std::min(suggested.size(), buffer.size() - 1), buffer.begin());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = DWORD(buffer.size());
    ofn.lpstrTitle = title.c_str();
    // OFN_NOCHANGEDIR matters because WinForm::AbsoluteName resolves relative names against the
    // current directory.
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&ofn)) return std::nullopt;
    return std::wstring(buffer.c_str());
}

UINT PopupUnder(HWND owner, HWND anchor, HMENU menu) {
    RECT r{};
    GetWindowRect(anchor, &r);
    // TPM_RETURNCMD hands the chosen id back here instead of sending WM_COMMAND, so menu ids may
    // overlap control ids. Items must be numbered from 1, since 0 means nothing was chosen.
    const UINT chosen = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN,
                                            r.left, r.bottom, 0, owner, nullptr));
    DestroyMenu(menu);
    return chosen;
}

}  // namespace kovrin::win
