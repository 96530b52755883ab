// The operator's form without a toolkit: every rule the two windows (src/window, Qt;
// src/winwindow, Win32) share lives here, and each window only draws a FormState and passes
// its controls' events on.
//
// The model owns the console core (console.h) and is its ConsoleView; it turns what the core
// tells into one state of the form: which controls are shown and enabled, the status line's
// text, tip and kind, the progress bar's fill and label, the line indicators with their
// persistence, the marks and their tips.  After each event it hands the state to the window
// (FormView::Render), once, and only when something changed.  Run-log lines go to the pane
// one by one (FormView::AppendPaneLine); the window need not keep them (Console::LogLines).
//
// What the window remembers between starts goes through a RememberedStore, the window's own
// file (QSettings, an INI file); the policy of what is kept and when is this model's:
// - the port settings the operator opened successfully, written once, at FormDestroy (a
//   keystroke in a box reopens the port and should not write a file each time); settings the
//   command line gave and a port that failed to open are never kept;
// - the last file loaded, written when it differs from the one kept (the file dialog, a typed
//   "#name"; not a file the queue remembered);
// - the read-back switch, the wait for a failed port, the operator, the signing key and the
//   JSON record beside a saved log, written at once.
// Every value is code-page-1250 text, the port's name too.
//
// Texts in and out of the model are code-page-1250 bytes, as in the core; file names are the
// core's too (the windows convert at their edge).
//
// The progress bar shows the file job's own progress: fill and label come from the same
// figures (JobProgress: the lines of the job done), the label only while the last job was a
// file job; a command job leaves the fill as the last file job left it.  A job's end sets
// the bar and the end line from the job's end data (JobEnd and its progress), never from the
// last tick's, which a job that ends between two ticks never had.
//
// TxD and RxD: each shows the port object's colour word, and an activity stays lit for at
// least kIndicatorPersistence after it was last seen, so that a telegram written in less than
// a timer tick still flashes TxD (a telegram written since the last look counts as activity,
// ConsoleStatus::telegramsWritten).
//
// Thread contract: everything runs on the window's thread, as the core does.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/pace.h"
#include "console/progress.h"

namespace kovrin {

// The window's store of remembered values: "group/name" keys, code-page-1250 values.
class RememberedStore {
  public:
    virtual ~RememberedStore() = default;
    // The stored value, or none when the key is not stored.
    virtual std::optional<std::string> Read(std::string_view key) = 0;
    virtual void Write(std::string_view key, const std::string& value) = 0;
};

// How an indicator's activity stays lit after it was last seen.
inline constexpr std::chrono::milliseconds kIndicatorPersistence{60};

// The status line's kinds: plain (a running job, a saved log), a good end (green, bold), a
// failure (white on red, bold).
enum class StatusKind { Plain, Done, Failed };

// Everything the window draws that the model decides.  Texts are code page 1250.
struct FormState {
    // The control states (busy, idle after a job, idle after a rejected entry).
    bool settingsEnabled = true;  // Komunikace and every control in it
    bool souborVisible = true;
    bool opakovatVisible = false;
    bool stopVisible = false;
    bool protokolVisible = false;
    bool paneReadOnly = false;

    // The line indicators: TxD shown while a job runs; the colours as Windows colour values.
    bool txdVisible = false;
    int txdColour = kGrey;
    int rxdColour = kGrey;
    bool lineErrorVisible = false;  // COMRxE, until clicked
    // Varovani, and its tool tip: the last failure's whole text (empty: no tip).
    bool warningVisible = false;
    std::string warningTip;

    // The status line under the pane.
    std::string statusText;
    std::string statusTip;
    StatusKind statusKind = StatusKind::Plain;

    // The progress bar: position of maximum (maximum at least 1), its label (empty: none),
    // and red after a failed job until the next job starts.
    int barMaximum = 1000;
    int barPosition = 0;
    std::string barText;
    bool barFailed = false;

