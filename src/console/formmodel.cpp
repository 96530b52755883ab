#include "console/formmodel.h"

#include <algorithm>
#include <exception>

#include "console/argcheck.h"
#include "console/diagnosis.h"
#include "console/formtexts.h"
#include "console/logfold.h"
#include "console/logview.h"
#include "console/messages.h"
#include "console/remembered.h"
#include "console/status.h"
#include "platform/cp1250.h"
#include "platform/exception.h"

namespace kovrin {

namespace {

// The bar's fill counts in thousandths of the job's lines.
constexpr int kBarFill = 1000;

// A name's folder (without the last separator), or empty for a bare name.
std::string FolderOf(const std::string& name) {
    const auto slash = name.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

}  // namespace

FormModel::FormModel(FormView& view, RememberedStore* store) : FormModel(view, store, nullptr) {}

FormModel::FormModel(FormView& view, RememberedStore* store, Tucom& port)
    : FormModel(view, store, &port) {}

FormModel::FormModel(FormView& view, RememberedStore* store, Tucom* port)
    : view_(view), store_(store), saveName_(txt::kSaveName) {
    core_ = port ? std::make_unique<Console>(*this, *port) : std::make_unique<Console>(*this);
    // Telegrams a port object wrote before this form are no activity of its.
    telegramsWritten_ = core_->Status().telegramsWritten;
}

FormModel::~FormModel() {
    core_.reset();
}

template <typename F>
void FormModel::Guard(F&& handler) {
    if (!core_) return;
    try {
        handler();
    } catch (const Exception& e) {
        Flush();  // the controls show the failure's state before its box comes up
        view_.ShowMessage(e.FullText(), true);
    } catch (const std::exception& e) {
        Flush();
        view_.ShowMessage(Utf8ToCp1250(e.what()), true);
    }
}

void FormModel::Flush() {
    if (core_) {
        state_.portFailure = core_->PortFailure();
        const bool traceOn = core_->trace() != nullptr;
        if (traceOn != state_.traceOn || traceHintStale_) {
            state_.traceOn = traceOn;
            traceHintStale_ = false;
            state_.traceHint =
                std::string(txt::kZaznamHint) +
                view_.AbsoluteName(traceOn ? core_->trace()->fileName() : TraceFileName());
        }
    }
    if (rendered_ && *rendered_ == state_) return;
    rendered_ = state_;
    view_.Render(state_);
}

// --- Start-up and the remembered values -------------------------------------------------

void FormModel::FormCreate(const std::vector<std::string>& args, const std::string& port) {
    if (!core_) return;
    if (Store()) Restore();
    core_->startPort = port;
    Guard([&] {
        try {
            core_->StartUp(args);
        } catch (const Exception&) {
            view_.ShowSettings(core_->settings);
            throw;
        }
    });
    if (!core_) return;
    view_.ShowSettings(core_->settings);
    // The command line keeps its rules; what is surely a mistake in it is said in the pane.
    for (const std::string& finding : FindArgumentMistakes(args, Front::Window))
        view_.AppendPaneLine(finding, false);
    Flush();
}

void FormModel::Restore() {
    const auto lookup = [this](std::string_view key) { return store_->Read(key); };
    const LogSettings logSettings = RestoreLogSettings(lookup);
    core_->operatorName = logSettings.operatorName;
    core_->SetSignKeyFile(logSettings.signKeyFile);
    recordBesideLog_ = RestoreRecordBesideLog(lookup);
    core_->SetRecordBesideLog(recordBesideLog_);
    core_->startSettings = kovrin::RestoreSettings(lookup);
    // Kept on their own: they come back also when no port was ever opened.
    core_->settings.readBack = RestoreReadBack(lookup);
    core_->settings.portWait = RestorePortWait(lookup);
    if (!core_->startSettings) return;
    const std::optional<std::string> last = lookup(kKeyLastFile);
    if (last && !last->empty()) {
        core_->RememberFile(*last);
        keptFile_ = *last;
        openFolder_ = FolderOf(view_.AbsoluteName(*last));
        state_.opakovatVisible = true;
    }
}

void FormModel::KeepRememberedFile() {
    if (!Store() || !core_) return;
    const std::string& name = core_->RememberedFile();
    if (name.empty() || name == keptFile_) return;
    keptFile_ = name;
    store_->Write(kKeyLastFile, name);
}

void FormModel::KeepLogSettings() {
    if (!Store() || !core_) return;
    for (const auto& [key, value] :
         StoreLogSettings(LogSettings{core_->operatorName, core_->SignKeyFile()}))
        store_->Write(key, value);
}

// --- Settings -----------------------------------------------------------------------------

void FormModel::COMportChange() {
    Guard([this] {
        view_.ReadSettings(core_->settings);
        core_->ReopenPort();
        // Kept in memory only: FormDestroy writes them once.
        openedSettings_ = core_->settings;
    });
    Flush();
}

void FormModel::COMOveritClick(bool on) {
    if (!core_) return;
    core_->settings.readBack = on;
    if (openedSettings_) openedSettings_->readBack = on;
    if (!Store()) return;
    const auto [key, value] = StoreReadBack(on);
    store_->Write(key, value);
}

void FormModel::COMcekatChange(const std::string& seconds) {
    if (!core_) return;
    core_->settings.portWait = seconds;
    if (openedSettings_) openedSettings_->portWait = seconds;
    if (!Store() || !IsPortWait(seconds)) return;
    const auto [key, value] = StorePortWait(seconds);
    store_->Write(key, value);
}

void FormModel::COMZaznamClick(bool on, const std::string& fileName) {
    Guard([&] { core_->SetTrace(on ? fileName : std::string(), true); });
    traceHintStale_ = true;
    rendered_.reset();  // the switch turned itself: it is drawn again whether or not it took
    Flush();
}

std::string FormModel::TraceFileName() const {
    const std::string folder = FolderOf(saveName_);
    if (folder.empty()) return std::string(txt::kTraceName);
    const char separator = saveName_[folder.size()];
    return folder + separator + std::string(txt::kTraceName);
}

std::string FormModel::PortLine(std::string_view portText, std::string_view description) const {
    if (!core_) return std::string(portText);
    return PortLineText(portText, description, core_->PortFailure(), core_->SlowAdapterMs());
}

// --- Buttons, marks and keys ------------------------------------------------------------

void FormModel::COMhledatClick() {
    Guard([this] { core_->StartScan(); });
    Flush();
}

void FormModel::COMRxEClick() {
    if (!core_) return;
    core_->ClearLineError();
    state_.lineErrorVisible = false;
    Flush();
}

void FormModel::VarovaniClick() {
    if (!core_) return;
    core_->ClearWarning();
    state_.warningVisible = false;
    state_.warningTip.clear();
    Flush();
}

void FormModel::SouborClick() {
    Guard([this] {
        core_->ForgetFile();
        const std::optional<std::string> name = view_.ChooseFileToLoad(openFolder_);
        if (!name || !core_) return;
        openFolder_ = FolderOf(view_.AbsoluteName(*name));
        core_->LoadFile(*name);
        KeepRememberedFile();
    });
    Flush();
}

void FormModel::OpakovatClick() {
    Guard([this] { core_->Repeat(); });
    Flush();
}

void FormModel::StopClick() {
    if (core_) core_->Stop();
}

void FormModel::ProtokolClick() {
    Guard([this] {
        switch (core_->CheckSave()) {
            case Console::SaveCheck::Busy:
                return;
            case Console::SaveCheck::Empty:
                view_.ShowMessage(msg::kNothingToSave, false);
                return;
            case Console::SaveCheck::Ready:
                break;
        }
        const std::optional<std::string> name = view_.ChooseSaveName(saveName_);
        if (!name || !core_) return;
        saveName_ = *name;  // the next save's suggestion, and where a trace would go
        traceHintStale_ = true;
        core_->SaveLog(*name);
        std::string tip = view_.AbsoluteName(*name);
        if (!core_->SignKeyFile().empty()) tip += "\n" + tip + ".minisig";
        ShowStatus(SavedText(StatusFileName(*name)), tip, StatusKind::Done);
    });
    Flush();
}

bool FormModel::HlaseniKeyPress(int key, std::string_view caretLine) {
    if (!core_) return false;
    bool swallowed = true;
    try {
        const std::string before = core_->RememberedFile();
        swallowed = core_->KeyInPane(key, caretLine);
        // Kept only when the key loaded a file ("#name"), not for a file the queue remembered.
        if (core_->RememberedFile() != before) KeepRememberedFile();
    } catch (const Exception& e) {
        Flush();
        view_.ShowMessage(e.FullText(), true);
    } catch (const std::exception& e) {
        Flush();
        view_.ShowMessage(Utf8ToCp1250(e.what()), true);
    }
    // Esc types nothing; when the pane does not take it, it stops as the form's Esc does.
    if (key == 27 && !swallowed) {
        StopClick();
        swallowed = true;
    }
    Flush();
    return swallowed;
}

void FormModel::FormKeyPress(int key) {
    if (key == 27) StopClick();
}

// --- Timers -------------------------------------------------------------------------------

void FormModel::Timer1Timer(std::chrono::steady_clock::time_point now) {
    if (!core_) return;
    const ConsoleStatus status = core_->Status();
    const bool wrote = status.telegramsWritten != telegramsWritten_;
    telegramsWritten_ = status.telegramsWritten;
    // An indicator shows its colour word; an activity stays lit kIndicatorPersistence after
    // it was last seen, in the colour it was last seen in.
    const auto show = [now](Indicator& indicator, int colour, bool active) {
        if (colour != kGrey || active) {
            indicator.colour = colour != kGrey ? colour : kYellow;
            indicator.litUntil = now + kIndicatorPersistence;
            return indicator.colour;
        }
        return now < indicator.litUntil ? indicator.colour : kGrey;
    };
    state_.txdColour = show(txd_, status.txColour, wrote);
    state_.rxdColour = show(rxd_, status.rxColour, false);
    const bool active = busy_ || state_.txdColour != kGrey || state_.rxdColour != kGrey;
    state_.timer1Ms = pace_.Next(active, status.readTimeoutMs, now);
    Flush();
}

void FormModel::Timer2Timer() {
    Guard([this] { core_->Tick(); });
    Flush();
}

void FormModel::FormDestroy() {
    if (!core_) return;
    if (Store() && openedSettings_)
        for (const auto& [key, value] : StoreSettings(*openedSettings_)) store_->Write(key, value);
    openedSettings_.reset();
    core_.reset();
}

// --- The Protokol button's context menu -----------------------------------------------------

void FormModel::SetOperator(const std::string& name) {
    if (!core_) return;
    core_->SetOperator(name);
    KeepLogSettings();
}

void FormModel::SetSignKeyFile(const std::string& fileName) {
    if (!core_) return;
    core_->SetSignKeyFile(fileName);
    KeepLogSettings();
}

void FormModel::SetRecordBesideLog(bool on) {
    if (!core_) return;
    recordBesideLog_ = on;
    core_->SetRecordBesideLog(on);
    if (!Store()) return;
    const auto [key, value] = StoreRecordBesideLog(on);
    store_->Write(key, value);
}

// --- ConsoleView ----------------------------------------------------------------------------

void FormModel::ApplyBusy(bool readOnlyPane) {
    busy_ = true;
    // A job starts: the first telegram must already flash TxD.
    state_.timer1Ms = pace_.Next(true, 0, std::chrono::steady_clock::now());
    if (readOnlyPane) state_.paneReadOnly = true;
    state_.settingsEnabled = false;
    state_.souborVisible = false;
    state_.opakovatVisible = false;
    state_.protokolVisible = false;
    state_.stopVisible = true;
    Flush();
}

void FormModel::ApplyIdleAfterJob(bool fileRemembered) {
    busy_ = false;
    state_.settingsEnabled = true;
    state_.stopVisible = false;
    state_.souborVisible = true;
    state_.protokolVisible = true;
    if (fileRemembered) state_.opakovatVisible = true;
    state_.paneReadOnly = false;
    Flush();
    view_.PaneReady();
}

void FormModel::ApplyIdleAfterRejected() {
    busy_ = false;
    state_.settingsEnabled = true;
    state_.stopVisible = false;
    state_.souborVisible = true;
    state_.opakovatVisible = true;
    state_.protokolVisible = true;
}

void FormModel::HideOpakovat() {
    state_.opakovatVisible = false;
}

void FormModel::ShowStatus(std::string text, std::string tip, StatusKind kind) {
    state_.statusText = std::move(text);
    state_.statusTip = std::move(tip);
    state_.statusKind = kind;
}

void FormModel::JobStarted(std::string_view fileName) {
    jobFile_ = std::string(fileName);
    repeating_ = false;
    state_.barFailed = false;
    ShowStatus(StatusFileName(fileName), jobFile_, StatusKind::Plain);
}

// A failed job: the bar and the status line turn red, with the failure's first line, or
// for a station that did not answer, the diagnosis (the whole failure and the diagnosis in
// the tool tips of the line and of the warning mark).  A good one says so, with what the job
// itself moved.
void FormModel::JobEnded(const JobEnd& end) {
    repeating_ = false;
    if (end.progress.fileJob) ShowBar(end.progress);
    if (end.failed) {
        FailedStatus status = JobFailedStatus(end.failure, end.diagnosis);
        state_.barFailed = true;
        state_.warningTip = status.tip;
        ShowStatus(std::move(status.text), std::move(status.tip), StatusKind::Failed);
        return;
    }
    ShowStatus(JobDoneText(jobFile_, end), jobFile_, StatusKind::Done);
}

void FormModel::ShowLineErrorMark() {
    state_.lineErrorVisible = true;
}

void FormModel::SetTxdVisible(bool jobRunning) {
    state_.txdVisible = jobRunning;
}

void FormModel::AppendLogLine(std::string_view line) {
    repeating_ = RepeatingAfter(line, repeating_);
    view_.AppendPaneLine(line, true);
}

void FormModel::SetWarningVisible(bool warning) {
    state_.warningVisible = warning;
}

// The worker's totals since start-up: the bar shows the file job's own lines instead.
void FormModel::SetProgress(int maximum, int position) {
    static_cast<void>(maximum), static_cast<void>(position);
}

// The bar: the last file job's lines done, and its per cent while the job last run is a file
// job.
void FormModel::ShowBar(const JobProgress& progress) {
    if (progress.fileJob) fileProgress_ = progress;
    state_.barText = progress.fileJob ? ProgressBarText(progress) : std::string();
    state_.barMaximum = kBarFill;
    state_.barPosition =
        fileProgress_.jobLines > 0
            ? static_cast<int>(fileProgress_.doneLines * kBarFill / fileProgress_.jobLines)
            : 0;
}

// The bar, and on the status line the running file job's name, per cent, rate and time left.
void FormModel::SetJobProgress(const JobProgress& progress) {
    ShowBar(progress);
    if (progress.fileJob && progress.running)
        ShowStatus(JobStatusText(progress, jobFile_, repeating_), jobFile_, StatusKind::Plain);
}

void FormModel::ScanFinished(const std::vector<ScanReport>& reports) {
    std::vector<StationOffer> offers;
    for (const ScanReport& report : reports)
        for (const ScanAnswer& answer : report.answers)
            offers.push_back({answer.address, ScanLine(answer)});
    if (!offers.empty()) view_.OfferStations(offers);
}

std::optional<std::string> FormModel::AskPassword(std::string_view keyFile) {
    return view_.AskPassword(keyFile);
}

}  // namespace kovrin
