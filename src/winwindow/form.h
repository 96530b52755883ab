// The operator's window on Windows, drawn by Windows itself: user32 controls, comctl32's
// progress bar and tool tips, comdlg32's file dialogs.  Like the Qt window (src/window) it
// only draws the form and forwards its events to the console core (console.h), which holds
// every rule; the core asks back through ConsoleView.
//
// Unicode throughout: the core's code-page-1250 texts are converted at this edge.  The form
// comes from one table (layout.h) in dialog units of the system's message font at the
// monitor's DPI, and is laid out again when the window moves to a monitor of another DPI.
//
// Timers: Timer1 (WM_TIMER 1) copies the line indicators, at 1 ms while the line may be
// busy (as fast as the system's timers go) and slower when it is quiet (console/pace.h);
// Timer2 (WM_TIMER 2) is the core's 200 ms tick.
//
// Remembered between starts (inifile.h): the port settings the operator last opened
// successfully (written when the window closes), the last file loaded and the read-back
// switch Ověřit (written when they change).
//
// Closing the window, and the end of the Windows session (logging off, shutting down),
// keep the settings, stop a running job and wait until the worker has ended.
//
// Thread contract: everything runs on the window's thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/pace.h"
#include "console/porttable.h"
#include "platform/ports.h"
#include "winwindow/inifile.h"

// The system's headers come after the core's: the serial port's own names (platform/
// commport.h) are macros in <windows.h>.
// clang-format off
#include <windows.h>
#include "winwindow/layout.h"
// clang-format on

namespace kovrin::win {

class WinForm : public ConsoleView {
  public:
    // Registers the window class, creates the window with its controls and the console
    // core, and starts both timers.  The window is not shown yet.
    explicit WinForm(HINSTANCE instance);
    ~WinForm() override;
    WinForm(const WinForm&) = delete;
    WinForm& operator=(const WinForm&) = delete;

    HWND hwnd() const { return hwnd_; }
    // The start-up handler: the remembered settings, then the core's StartUp with the
    // arguments (code page 1250, program name excluded).  A failure is shown in a message
    // box; the window goes on.
    // port: the program's --port, selected after the arguments (empty: none).
    void FormCreate(const std::vector<std::string>& args, const std::string& port = {});
    // Runs the message loop until the window is closed.
    int Run();

    // ConsoleView
    void ApplyBusy(bool readOnlyPane) override;
    void ApplyIdleAfterJob(bool fileRemembered) override;
    void ApplyIdleAfterRejected() override;
    void HideOpakovat() override;
    void JobStarted(std::string_view fileName) override;
    void ScanFinished(const std::vector<ScanReport>& reports) override;
    std::optional<std::string> AskPassword(std::string_view keyFile) override;
    void ShowLineErrorMark() override;
    void SetTxdVisible(bool jobRunning) override;
    void AppendLogLine(std::string_view line) override;
    void SetWarningVisible(bool warning) override;
    void SetProgress(int maximum, int position) override;
    void SetJobProgress(const JobProgress& progress) override;
    // A failed job's reason (or a rejected entry's line) becomes the tool tip of the
    // warning mark, which the failure shows.
    void JobEnded(const JobEnd& end) override;

  private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK PaneProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    static LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool PaneMessage(UINT message, WPARAM wParam, LRESULT& result);

    void CreateControls();
    void MakeFonts();
    void Layout();
    SIZE MinimumFrame() const;
    void PlaceControls();
    void FillLists();
    void RefreshPorts();
    HWND Control(ControlId id) const { return controls_.at(id); }
    void Show(ControlId id, bool visible);
    // An empty text removes the tool tip.
    void SetHint(ControlId id, const std::wstring& text);

    // Handlers, under the form's names.
    void Command(int id, int code);
    void COMportChange();
    void Timer1Timer();
    void Timer2Timer();
    void SouborClick();
    void OpakovatClick();
    void StopClick();
    void ProtokolClick();
    void COMZaznamClick();
    // Ověřit: the read-back switch, taken for the next job and kept at once.
    void COMOveritClick();
    // Čekat: the wait for a failed port, taken for the next job and kept at once.
    void COMcekatChange();
    void COMRxEClick();
    void VarovaniClick();
    void FormDestroy();

    void ShowSettings();
    void ReadSettings();
    void ShowPortState();
    void RestoreSettings();
    // The Protokol button's context menu: the operator and the signing key, kept at once.
    void ProtokolMenu();
    void KeepLogSettings();
    void RememberSettings();
    void KeepRememberedFile();
    std::wstring TraceFileName() const;
    void ShowTraceHint();
    void EnableSettings(bool enabled);
    void AddPaneLine(const std::wstring& line);
    void SetPaneText(const std::wstring& text);
    std::wstring PaneText() const;
    bool OpenDialog(std::wstring& name);
    // An existing file chosen in the system's open dialog, offered with its kind's patterns
    // beside all files, from folder (nullptr: the system's choice).
    bool ChooseFile(const std::wstring& files, const std::wstring& patterns,
                    const std::wstring& title, const wchar_t* folder, std::wstring& name);
    bool SaveDialog(std::wstring& name);
    void ShowMessage(const std::wstring& text, bool error);
    HBRUSH Brush(int bgr);
    template <typename F>
    void Guard(F&& handler);

    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    std::map<int, HWND> controls_;
    UINT dpi_ = 96;
    DialogUnits units_;
    HFONT formFont_ = nullptr;
    HFONT paneFont_ = nullptr;
    HFONT rxeFont_ = nullptr;
    HFONT markFont_ = nullptr;
    std::map<int, HBRUSH> brushes_;
    std::map<int, int> colours_;  // the panels' background colours (Windows colour values)

    std::unique_ptr<Console> core_;
    IniFile ini_;
    IndicatorPace pace_;
    UINT timer1Interval_ = 0;
    bool busy_ = false;
    bool filling_ = false;  // the controls are being filled from code: not the operator's change
    std::wstring progressText_;
    std::wstring openDirectory_;
    std::wstring saveName_;
    std::string keptFile_;
    std::optional<Settings> openedSettings_;
    std::wstring portFailure_;
    // The system's ports as RefreshPorts last found them; the line under the box describes
    // the chosen one from here.
    std::vector<PortItem> portItems_;
    // The status line: the file of the job running or last run, its last progress, and
    // how the line reads (plain, a good end, a failure).
    enum class StatusKind { Plain, Done, Failed };
    std::string jobFile_;
    JobProgress lastProgress_;
    StatusKind statusKind_ = StatusKind::Plain;
    // The stations the last live list found (address, line), offered in a menu once the
    // display has returned.
    std::vector<std::pair<int, std::string>> stations_;
    void ShowStations();
    void ShowStatus(const std::string& text, const std::string& tip, StatusKind kind);
    void SetBarFailed(bool failed);
    bool barFailed_ = false;
    void DrawPanel(const DRAWITEMSTRUCT& item);
};

}  // namespace kovrin::win
