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
// run log takes its own lock.  The port object's colour words are atomic.  The worker
// calls `clock` on its thread, so that member is set before StartUp and left alone after.
//
// Failures raised here (opening the port, a refused job start, a log file that cannot be
// written) are kovrin::Exception with a code-page-1250 text: the window shows it in a
// message box and goes on; the runner reports it and exits.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/diagnosis.h"
#include "console/header.h"
#include "console/livelist.h"
#include "console/progress.h"
#include "console/queue.h"
#include "console/records.h"
#include "console/runevents.h"
#include "console/settings.h"
#include "engine/protokol.h"
#include "engine/thdo.h"
#include "link/trace.h"
#include "link/ucom.h"
#include "platform/datetime.h"
#include "platform/hostfacts.h"

namespace kovrin {

namespace minisign {
struct SecretKey;
}  // namespace minisign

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

    // A job has just been handed to the worker: a file job with its file name (as the
    // queue or the operator gave it, in the system's form, platform/filename.h), a command
    // job with an empty name.
    virtual void JobStarted(std::string_view fileName) { static_cast<void>(fileName); }
    // Just before JobStarted of a command job: the command line it sends.
    virtual void CommandStarted(std::string_view line) { static_cast<void>(line); }
    // Once for every job that has ended, failed or not, after the job's run-log lines have
    // been handed to AppendLogLine, and before its failure text is cleared or the next job
    // starts.  An entry that the dispatcher rejects ends as a failed job too (it counts as
    // one), with its "Neznámý příkaz: " line as the failure.
    virtual void JobEnded(const JobEnd& end) { static_cast<void>(end); }

    // The display, called in this order on every Display().
    virtual void ShowLineErrorMark() = 0;             // the port's errColour is not grey
    virtual void SetTxdVisible(bool jobRunning) = 0;  // COMTxD
    // One new run-log line, oldest first.  The window need not keep what it showed: it can
    // read any line again through Console::LogLines.
    virtual void AppendLogLine(std::string_view line) = 0;
    virtual void SetWarningVisible(bool warning) = 0;  // Varovani
    virtual void SetProgress(int maximum, int position) = 0;
    // Called after SetProgress: the progress of the file job running or last run (per
    // cent, data rate, time left); fileJob is false while a command job runs or before the
    // first file job.
    virtual void SetJobProgress(const JobProgress& progress) { static_cast<void>(progress); }

    // The port just opened is a USB adapter that holds received bytes longer than
    // kSlowAdapterMs: Tucom::SlowAdapterWarning's text (ASCII).  Once for each port and
    // timer, not on every reopen of the same port.
    virtual void AdapterWarning(std::string_view text) { static_cast<void>(text); }

    // The live list has ended (after its lines reached the run log and the controls went
    // idle): one report per speed scanned, in the order scanned.  The window offers the
    // stations found for the station address.
    virtual void ScanFinished(const std::vector<ScanReport>& reports) {
        static_cast<void>(reports);
    }

    // The password of the encrypted signing key keyFile (platform/filename.h), asked without
    // showing what is typed, as UTF-8 (the bytes minisign takes from a UTF-8 terminal);
    // none: cancelled.  The core wipes it once used.
    virtual std::optional<std::string> AskPassword(std::string_view keyFile) {
        static_cast<void>(keyFile);
        return std::nullopt;
    }
};

// What the front ends read of the console in one look: the failures and what paces and
// colours the line indicators.  Taken on the console's thread.
struct ConsoleStatus {
    int failures = 0;  // failed jobs and rejected entries since start-up
    int txColour = 0;  // the line indicators (Windows colour values)
    int rxColour = 0;
    int readTimeoutMs = 0;               // the port's read time-out (0: waits without limit)
    std::uint64_t telegramsWritten = 0;  // Tucom::TelegramsWritten
    // The last job's failure is still held: the next dispatch drops what is queued (it is
    // let go with the queue, or when the next job starts).
    bool failureHeld = false;
    bool warning = false;  // the warning mark (Varovani) is up
};

