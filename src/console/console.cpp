#include "console/console.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "console/cmdline.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/minisign.h"
#include "console/porttable.h"
#include "console/signature.h"
#include "engine/messages.h"
#include "link/messages.h"
#include "platform/exception.h"
#include "platform/filename.h"
#include "platform/messages.h"
#include "platform/outputfile.h"
#include "platform/ports.h"

namespace kovrin {

namespace {

constexpr int kEsc = 27;
constexpr int kEnter = 13;
constexpr int kLineFeed = 10;
constexpr std::size_t kMaxTypedFileName = 200;

// The first `characters` characters of a UTF-8 text (a continuation byte never starts one).
std::string Utf8Prefix(std::string_view utf8, std::size_t characters) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < utf8.size(); ++end) {
        const bool starts = (static_cast<unsigned char>(utf8[end]) & 0xC0) != 0x80;
        if (starts && seen++ == characters) break;
    }
    return std::string(utf8.substr(0, end));
}

// A USB adapter holds received bytes up to its latency timer: the one its driver reports,
// or 16 ms (the makers' default) where it tells none; a port on the board, a
// pseudo-terminal or the in-memory line hands them on at once.
std::chrono::microseconds AdapterAllowance(const Tucom& port, const std::string& portName) {
    if (const std::optional<int> timer = port.adapterLatency())
        return std::chrono::milliseconds(std::max(*timer, 1));
    for (const PortInfo& p : ListPorts())
        if ((p.device == portName || p.byId == portName) && !p.vendorProduct.empty())
            return std::chrono::milliseconds(16);
    return std::chrono::milliseconds(1);
}

}  // namespace

Console::Console(ConsoleView& view) : Console(view, nullptr, std::make_unique<Tucom>()) {}

Console::Console(ConsoleView& view, Tucom& port) : Console(view, &port, nullptr) {}

Console::Console(ConsoleView& view, Tucom* port, std::unique_ptr<Tucom> ownPort)
    : view_(view),
      ownPort_(std::move(ownPort)),
      port_(port ? *port : *ownPort_),
      protokol_(std::make_unique<RunLog>()),
      pending_(std::make_unique<Queue>()),
      worker_(std::make_unique<ThDo>(*protokol_, port_, [this] { return clock(); })) {}

Console::~Console() {
    scan_.reset();  // stops the live list and waits for its thread
    worker_->Shutdown();
    worker_.reset();
    pending_.reset();
    protokol_.reset();
    if (trace_) {
        port_.zavri();
        port_.SetTrace(nullptr);
    }
}

void Console::StartUp(const std::vector<std::string>& args, const std::vector<bool>& asRequest) {
    const std::string portOverride = settings.portOverride;
    if (startSettings) {
        settings = *startSettings;
    } else {
        settings.port = std::string(kPortItems[0]);
        settings.speedItem = kDefaultSpeedItem;
        settings.parityItem = 0;
    }
    // startPort is what every reopen of the start-up opens (a D or S argument's too), and
    // the port box's value once the arguments are in.
    settings.portOverride = startPort.empty() ? portOverride : startPort;
    const auto selectStartPort = [&] {
        if (startPort.empty()) return;
        settings.port = startPort;
        settings.portOverride = portOverride;
    };
    const auto recordStart = [&] {
        selectStartPort();
        startedAt_ = std::chrono::steady_clock::now();
        // The run's own record only: a program's record has one run-start for all its ports.
        events_.push_back(RunStartEvent(settings, {{Unit().port, startPort}}, {}, *pending_));
    };
    try {
        ApplyArguments(args, asRequest, settings, *pending_, [this] { ReopenPort(); });
        ReopenPort();
    } catch (...) {
        recordStart();
        startUpOver_ = true;
        throw;
    }
    recordStart();

    // The worker is suspended: it cannot append between these lines and logCount.
    protokol_->Add(StartedLine(clock()));
    SystemLine system = FormatSystemLine(systemInfo());
    protokol_->Add(system.text);
    protokol_->Add(ComLine(port_));
    const PortParams params = ReadSettings(settings);
    loggedPort_ = params.name;
    protokol_->Add(PortLine(loggedPort_));
    const HostFacts host = hostFacts();
    operatorShown_ = operatorName.empty() ? host.login : operatorName;
    protokol_->Add(VersionLine());
    loggedAddresses_ = AddressesLine(params.station, params.source);
    protokol_->Add(loggedAddresses_);
    protokol_->Add(OperatorLine(operatorShown_));
    protokol_->Add(HostLine(host.host));
    protokol_->Add(UtcOffsetLine(host.utcOffsetMinutes));
    if (!unitPort.empty()) {
        protokol_->Add(std::string(msg::kUnitPort) + unitPort + std::string(msg::kUnitStation) +
                       std::to_string(params.station) + std::string(msg::kUnitSource) +
                       std::to_string(params.source));
    }
    if (system.warning) worker_->SetWarning(true);
    worker_->SetLogCount(protokol_->Count());
    startUpOver_ = true;
}