    // The trace switch Záznam: whether a trace runs, and its tool tip naming the file.
    bool traceOn = false;
    std::string traceHint;

    // Why the port is closed (Console::PortFailure), empty while it is open.
    std::string portFailure;

    // Timer1's interval in ms: 1 while the line may be busy, slower when it is quiet
    // (console/pace.h).
    int timer1Ms = 1;

    bool operator==(const FormState&) const = default;
};

// A station the live list found, as its menu offers it.
struct StationOffer {
    int address = 0;
    std::string line;  // ScanLine's text
};

// What a window implements: drawing and the toolkit's modal parts.  Called on the window's
// thread from inside the model's handlers.
class FormView {
  public:
    virtual ~FormView() = default;

    // Draws the state (each window sets only what differs from what it shows).
    virtual void Render(const FormState& state) = 0;
    // Shows the settings in the controls without running their handlers, and the port line.
    virtual void ShowSettings(const Settings& settings) = 0;
    // Reads the settings controls' values into `settings` (the other fields stay).
    virtual void ReadSettings(Settings& settings) = 0;
    // A line at the pane's end: a run-log line (logLine), or the window's own (a finding on
    // the command line).
    virtual void AppendPaneLine(std::string_view line, bool logLine) = 0;
    // A job is over and the controls are idle: the pane shows the log's end with an empty
    // line to type the next command on, and has the focus.
    virtual void PaneReady() = 0;
    // A message box; error: the box of a failure.
    virtual void ShowMessage(std::string_view text, bool error) = 0;
    // The file dialogs: the file chosen, or none when cancelled.  folder: where the open
    // dialog starts (empty: the toolkit's choice); suggested: the save dialog's name.
    virtual std::optional<std::string> ChooseFileToLoad(const std::string& folder) = 0;
    virtual std::optional<std::string> ChooseSaveName(const std::string& suggested) = 0;
    // The password of an encrypted signing key (ConsoleView::AskPassword).
    virtual std::optional<std::string> AskPassword(std::string_view keyFile) = 0;
    // The stations the live list found; the window offers them for the station address.
    virtual void OfferStations(const std::vector<StationOffer>& stations) = 0;
    // A name made absolute by the system's rules (the trace switch's tip names the file
    // whole); the name itself where the window has no better.
    virtual std::string AbsoluteName(const std::string& name) const { return name; }
};

class FormModel : public ConsoleView {
  public:
    // Builds the console core (with its own port object, or with `port`, owned by the
    // caller, which must outlive the model).  store: where remembered values are read and
    // written, none to remember nothing; it must outlive the model.
    FormModel(FormView& view, RememberedStore* store);
    FormModel(FormView& view, RememberedStore* store, Tucom& port);
    ~FormModel() override;
    FormModel(const FormModel&) = delete;
    FormModel& operator=(const FormModel&) = delete;

    // The core, until FormDestroy; after it every handler does nothing.
    Console& core() { return *core_; }
    bool Alive() const { return core_ != nullptr; }
    const FormState& state() const { return state_; }

    // Whether the store is used (tests and a first start switch it off before FormCreate).
    bool remember = true;