// What the console handed the worker for the last job it started, from the settings then.
struct JobSettings {
    readback::Setting readBack;
    std::chrono::seconds portWait{0};
};

class Console {
  public:
    // Builds the port object (closed, all channels closed), the run log, the queue and the
    // suspended worker talking to that port.  The console owns the port: it is built
    // first and freed last, after the worker has ended.
    explicit Console(ConsoleView& view);
    // The same with a port object owned by the caller, which must outlive the console.
    Console(ConsoleView& view, Tucom& port);
    // Stops a live list and waits for its thread; asks the worker to terminate, requests the stop,
    // wakes it, waits until it has ended, then frees the worker, the queue and the run log, in that
    // order (and the port when owned).  A running job ends at its next stop check with "Zastaven.".
    ~Console();

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // The settings controls.  The window writes a control's value here and then calls
    // ReopenPort; after StartUp it shows these values (selecting from code does not run the
    // handler).
    Settings settings;
    // The port a program's option named (--port of the window and of kovrin-batch):
    // StartUp opens it whatever the arguments select (also where a D or S argument reopens
    // the port) and then selects it, so the port box shows it and the operator can still
    // change it.
    std::string startPort;
    // Settings remembered from an earlier run (the window keeps them): StartUp begins with
    // them in place of COM1, 38400, none and the boxes' defaults, and the command line
    // still overrides them.  Its portOverride is not used.
    std::optional<Settings> startSettings;
    // Set by a run over several ports or stations (the port's short name): StartUp appends,
    // after the header lines, a line naming it with the station and the source address
    // ("Jednotka: port ttyUSB3, stanice 5, zdroj 100"), so that a saved log read alone
    // tells what it is for.  Empty: no such line.
    std::string unitPort;

    // Where the run's record events belong (runevents.h): an empty port is the short name
    // of the port the settings name when each job starts.
    RecordUnit recordUnit;
    // Each job event of the record (job-start, progress, job-end) as the console makes it,
    // on the console's thread (kovrin-batch's --json writes them as they come).
    std::function<void(const std::string& jsonLine)> onRecordEvent;

    // Where header line 2 takes the processor and system values; tests replace it.
    std::function<SystemInfo()> systemInfo = QuerySystemInfo;
    // Where the header takes the login name, the computer's name and the UTC offset; tests
    // replace it before StartUp.
    std::function<HostFacts()> hostFacts = QueryHostFacts;
    // The operator the header and each detached signature name (the window's setting,
    // kovrin-batch's --operator); empty: the login name.  Set before StartUp.
    std::string operatorName;
    // The operator as the log names it.
    std::string OperatorShown() const;
    // Where the run log takes its dates and times: the start-up line, and each job's first
    // and last lines, which the worker writes on its thread.  Tests replace it before
    // StartUp.
    std::function<DateTimeText()> clock = LocalDateTimeNow;

    // Start-up: selects COM1, 38400, none (or takes startSettings); applies the arguments
    // (program name excluded) by the command-line table; reopens the port, then selects
    // startPort; appends the header lines (the fourth names the port opened, PortLine);
    // then the version, addresses, operator, computer and UTC offset lines (header.h); lets
    // the display show them.  A failure of ReopenPort (also from a D or S argument) ends
    // it there and is rethrown: the arguments not yet applied are neither applied nor
    // queued, and no header line is written.  An argument whose asRequest entry is true
    // (kovrin-batch's --request) is queued as a command line as it stands: no option, port
    // or file, and dispatched as a command job whatever it holds ("." or a leading "@").
    void StartUp(const std::vector<std::string>& args, const std::vector<bool>& asRequest = {});

    // The settings handler: closes channel 1 and the port, opens them with `settings`.
    // A failure of otevri is rethrown with the port and channel 1 closed.  After start-up,
    // opening another port than the run log last named appends its PortLine, and other
    // station or source addresses their AddressesLine, so a saved log always tells which
    // port and station its lines went through.
    void ReopenPort();
    // Why the port is closed: the full text (message and detail) of the last ReopenPort's
    // failure, empty after one that succeeded.
    const std::string& PortFailure() const { return portFailure_; }
    // The open port's adapter latency timer where it is above kSlowAdapterMs (the window's
    // port line tells it); none otherwise.
    std::optional<int> SlowAdapterMs() const;