void Console::ReopenPort() {
    try {
        ApplySettings(port_, settings);
    } catch (const Exception& e) {
        portFailure_ = e.FullText();
        throw;
    }
    portFailure_.clear();
    const std::string warning = port_.SlowAdapterWarning();
    if (!warning.empty() && warning != adapterWarned_) view_.AdapterWarning(warning);
    adapterWarned_ = warning;
    const PortParams params = ReadSettings(settings);
    if (startUpOver_ && params.name != loggedPort_ && worker_->Suspended()) {
        loggedPort_ = params.name;
        AppendOwnLine(PortLine(params.name));
    }
    const std::string addresses = AddressesLine(params.station, params.source);
    if (startUpOver_ && addresses != loggedAddresses_ && worker_->Suspended()) {
        loggedAddresses_ = addresses;
        AppendOwnLine(addresses);
    }
}

std::optional<int> Console::SlowAdapterMs() const {
    const std::optional<int> timer = port_.adapterLatency();
    if (!port_.IsOpen() || !timer || *timer <= kSlowAdapterMs) return std::nullopt;
    return timer;
}

std::vector<std::string> Console::LogLines(int first, int count) const {
    return protokol_->Lines(std::max(first, 0), count);
}

void Console::SetTrace(const std::string& fileName, bool append) {
    if (JobRunning()) throw Exception(std::string(msg::kNotSuspended));
    std::unique_ptr<TelegramTrace> next;
    if (!fileName.empty()) next = std::make_unique<TelegramTrace>(fileName, append);
    const bool wasOpen = port_.IsOpen();
    port_.zavrikanal(1);
    port_.zavri();
    port_.SetTrace(next.get());
    trace_ = std::move(next);  // the old trace, if any, writes its rest and closes
    if (wasOpen) ReopenPort();
}

std::string Console::FinishTrace() {
    if (!trace_) return {};
    port_.zavrikanal(1);
    port_.zavri();
    trace_->Finish();
    return trace_->WriteFailure();
}

void Console::Tick() {
    Dispatch();
    Display();
}

void Console::Dispatch() {
    if (scan_ || !worker_->Suspended() || pending_->empty()) return;
    CountEndedJob();
    if (!worker_->failure().empty()) {
        // The job that just ended failed: the rest of its queue goes; the display half sees
        // that job's end and returns the controls to idle.
        DropPending();
        worker_->ClearFailure();
        return;
    }
    view_.ApplyBusy(false);
    const QueueEntry entry = pending_->front();
    if (entry.kind == QueueEntry::Kind::Rejected) {
        JobEnd end;
        end.result = JobResult::Rejected;
        end.failed = true;  // a rejected entry counts as a failed job
        end.entry = end.failure = std::string(msg::kUnknownCommand) + entry.text;
        AppendOwnLine(end.failure);
        DropPending();
        EndJob(end);
        view_.ApplyIdleAfterRejected();
        return;
    }
    if (entry.IsFile()) {
        // A file from the command line can be repeated like one chosen in the window.
        rememberedFile_ = entry.text;
        StartFile(entry.text);
    } else {
        StartCommand(entry.text);
    }
    pending_->erase(pending_->begin());
}

