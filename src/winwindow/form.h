// The operator's window on Windows, drawn by Windows itself: user32 controls, comctl32's
// progress bar and tool tips, comdlg32's file dialogs.  Like the Qt window (src/window) it
// only draws: the form model (console/formmodel.h) holds every rule and decides what the
// controls show (FormState); this window creates and lays out the controls, draws the
// state it is handed, and passes the controls' events to the model's handlers.
//
// Unicode throughout: the model's code-page-1250 texts are converted at this edge.  The
// form comes from one table (layout.h) in dialog units of the system's message font at the
// monitor's DPI, and is laid out again when the window moves to a monitor of another DPI.
// The message pane (pane.h) shows the run log's scroll-back over the whole log.
//
// Timers: Timer1 (WM_TIMER 1) copies the line indicators at the model's pace
// (FormState::timer1Ms); Timer2 (WM_TIMER 2) is the core's 200 ms tick.
//
// Remembered between starts: the model's values, in an INI file (inifile.h).
//
// Closing the window, and the end of the Windows session (logging off, shutting down),
// keep the settings, stop a running job and wait until the worker has ended.
//
// Thread contract: everything runs on the window's thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/formmodel.h"
#include "console/porttable.h"
#include "platform/ports.h"
#include "winwindow/inifile.h"
#include "winwindow/layout.h"

// The system's headers come after the core's: the serial port's own names (platform/
// commport.h) are macros in <windows.h>.
// clang-format off
#include <windows.h>
#include "winwindow/controls.h"
#include "winwindow/findbox.h"
#include "winwindow/pane.h"
// clang-format on

namespace kovrin::win {

class WinForm : public FormView {
  public:
    // Registers the window class, creates the window with its controls and the form model,
    // and starts both timers.  The window is not shown yet.
    explicit WinForm(HINSTANCE instance);
    ~WinForm() override;
    WinForm(const WinForm&) = delete;
    WinForm& operator=(const WinForm&) = delete;

    HWND hwnd() const { return hwnd_; }
    // The model's start-up handler with the arguments (code page 1250, program name
    // excluded) and the program's --port (empty: none).
    void FormCreate(const std::vector<std::string>& args, const std::string& port = {});
    // Runs the message loop until the window is closed.
    int Run();

    // FormView
    void Render(const FormState& state) override;
    void ShowSettings(const Settings& settings) override;
    void ReadSettings(Settings& settings) override;
    void AppendPaneLine(std::string_view line, bool logLine) override;
    void PaneReady() override;
    void ShowMessage(std::string_view text, bool error) override;
    std::optional<std::string> ChooseFileToLoad(const std::string& folder) override;
    std::optional<std::string> ChooseSaveName(const std::string& suggested) override;
    std::optional<std::string> AskPassword(std::string_view keyFile) override;
    void OfferStations(const std::vector<StationOffer>& stations) override;
    std::string AbsoluteName(const std::string& name) const override;

  private:
    // The INI file as the model's store.
    struct Store : RememberedStore {
        IniFile ini;
        std::optional<std::string> Read(std::string_view key) override { return ini.Read(key); }
        void Write(std::string_view key, const std::string& value) override {
            ini.Write(key, value);
        }
    };

    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Command(int id, int code);
    // Ctrl+F and F3 anywhere in the form: true when the key was taken.
    bool FormShortcut(const MSG& msg);

    HWND Control(ControlId id) const { return (*controls_)[id]; }
    void FillLists();
    void RefreshPorts();
    void ShowPortLine();
    void FormDestroy();
    void ProtokolMenu();
    void ShowStations();
    std::wstring Find(const std::wstring& text);

    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    std::unique_ptr<Pane> pane_;
    std::unique_ptr<Controls> controls_;
    std::unique_ptr<FindBox> find_;

    Store store_;
    std::unique_ptr<FormModel> model_;
    FormState shown_;  // what the controls show
    bool rendered_ = false;
    UINT timer1Interval_ = 0;
    bool filling_ = false;  // the controls are being filled from code: not the operator's change
    // The system's ports as RefreshPorts last found them; the line under the box describes
    // the chosen one from here.
    std::vector<PortItem> portItems_;
    // The stations the last live list found, offered in a menu once the display has
    // returned.
    std::vector<StationOffer> stations_;
};

}  // namespace kovrin::win