    // The telegram trace (link/trace.h): into this file (code page 1250; append keeps what
    // it holds), or off for an empty name.  The line threads use the trace without a lock,
    // so an open port is closed for the change and opened again (ReopenPort, which may
    // throw).  A file that cannot be created throws "Cannot create file %s" and changes
    // nothing.  While a trace is on, the console closes the port before it frees the trace,
    // also a port it does not own.
    void SetTrace(const std::string& fileName, bool append);
    const TelegramTrace* trace() const { return trace_.get(); }
    // At the end of a run, while no job runs: closes the port (the trace's last line says
    // so), writes the rest of the trace and closes its file.  Returns the trace's write failure
    // ("trace.txt: No space left on device"), empty when every line was written or no
    // trace is on.
    std::string FinishTrace();

    // One tick of the 200 ms timer: Dispatch, then Display.
    void Tick();
    // Hands the next queued entry to an idle worker: drops the queue after a failed job,
    // starts a file entry (remembering it for Repeat, as LoadFile does) or a command
    // entry, or logs and rejects an "@" entry.
    void Dispatch();
    // Shows the line-error mark, TxD, new run-log lines, the warning, the progress; when
    // the worker was idle as the display began (so that what it showed is the job's last),
    // with its job end not yet taken and nothing left in the queue,
    // takes that end (clears `finished`) and applies idle-after-a-job.  (With entries left,
    // the next Dispatch starts one or drops them all, so the controls stay busy through a
    // whole queue even when a job ends within the tick that started it.)
    void Display();

    // Loads a file: busy with a read-only pane, remembers the name, starts the file job.
    // Throws "Not suspended!" when a job runs (the controls then stay busy until that job
    // ends).
    void LoadFile(const std::string& fileName);
    // Forgets the remembered file; the window does so before it shows its file dialog,
    // so a cancelled dialog leaves nothing to repeat.
    void ForgetFile();
    // Remembers a file without loading it (the window's last file of an earlier run), so
    // that Repeat loads it.
    void RememberFile(const std::string& fileName) { rememberedFile_ = fileName; }
    // Loads the remembered file again, or asks the view to hide Opakovat when none is
    // remembered.
    void Repeat();
    // A key pressed in the message pane; caretLine is the whole pane line holding the
    // caret, in code page 1250, and systemLine the same line as UTF-8 (the pane's own
    // text), which names the file of a "#name" line in the system's form; empty: the name
    // is taken from caretLine.  Returns true when the key is swallowed (it must not reach
    // the pane): every key during a job (Esc also requests the stop), and Enter / line
    // feed on a non-empty line, which is then typed (TypeLine).
    bool KeyInPane(int key, std::string_view caretLine, std::string_view systemLine = {});
    // A line entered while idle: "#name" loads the file (at most 200 characters of name,
    // from systemLine when given), "reset", "reset wd" and "reset pl2" queue their
    // entries, anything else runs as a command job; the controls go busy with a read-only
    // pane.  An empty line does nothing and returns false (the pane just breaks the line).
    bool TypeLine(std::string_view line, std::string_view systemLine = {});
    // The live list: who answers the status request at each address 0..126 (source address
    // from the settings), at each of `speeds` in turn (empty: the port's present speed),
    // on a thread of its own; the port is reopened between speeds and at the end with the
    // settings as they were.  Busy with a read-only pane until it ends; Display then appends
    // each station's line and each speed's summary to the run log, goes idle and calls
    // ScanFinished.  Nothing is dispatched meanwhile.  Throws "Not suspended!" while a job
    // or a scan runs, and "Kanál není otevřen." when the port is closed.
    // untilFound: the speeds after the first one at which a station answered are not
    // scanned (one bus has one speed).
    void StartScan(std::vector<int> speeds = {}, bool untilFound = false);
    bool ScanRunning() const { return scan_ != nullptr; }
    // The stations found since the last call, each with the speed it answered at, as the
    // live list takes them (so that a front end can show each one at once).
    struct ScanFind {
        int speed = 0;
        ScanAnswer answer;
    };
    std::vector<ScanFind> TakeScanFinds();
    // The reports of the last live list, in the order scanned.
    const std::vector<ScanReport>& ScanReports() const { return scanReports_; }