void Console::Display() {
    PollScan();
    // One look at the worker for the whole display: when it was idle here, every line and
    // counter read below is its last, and only then is its end taken; a job that ends
    // while this display runs is taken at the next, which shows its final figures.
    const bool idle = worker_->Suspended();
    if (port_.errColour() != kGrey) view_.ShowLineErrorMark();
    view_.SetTxdVisible(!idle);
    ShowNewLines();
    view_.SetWarningVisible(worker_->warning());
    view_.SetProgress(worker_->totalLines(), worker_->doneLines());
    if (fileJob_) {
        const ProgressCounters now{worker_->totalLines(), worker_->doneLines(),
                                   worker_->dataBytes(), worker_->blocksSent()};
        const JobProgress progress =
            MeasureProgress(jobStart_, jobStartTime_, now, ProgressClock::now(), !idle);
        view_.SetJobProgress(progress);
        if (jobToCount_ && progressPace_.Due(progress))
            Record(ProgressEvent(Unit(), jobEntry_, progress));
    } else {
        view_.SetJobProgress(JobProgress{});
    }
    // finished alone is not enough: the worker may have set it and not yet gone idle.
    // While entries wait, the end is left for later: the next dispatch starts the next
    // entry (its end is taken after the last one) or drops the queue after a failure (and
    // this half then takes the end in that same tick).  A job that ends within the tick
    // that started it (a "~" request) must not return the controls to idle in between.
    if (idle && worker_->finished() && pending_->empty()) {
        worker_->ClearFinished();
        CountEndedJob();
        view_.ApplyIdleAfterJob(!rememberedFile_.empty());
    }
}

void Console::LoadFile(const std::string& fileName) {
    view_.ApplyBusy(true);
    rememberedFile_ = fileName;
    StartFile(fileName);
}

void Console::ForgetFile() {
    rememberedFile_.clear();
}

void Console::Repeat() {
    if (rememberedFile_.empty())
        view_.HideOpakovat();
    else
        LoadFile(rememberedFile_);
}

bool Console::KeyInPane(int key, std::string_view caretLine, std::string_view systemLine) {
    if (!worker_->Suspended() || scan_) {
        if (key == kEsc) Stop();
        return true;
    }
    if (key != kEnter && key != kLineFeed) return false;
    return TypeLine(caretLine, systemLine);
}

bool Console::TypeLine(std::string_view line, std::string_view systemLine) {
    if (line.empty()) return false;  // the pane just breaks the line

    view_.ApplyBusy(true);
    if (line[0] == '#') {
        LoadFile(systemLine.starts_with('#') ? Utf8Prefix(systemLine.substr(1), kMaxTypedFileName)
                                             : FileNameFromText(line.substr(1, kMaxTypedFileName)));
        return true;
    }
    if (const std::vector<QueueEntry>* macro = MacroEntries(line)) {
        // A failure left by an earlier job belongs to a queue that is already gone (the
        // queue is empty whenever the pane takes a line): it must not drop the macro,
        // which would then start nothing and leave the controls busy with no job end to
        // come.  A failure inside the macro's own entries still drops the rest.
        if (pending_->empty() && !worker_->failure().empty()) {
            CountEndedJob();
            worker_->ClearFailure();
        }
        pending_->insert(pending_->end(), macro->begin(), macro->end());
        return true;
    }
    StartCommand(std::string(line));
    return true;
}

void Console::Stop() {
    worker_->RequestStop();
    if (scan_) scan_->Stop();
}

