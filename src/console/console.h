// The console core: everything the operator's window does that is not drawing.
//
// It owns the run log `protokol`, the command queue `pending`, the worker `ThDo` and the
// remembered file name, and holds the settings as the window's controls show them.  The
// Qt window (src/window) and the headless runner (kovrin-batch) both drive it, so the
// two behave alike: they forward their events to the handlers below and render the
// control states and display updates that the core asks for through ConsoleView.
//
// Thread contract: a Console and its view are used by one thread only, the console's
// thread (the window's thread, or the runner's main thread).  Every member below runs
// there.  The worker runs its jobs on its own thread; the core touches the worker's job
// fields (fileName, command, failure) only while Suspended(), and its atomic fields
// (stopRequested, warning, finished, logCount, totalLines, doneLines) at any time.  The
// run log takes its own lock.  The port object's colour words are atomic.
//
// Failures raised here (opening the port, a refused job start, a log file that cannot be
// written) are kovrin::Exception with a code-page-1250 text: the window shows it in a
// message box and goes on; the runner reports it and exits.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/header.h"
#include "console/settings.h"
#include "engine/protokol.h"
#include "engine/thdo.h"
#include "link/ucom.h"

namespace kovrin {

// What the core asks of its front end.  Texts are code-page-1250 bytes.
class ConsoleView {
  public:
    virtual ~ConsoleView() = default;

    // The three control states, applied in the order their steps are listed.
    //
    // Busy: when readOnlyPane, make the pane read-only first (otherwise leave the pane as
    // it is); disable the settings group; hide Soubor, Opakovat, Protokol; show Stop.
    virtual void ApplyBusy(bool readOnlyPane) = 0;
    // Idle after a job: enable the settings group; hide Stop; show Soubor and Protokol;
    // show Opakovat when fileRemembered (otherwise leave it as it is); make the pane
    // writable; give it the focus; append an empty line to the pane.  (The core has
    // already cleared the worker's `finished`.)
    virtual void ApplyIdleAfterJob(bool fileRemembered) = 0;
    // Idle after a rejected entry: enable the settings group; hide Stop; show Soubor,
    // Opakovat, Protokol; leave the pane as it is.
    virtual void ApplyIdleAfterRejected() = 0;
    // Opakovat clicked with no file remembered.
    virtual void HideOpakovat() = 0;

    // The display half of Timer2, called in this order on every Display().
    virtual void ShowLineErrorMark() = 0;             // the port's errColour is not grey
    virtual void SetTxdVisible(bool jobRunning) = 0;  // COMTxD
    // One new run-log line, oldest first.  The window keeps at most 8 pane lines: before
    // appending it deletes first lines while the pane holds more than 7.
    virtual void AppendLogLine(std::string_view line) = 0;
    virtual void SetWarningVisible(bool warning) = 0;  // Varovani
    virtual void SetProgress(int maximum, int position) = 0;
};

class Console {
  public:
    // Builds the run log, the queue and the suspended worker (talking to `port`).
    explicit Console(ConsoleView& view, Tucom& port = com);
    // FormDestroy: asks the worker to terminate, requests the stop, wakes it, waits until it
    // has ended, then frees the worker, `pending` and `protokol`, in that order.  A running
    // job ends at its next stop check with "Zastaven.".
    ~Console();

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // The settings controls.  The window writes a control's value here and then calls
    // COMportChange; after FormCreate it shows these values (selecting from code does not
    // run the handler).
    Settings settings;

    // Where header line 2 takes the processor and system values; tests replace it.
    std::function<SystemInfo()> systemInfo = QuerySystemInfo;

    // Start-up: selects COM1, 38400, none; applies the arguments (program name excluded)
    // by the command-line table; runs the settings handler; appends the three header
    // lines; sets logCount.  A failure of the settings handler (also from a D or S
    // argument) ends it there and is rethrown: the arguments not yet applied are neither
    // applied nor queued, and no header line is written.
    void FormCreate(const std::vector<std::string>& args);

    // The settings handler: closes channel 1 and the port, opens them with `settings`.
    // A failure of otevri is rethrown with the port and channel 1 closed.
    void COMportChange();

    // Timer2: the dispatch half, then the display half.
    void Timer2Timer();
    // Hands the next queued entry to an idle worker: drops the queue after a failed job,
    // starts a file or command entry, or logs and rejects an "@" entry.
    void Dispatch();
    // Shows the line-error mark, TxD, new run-log lines, the warning, the progress; when
    // the worker is Suspended with `finished` set and nothing is left in the queue, clears
    // `finished` and applies idle-after-a-job.  (With entries left, the next Dispatch
    // starts one or drops them all, so the controls stay busy through a whole queue even
    // when a job ends within the tick that started it.)
    void Display();

    // Busy with a read-only pane, remembers the name, StartFile.  Throws "Not suspended!"
    // when a job runs (the controls then stay busy until that job ends).
    void StartJob(const std::string& fileName);
    // Empties the remembered file name; the window then shows its dialog and calls
    // StartJob with the chosen file (a cancelled dialog starts nothing).
    void SouborClick();
    // StartJob with the remembered file, or HideOpakovat when none is remembered.
    void OpakovatClick();
    // The message pane's key handler; caretLine is the whole pane line holding the caret,
    // in code page 1250.  Returns true when the key is swallowed (it must not reach the
    // pane): every key during a job (Esc also requests the stop), and Enter / line feed on
    // a non-empty line, which starts "#" file jobs, the reset macros or a command.
    bool HlaseniKeyPress(int key, std::string_view caretLine);
    void StopClick();      // requests the stop; also Esc on the window
    void VarovaniClick();  // clears the worker's warning (the window hides Varovani)
    void COMRxEClick();    // turns the port's errColour grey (the window hides COMRxE)

    // ProtokolClick before the dialog: Busy (do nothing), Empty (show "Není co uložit!"),
    // or Ready (show the dialog, then SaveLog with the chosen name).
    enum class SaveCheck { Busy, Empty, Ready };
    SaveCheck ProtokolCheck() const;
    // Writes the run log with its signature line; the run log is unchanged afterwards,
    // also when writing fails ("Cannot create file %s" or the system's reason).
    void SaveLog(const std::string& fileName);

    // State for the front ends.
    RunLog& protokol() { return *protokol_; }
    ThDo& worker() { return *worker_; }
    Tucom& port() { return port_; }
    const std::vector<std::string>& pending() const { return *pending_; }
    const std::string& RememberedFile() const { return rememberedFile_; }
    int ShownLines() const { return shownLines_; }
    bool JobRunning() const { return !worker_->Suspended(); }

  private:
    void AppendOwnLine(std::string_view line);  // our own run-log line, shown at once
    void DropPending();

    ConsoleView& view_;
    Tucom& port_;
    // Declared in the reverse of the order FormDestroy frees them.
    std::unique_ptr<RunLog> protokol_;
    std::unique_ptr<std::vector<std::string>> pending_;
    std::unique_ptr<ThDo> worker_;
    int shownLines_ = 0;
    std::string rememberedFile_;
};

}  // namespace kovrin