    void Stop();            // requests the stop of the running job or live list
    void ClearWarning();    // clears the worker's warning (the window hides Varovani)
    void ClearLineError();  // turns the port's errColour grey (the window hides COMRxE)

    // Whether the run log can be saved now: Busy (a job runs: do nothing), Empty (show
    // "Není co uložit!"), or Ready (ask for the name, then SaveLog).
    enum class SaveCheck { Busy, Empty, Ready };
    SaveCheck CheckSave() const;
    // Writes the run log with its signature line (console/signature.h: streamed, and the
    // old file replaced only by a file written whole); the run log is unchanged, also when
    // writing fails ("Cannot create file %s", "%s: not a regular file", "Cannot write
    // file %s" with the system's reason).
    // With a signing key set, the detached signature NAME.minisig is written beside it
    // (console/signature.h), naming the operator.
    void SaveLog(const std::string& fileName);
    // The record beside the saved log: while on, SaveLog(NAME) also writes NAME.jsonl, the
    // run's events since start-up as --json writes them (RunRecord), whole (a temporary
    // file replaced like the log's).  A failure to write it is thrown after the log was
    // saved.
    void SetRecordBesideLog(bool on) { recordBesideLog_ = on; }
    bool RecordBesideLog() const { return recordBesideLog_; }
    // The run's record so far: run-start (the settings and queue StartUp left), each job's
    // job-start, progress and job-end, and a run-end describing the run so far.
    std::vector<std::string> RunRecord() const;
    // The key that signs every saved log from now on (console/keys.h loads it), or none.
    void SetSigningKey(std::shared_ptr<const minisign::SecretKey> key) {
        signingKey_ = std::move(key);
    }
    const minisign::SecretKey* SigningKey() const { return signingKey_.get(); }
    // The windows' setting: the secret key file that signs each saved log (empty: none).
    // It is read at the next save, before the log is written, asking the view for the
    // password of an encrypted key (AskPassword); a key that cannot be read fails that
    // save with nothing written.  Once read it is kept until the file is set anew.
    void SetSignKeyFile(const std::string& fileName);
    const std::string& SignKeyFile() const { return signKeyFile_; }
    // The windows' operator setting, after start-up: while no job runs the run log gets a
    // new OperatorLine, and saves from now on name this operator (empty: the login).
    void SetOperator(const std::string& name);

    // The last job's diagnosis, when it failed for an unanswered request ("Stanice
    // neodpovídá"): the port's settings and what the line brought (diagnosis.h); none while
    // a job runs and after any other end.
    std::optional<JobDiagnosis> LastDiagnosis() const;

    ConsoleStatus Status() const;
    // The run since start-up: the worker's totals, the jobs and failures, the last failure.
    RunSummary Summary() const;
    // The settings the last job was started with.
    const JobSettings& LastJobSettings() const { return lastJobSettings_; }
    // The run is over: no job runs, nothing is queued and the last job end has been taken
    // by Display.  Status().failures then tells whether everything was done.
    bool RunOver() const;
    bool JobRunning() const { return !worker_->Suspended(); }
    // Sleeps until the running job ends, at most `limit`; true when no job runs.
    bool WaitForJobEnd(std::chrono::milliseconds limit) { return worker_->WaitSuspended(limit); }

    // Run-log lines first .. first + count - 1 (fewer when the log ends before).  Every
    // reading of the log's lines for a display goes through here.
    std::vector<std::string> LogLines(int first, int count) const;
    // Lines the display has taken from the run log: those below this index.
    int LogCount() const { return worker_->logCount(); }