void Console::StartScan(std::vector<int> speeds, bool untilFound) {
    if (scan_ || !worker_->Suspended()) throw Exception(std::string(msg::kNotSuspended));
    if (!port_.IsOpen() || !port_.channel(1).IsOpen())
        throw Exception(std::string(msg::kChannelNotOpen));
    std::ranges::sort(speeds, std::greater<>());
    speeds.erase(std::unique(speeds.begin(), speeds.end()), speeds.end());
    scanSpeeds_ = std::move(speeds);
    scanReports_.clear();
    scanFinds_.clear();
    scanUntilFound_ = untilFound;
    scanRestoreSpeed_ = settings.speedOverride;
    view_.ApplyBusy(true);
    if (scanSpeeds_.empty()) {
        StartScanAt(0);
        return;
    }
    const int first = scanSpeeds_.front();
    scanSpeeds_.erase(scanSpeeds_.begin());
    StartScanAt(first);
}

void Console::StartScanAt(int speed) {
    if (speed > 0) {
        settings.speedOverride = speed;
        ReopenPort();
    }
    ScanSettings scan;
    scan.source = ReadSettings(settings).source;
    scan.adapterAllowance = AdapterAllowance(port_, ReadSettings(settings).name);
    scanSpeed_ = static_cast<int>(port_.lineSettings().BaudRate);
    scan_ = std::make_unique<LiveList>(port_, scan);
}

std::vector<Console::ScanFind> Console::TakeScanFinds() {
    if (scan_)
        for (ScanAnswer& answer : scan_->TakeFound())
            scanFinds_.push_back({scanSpeed_, std::move(answer)});
    return std::exchange(scanFinds_, {});
}

void Console::PollScan() {
    if (!scan_ || !scan_->Done()) return;
    for (ScanAnswer& answer : scan_->TakeFound())
        scanFinds_.push_back({scanSpeed_, std::move(answer)});
    scanReports_.push_back(scan_->Take());
    scan_.reset();
    const ScanReport& report = scanReports_.back();
    for (const ScanAnswer& answer : report.answers) AppendOwnLine(ScanLine(answer));
    AppendOwnLine(ScanSummary(report));
    bool more =
        !scanSpeeds_.empty() && !report.stopped && !(scanUntilFound_ && !report.answers.empty());
    try {
        if (more) {
            const int next = scanSpeeds_.front();
            scanSpeeds_.erase(scanSpeeds_.begin());
            StartScanAt(next);
            return;
        }
        if (settings.speedOverride != scanRestoreSpeed_) {
            settings.speedOverride = scanRestoreSpeed_;
            ReopenPort();
        }
    } catch (const Exception& e) {
        scan_.reset();
        AppendOwnLine(e.FullText());
    }
    scanSpeeds_.clear();
    view_.ApplyIdleAfterJob(!rememberedFile_.empty());
    view_.ScanFinished(scanReports_);
}

void Console::ClearWarning() {
    worker_->SetWarning(false);
}

void Console::ClearLineError() {
    port_.ResetErrColour();
}

Console::SaveCheck Console::CheckSave() const {
    if (!worker_->Suspended()) return SaveCheck::Busy;
    if (protokol_->Count() == 0) return SaveCheck::Empty;
    return SaveCheck::Ready;
}

std::string Console::OperatorShown() const {
    if (!operatorShown_.empty() || startUpOver_) return operatorShown_;
    return operatorName.empty() ? hostFacts().login : operatorName;
}

void Console::SetSignKeyFile(const std::string& fileName) {
    signKeyFile_ = fileName;
    signingKey_.reset();
}

void Console::SetOperator(const std::string& name) {
    operatorName = name;
    if (!startUpOver_) return;
    const std::string shown = name.empty() ? hostFacts().login : name;
    if (shown == operatorShown_ || !worker_->Suspended()) return;
    operatorShown_ = shown;
    AppendOwnLine(OperatorLine(shown));
}

