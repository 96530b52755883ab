// kovrin.exe: the operator's window on Windows.
//
//   kovrin [--port DEVICE] [ARGUMENT...]
//   kovrin --help | --version
//
// The arguments are the console's command-line language, as in the Qt window; they come
// from the wide command line and reach the core in code page 1250.  The window's own
// options are the console core's (ParseWindowOptions), as in the Qt window.  --help,
// --version and a usage error show their text in a message box (a window program has no
// console to print to); a usage error exits with status 2.
#include <exception>
#include <string>
#include <vector>

#include "console/arghelp.h"
#include "console/cmdline.h"
#include "platform/cp1250.h"
#include "platform/devices.h"
#include "platform/exception.h"
#include "platform/process.h"
#include "platform/win32_text.h"
#include "winwindow/form.h"

// After the core's headers (winwindow/form.h).
// clang-format off
#include <commctrl.h>
// clang-format on

namespace {

const std::string kUsage =
    std::string(
        "Usage: kovrin [--port DEVICE] [ARGUMENT...]\n"
        "The operator's window: loads memory images and command scripts into a station over a\n"
        "serial line.  The arguments are queued and worked off as the window starts.\n"
        "\n"
        "Arguments (case ignored):\n") +
    std::string(kovrin::kArgumentHelp) +
    "\n"
    "The window remembers its port settings and last file between starts (in\n"
    "%APPDATA%\\kovrin\\kovrin.ini); arguments override them for the run.\n"
    "\n"
    "Options:\n"
    "  --port DEVICE      open this port (e.g. COM5, \\\\.\\COM12), whatever the arguments\n"
    "                     select\n"
    "  --help             show this text and exit\n"
    "  --version          show the version and exit\n"
    "  --                 end of options: '-- --help' queues the command line --help\n";

void Inform(const std::wstring& text, UINT icon = MB_ICONINFORMATION) {
    MessageBoxW(nullptr, text.c_str(), L"Kovrin", MB_OK | icon);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    std::vector<std::string> args;
    // The wide command line: a file name stays whole whatever the ANSI code page.
    for (int i = 1; i < __argc; ++i)
        args.push_back(
            kovrin::CoreArgument(kovrin::WideToUtf8(__wargv[i]), false,
                                 [](std::string_view a) { return kovrin::Utf8ToCp1250(a); }));
    const kovrin::WindowOptions options = kovrin::ParseWindowOptions(args);
    if (!options.error.empty()) {
        Inform(kovrin::Utf8ToWide("kovrin: " + options.error + "\n\n" + kUsage), MB_ICONERROR);
        return 2;
    }
    if (options.help) {
        Inform(kovrin::Utf8ToWide(kUsage));
        return 0;
    }
    if (options.version) {
        Inform(L"kovrin " + kovrin::Utf8ToWide(KOVRIN_VERSION));
        return 0;
    }

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                       ICC_BAR_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    kovrin::RegisterSystemDevices();
    // The line's waits (RTS dropped after a transmission, the pause between telegrams) are
    // a few milliseconds: ask for them to end on time, not a timer tick late.
    kovrin::RequestPreciseTimers();
    try {
        kovrin::win::WinForm form(instance);
        // The window comes up first: a port that cannot be opened is then reported over it.
        ShowWindow(form.hwnd(), show);
        UpdateWindow(form.hwnd());
        form.FormCreate(options.arguments, options.port);
        return form.Run();
    } catch (const kovrin::Exception& e) {
        MessageBoxW(nullptr, kovrin::Cp1250ToWide(e.FullText()).c_str(), L"Kovrin",
                    MB_OK | MB_ICONERROR);
    } catch (const std::exception& e) {
        MessageBoxW(nullptr, kovrin::Utf8ToWide(e.what()).c_str(), L"Kovrin", MB_OK | MB_ICONERROR);
    }
    return 0;
}