    // A line of the front end's own in the run log, while no job runs; the display shows it
    // at the next Display.
    void AddLine(std::string_view line);

    const Queue& pending() const { return *pending_; }
    const std::string& RememberedFile() const { return rememberedFile_; }
    int ShownLines() const { return shownLines_; }

  private:
    Console(ConsoleView& view, Tucom* port, std::unique_ptr<Tucom> ownPort);
    void StartFile(const std::string& fileName);
    void StartCommand(const std::string& line);
    void AppendOwnLine(std::string_view line);  // our own run-log line, shown at once
    void DropPending();
    // Display's half for the live list: the next speed, or the end.
    void PollScan();
    void StartScanAt(int speed);
    // Counts the job last started as failed or not, once, as soon as it has ended, and
    // tells the view (after the lines it has not yet shown).  Runs wherever the console
    // meets an ended job: before the next job starts or its failure text is cleared, and
    // where Display takes the end.
    void CountEndedJob();
    // The worker's running counters (seconds left 0): the run's totals, and a job's figures
    // as the difference between its end and its start.
    RunTotals WorkerCounts() const;
    // The settings handed to the worker before a job starts.
    void ApplyJobSettings();
    // A job has ended (or an entry was rejected): counted, recorded, told to the view.
    void EndJob(const JobEnd& end);
    // An event of the run's record: kept, and handed to onRecordEvent.
    void Record(std::string event);
    RecordUnit Unit() const;
    // Hands the run-log lines below the worker's logCount that the view has not yet had.
    void ShowNewLines();

    ConsoleView& view_;
    std::unique_ptr<Tucom> ownPort_;  // the port when the console owns it: freed last
    Tucom& port_;
    std::unique_ptr<TelegramTrace> trace_;  // the port's trace, or none
    // Declared in the reverse of the order the destructor frees them.
    std::unique_ptr<RunLog> protokol_;
    std::unique_ptr<Queue> pending_;
    std::unique_ptr<ThDo> worker_;
    int shownLines_ = 0;
    int failures_ = 0;
    bool jobToCount_ = false;  // a job was started and has not been counted yet
    std::string rememberedFile_;
    std::string portFailure_;
    std::string adapterWarned_;    // the last AdapterWarning given
    bool startUpOver_ = false;     // StartUp has run (whether or not it opened the port)
    std::string loggedPort_;       // the port the run log last named
    std::string loggedAddresses_;  // the addresses line the run log last had
    std::shared_ptr<const minisign::SecretKey> signingKey_;
    std::string signKeyFile_;
    std::string operatorShown_;  // as the header named the operator
    // The progress display: the worker's counters when the last file job started.
    bool fileJob_ = false;
    ProgressCounters jobStart_;
    ProgressClock::time_point jobStartTime_{};
    // Any job: the worker's counters when it started, for its end's figures; its entry and
    // when it started.
    RunTotals jobCountsAtStart_;
    std::string jobEntry_;
    std::chrono::steady_clock::time_point jobStartedAt_{};
    JobSettings lastJobSettings_;
    // The run's record and summary.
    std::vector<std::string> events_;
    ProgressPace progressPace_;
    bool recordBesideLog_ = false;
    std::chrono::steady_clock::time_point startedAt_{};
    int jobs_ = 0;
    JobResult lastFailure_ = JobResult::Done;
    std::string lastFailureText_;
    // The live list: the running speed's scan, the speeds still to scan, the reports so
    // far, and the speed setting to restore.
    std::unique_ptr<LiveList> scan_;
    std::vector<int> scanSpeeds_;
    std::vector<ScanReport> scanReports_;
    std::int32_t scanRestoreSpeed_ = 0;
    bool scanUntilFound_ = false;
    int scanSpeed_ = 0;                // the speed the running scan probes at
    std::vector<ScanFind> scanFinds_;  // taken from a finished scan, not yet handed out
};

}  // namespace kovrin