void Console::SaveLog(const std::string& fileName) {
    if (!signingKey_ && !signKeyFile_.empty())
        signingKey_ = std::make_shared<const minisign::SecretKey>(
            LoadSecretKey(signKeyFile_, [this] { return view_.AskPassword(signKeyFile_); }));
    if (!signingKey_) {
        SaveSigned(*protokol_, fileName);
    } else {
        const DetachedSigner signer{*signingKey_, OperatorShown()};
        SaveSigned(*protokol_, fileName, &signer);
    }
    if (!recordBesideLog_) return;
    std::string text;
    for (const std::string& event : RunRecord()) text += event + "\n";
    const std::unique_ptr<ReplacementFile> file = ReplacementFile::Create(fileName + ".jsonl");
    file->Write(text);
    file->Commit();
}

std::vector<std::string> Console::RunRecord() const {
    std::vector<std::string> record = events_;
    const RunSummary summary = Summary();
    const JobResult outcome = summary.failures == 0                       ? JobResult::Done
                              : summary.lastFailure == JobResult::Stopped ? JobResult::Stopped
                                                                          : JobResult::Failed;
    const RunTotals& t = summary.totals;
    const RecordUnit unit = Unit();
    const UnitRow row{unit.port,     unit.station, outcome,   ResultText(summary, outcome),
                      t.dataBytes,   t.blocks,     t.seconds, t.repeats,
                      t.lateDropped, t.lineErrors};
    record.push_back(RunEndEvent({row}, t.seconds, summary.failures == 0 ? 0 : 1));
    return record;
}

std::optional<JobDiagnosis> Console::LastDiagnosis() const {
    if (!worker_->Suspended() || !worker_->failedWait()) return std::nullopt;
    const FailedWait& wait = *worker_->failedWait();
    JobDiagnosis d;
    d.port = ReadSettings(settings).name;
    d.speed = static_cast<int>(port_.lineSettings().BaudRate);
    d.parity = port_.lineSettings().Parity;
    d.station = wait.station;
    d.source = wait.source;
    d.census = wait.census;
    d.deviceFailure = wait.deviceFailure;
    return d;
}

ConsoleStatus Console::Status() const {
    ConsoleStatus s;
    s.failures = failures_;
    s.txColour = port_.txColour();
    s.rxColour = port_.rxColour();
    s.readTimeoutMs = static_cast<int>(
        std::min<std::uint64_t>(port_.timeouts().ReadTotalTimeoutConstant, INT_MAX));
    s.telegramsWritten = port_.TelegramsWritten();
    s.failureHeld = worker_->Suspended() && !worker_->failure().empty();
    s.warning = worker_->warning();
    return s;
}

RunSummary Console::Summary() const {
    RunSummary s;
    s.totals = WorkerCounts();
    if (startUpOver_)
        s.totals.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count();
    s.jobs = jobs_;
    s.failures = failures_;
    s.lastFailure = lastFailure_;
    s.lastFailureText = lastFailureText_;
    return s;
}

bool Console::RunOver() const {
    // Idle alone is not enough: a job whose end Display has not yet taken still counts.
    return worker_->Suspended() && pending_->empty() && !worker_->finished() && !scan_;
}

void Console::StartFile(const std::string& fileName) {
    CountEndedJob();
    // Taken while the worker sleeps: none of the job's lines are counted yet.
    const ProgressCounters start{worker_->totalLines(), worker_->doneLines(), worker_->dataBytes(),
                                 worker_->blocksSent()};
    ApplyJobSettings();
    jobCountsAtStart_ = WorkerCounts();
    worker_->StartFile(fileName);
    jobToCount_ = true;
    fileJob_ = true;
    jobEntry_ = fileName;
    jobStartedAt_ = std::chrono::steady_clock::now();
    jobStart_ = start;
    jobStartTime_ = ProgressClock::now();
    progressPace_.Restart();
    Record(JobStartEvent(Unit(), fileName, true));
    view_.JobStarted(fileName);
}