    // --- The form's handlers -----------------------------------------------------------
    // Start-up: the remembered values, the core's StartUp with the arguments (program name
    // excluded) and `port` (the program's --port, empty: none), the settings shown; a failure
    // in a message box.  Findings on the command line (argcheck.h) go to the pane.
    void FormCreate(const std::vector<std::string>& args, const std::string& port = {});
    // A settings control changed (the operator's change only): reads the controls, reopens
    // the port; the settings opened are kept at FormDestroy.
    void COMportChange();
    // Ověřit and Čekat: taken for the next job and kept at once.
    void COMOveritClick(bool on);
    void COMcekatChange(const std::string& seconds);
    // Záznam: on, the telegrams go to fileName (appended); off, the trace ends.  The
    // switch then shows whether a trace really runs.
    void COMZaznamClick(bool on, const std::string& fileName);
    // The live list.
    void COMhledatClick();
    void COMRxEClick();
    void VarovaniClick();
    void SouborClick();
    void OpakovatClick();
    void StopClick();
    // The save check, the save dialog, the save, and the status line naming the file saved.
    void ProtokolClick();
    // A key in the pane (its code: the character, 27 Esc, 13 Enter, 10 line feed), with the
    // whole pane line holding the caret.  True: the key is swallowed.  Esc that the pane does
    // not take stops the job, as the form's Esc does.
    bool HlaseniKeyPress(int key, std::string_view caretLine);
    // The form's Esc.
    void FormKeyPress(int key);
    // Timer1: copies the line indicators, and paces itself (FormState::timer1Ms).
    void Timer1Timer(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // Timer2: the core's tick.
    void Timer2Timer();
    // Keeps the settings the operator opened and frees the core (the worker stopped and
    // waited for).  Runs once.
    void FormDestroy();

    // --- The Protokol button's context menu: each kept at once ------------------------
    void SetOperator(const std::string& name);
    void SetSignKeyFile(const std::string& fileName);
    void SetRecordBesideLog(bool on);
    bool RecordBesideLog() const { return recordBesideLog_; }

    // The trace file: "kovrin-trace.txt" in the folder of the last saved run log (at first
    // the working folder), made absolute by the view.
    std::string TraceFileName() const;
    // The line under the port box: the chosen port whole with its description, or why the
    // port is closed.
    std::string PortLine(std::string_view portText, std::string_view description) const;
    // The folder the open dialog starts in, and the name the save dialog suggests.
    const std::string& OpenFolder() const { return openFolder_; }
    const std::string& SaveName() const { return saveName_; }

    // --- ConsoleView -------------------------------------------------------------------
    void ApplyBusy(bool readOnlyPane) override;
    void ApplyIdleAfterJob(bool fileRemembered) override;
    void ApplyIdleAfterRejected() override;
    void HideOpakovat() override;
    void JobStarted(std::string_view fileName) override;
    void JobEnded(const JobEnd& end) override;
    void ShowLineErrorMark() override;
    void SetTxdVisible(bool jobRunning) override;
    void AppendLogLine(std::string_view line) override;
    void SetWarningVisible(bool warning) override;
    void SetProgress(int maximum, int position) override;
    void SetJobProgress(const JobProgress& progress) override;
    void ScanFinished(const std::vector<ScanReport>& reports) override;
    std::optional<std::string> AskPassword(std::string_view keyFile) override;

  private:
    FormModel(FormView& view, RememberedStore* store, Tucom* port);
    template <typename F>
    void Guard(F&& handler);
    // Hands the state to the view when it changed since the last Render.
    void Flush();
    RememberedStore* Store() const { return remember ? store_ : nullptr; }
    void Restore();
    void KeepRememberedFile();
    void KeepLogSettings();
    void ShowStatus(std::string text, std::string tip, StatusKind kind);
    void ShowBar(const JobProgress& progress);

    FormView& view_;
    RememberedStore* store_;
    std::unique_ptr<Console> core_;
    FormState state_;
    std::optional<FormState> rendered_;
    bool busy_ = false;
    std::string jobFile_;       // the file of the running or last job; empty for a command job
    bool repeating_ = false;    // a request or block is being sent again
    JobProgress fileProgress_;  // the last file job's progress
    std::string keptFile_;      // the last file as kept in the store
    std::optional<Settings> openedSettings_;  // kept at FormDestroy
    bool recordBesideLog_ = false;
    bool traceHintStale_ = true;  // the trace switch's tip names an older file
    std::string openFolder_;
    std::string saveName_;
    // The indicators: the colour last seen lit, until when it stays lit, and the telegrams
    // written at the last look.
    struct Indicator {
        int colour = kGrey;
        std::chrono::steady_clock::time_point litUntil{};
    };
    Indicator txd_;
    Indicator rxd_;
    std::uint64_t telegramsWritten_ = 0;
    IndicatorPace pace_;
};

}  // namespace kovrin