void Console::StartCommand(const std::string& line) {
    CountEndedJob();
    ApplyJobSettings();
    jobCountsAtStart_ = WorkerCounts();
    worker_->StartCommand(line);
    jobToCount_ = true;
    fileJob_ = false;
    jobEntry_ = line;
    jobStartedAt_ = std::chrono::steady_clock::now();
    Record(JobStartEvent(Unit(), line, false));
    view_.CommandStarted(line);
    view_.JobStarted({});
}

void Console::ApplyJobSettings() {
    if (!worker_->Suspended()) return;
    lastJobSettings_ = {ReadBackSetting(settings), PortWait(settings)};
    worker_->SetReadBack(lastJobSettings_.readBack);
    worker_->SetPortWait(lastJobSettings_.portWait);
}

RunTotals Console::WorkerCounts() const {
    RunTotals t;
    t.dataBytes = worker_->dataBytes();
    t.blocks = worker_->blocksSent();
    t.repeats = worker_->repeats();
    t.lateDropped = worker_->lateDropped();
    t.lineErrors = worker_->lineErrors();
    t.unsureJobs = worker_->unsureJobs();
    t.noiseReports = worker_->noiseReports();
    t.unrecognised = worker_->unrecognised();
    return t;
}

void Console::CountEndedJob() {
    if (!jobToCount_ || !worker_->Suspended()) return;
    jobToCount_ = false;
    const RunTotals now = WorkerCounts();
    const RunTotals& at = jobCountsAtStart_;
    JobEnd end;
    end.dataBytes = now.dataBytes - at.dataBytes;
    end.blocks = now.blocks - at.blocks;
    end.repeats = now.repeats - at.repeats;
    end.lateDropped = now.lateDropped - at.lateDropped;
    end.lineErrors = now.lineErrors - at.lineErrors;
    end.noiseReports = now.noiseReports - at.noiseReports;
    end.unrecognised = now.unrecognised - at.unrecognised;
    end.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - jobStartedAt_).count();
    end.entry = jobEntry_;
    end.fileJob = fileJob_;
    end.failure = worker_->failure();
    end.failed = !end.failure.empty();
    end.failureFile = worker_->failureFile();
    if (end.failed) {
        end.result = std::string_view(end.failure).starts_with(msg::kStopped) ? JobResult::Stopped
                                                                              : JobResult::Failed;
        end.diagnosis = LastDiagnosis();
    }
    if (fileJob_)
        end.progress =
            MeasureProgress(jobStart_, jobStartTime_,
                            ProgressCounters{worker_->totalLines(), worker_->doneLines(),
                                             worker_->dataBytes(), worker_->blocksSent()},
                            ProgressClock::now(), false);
    EndJob(end);
}

void Console::EndJob(const JobEnd& end) {
    ++jobs_;
    if (end.failed) {
        ++failures_;
        lastFailure_ = end.result;
        lastFailureText_ = end.failure;
        while (lastFailureText_.ends_with(' ')) lastFailureText_.pop_back();
    }
    ShowNewLines();  // the job's own lines come first
    Record(JobEndEvent(Unit(), end));
    view_.JobEnded(end);
}

void Console::Record(std::string event) {
    if (onRecordEvent) onRecordEvent(event);
    events_.push_back(std::move(event));
}

RecordUnit Console::Unit() const {
    RecordUnit unit = recordUnit;
    if (unit.port.empty()) unit.port = PortShortName(ReadSettings(settings).name);
    return unit;
}

void Console::AddLine(std::string_view line) {
    if (JobRunning()) throw Exception(std::string(msg::kNotSuspended));
    AppendOwnLine(line);
}

void Console::ShowNewLines() {
    const int logCount = worker_->logCount();
    if (shownLines_ >= logCount) return;
    for (const std::string& line : LogLines(shownLines_, logCount - shownLines_)) {
        view_.AppendLogLine(line);
        ++shownLines_;
    }
}

void Console::AppendOwnLine(std::string_view line) {
    protokol_->Add(line);
    worker_->SetLogCount(protokol_->Count());
}

void Console::DropPending() {
    pending_->clear();
}

}  // namespace kovrin
