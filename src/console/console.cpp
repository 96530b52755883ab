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
#include "console/signature.h"
#include "link/messages.h"
#include "platform/exception.h"
#include "platform/messages.h"
#include "platform/ports.h"

namespace kovrin {

namespace {

constexpr int kEsc = 27;
constexpr int kEnter = 13;
constexpr int kLineFeed = 10;
constexpr std::size_t kMaxTypedFileName = 200;

// The reset macros: typed lines and the queue entries they stand for.
struct Macro {
    std::string_view line;
    std::vector<std::string_view> entries;
};
const std::vector<Macro>& Macros() {
    static const std::vector<Macro> macros = {
        {"reset", {"~G:FF0000", "I000000"}},
        {"reset wd", {"W7003FC<060705", "!*", "~G:7003FC", "I000000"}},
        {"reset pl2", {"rpl2", "!ok", "I000000"}},
    };
    return macros;
}

bool IsFileEntry(std::string_view entry) {
    return entry.find('.') != std::string_view::npos;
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
      pending_(std::make_unique<std::vector<std::string>>()),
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
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i < asRequest.size() && asRequest[i]) {
                requests_.resize(pending_->size(), false);
                pending_->push_back(args[i]);
                requests_.push_back(true);
                continue;
            }
            ApplyArgument(args[i], settings, *pending_, [this] { ReopenPort(); });
        }
        ReopenPort();
    } catch (...) {
        selectStartPort();
        startUpOver_ = true;
        throw;
    }
    selectStartPort();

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
    std::string entry = pending_->front();
    const bool request = !requests_.empty() && requests_.front();
    if (!requests_.empty()) requests_.erase(requests_.begin());
    if (request) {
        StartCommand(entry);
        pending_->erase(pending_->begin());
        return;
    }
    if (!entry.empty() && entry[0] == '@') {
        const std::string line = std::string(msg::kUnknownCommand) + entry;
        AppendOwnLine(line);
        ++failures_;  // a rejected entry counts as a failed job
        DropPending();
        ShowNewLines();
        view_.JobEnded(JobEnd{true, line, std::nullopt});
        view_.ApplyIdleAfterRejected();
        return;
    }
    if (IsFileEntry(entry)) {
        // A file from the command line can be repeated like one chosen in the window.
        rememberedFile_ = entry;
        StartFile(entry);
    } else
        StartCommand(entry);
    pending_->erase(pending_->begin());
}

void Console::Display() {
    PollScan();
    if (port_.errColour() != kGrey) view_.ShowLineErrorMark();
    view_.SetTxdVisible(!worker_->Suspended());
    ShowNewLines();
    view_.SetWarningVisible(worker_->warning());
    view_.SetProgress(worker_->totalLines(), worker_->doneLines());
    if (fileJob_) {
        const ProgressCounters now{worker_->totalLines(), worker_->doneLines(),
                                   worker_->dataBytes(), worker_->blocksSent()};
        view_.SetJobProgress(MeasureProgress(jobStart_, jobStartTime_, now, ProgressClock::now(),
                                             !worker_->Suspended()));
    } else {
        view_.SetJobProgress(JobProgress{});
    }
    // finished alone is not enough: the worker may have set it and not yet gone idle.
    // While entries wait, the end is left for later: the next dispatch starts the next
    // entry (its end is taken after the last one) or drops the queue after a failure (and
    // this half then takes the end in that same tick).  A job that ends within the tick
    // that started it (a "~" request) must not return the controls to idle in between.
    if (worker_->Suspended() && worker_->finished() && pending_->empty()) {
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

bool Console::KeyInPane(int key, std::string_view caretLine) {
    if (!worker_->Suspended() || scan_) {
        if (key == kEsc) Stop();
        return true;
    }
    if (key != kEnter && key != kLineFeed) return false;
    return TypeLine(caretLine);
}

bool Console::TypeLine(std::string_view line) {
    if (line.empty()) return false;  // the pane just breaks the line

    view_.ApplyBusy(true);
    if (line[0] == '#') {
        LoadFile(std::string(line.substr(1, kMaxTypedFileName)));
        return true;
    }
    for (const Macro& macro : Macros()) {
        if (line != macro.line) continue;
        // A failure left by an earlier job belongs to a queue that is already gone (the
        // queue is empty whenever the pane takes a line): it must not drop the macro,
        // which would then start nothing and leave the controls busy with no job end to
        // come.  A failure inside the macro's own entries still drops the rest.
        if (pending_->empty() && !worker_->failure().empty()) {
            CountEndedJob();
            worker_->ClearFailure();
        }
        for (std::string_view entry : macro.entries) pending_->emplace_back(entry);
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
        return;
    }
    const DetachedSigner signer{*signingKey_, OperatorShown()};
    SaveSigned(*protokol_, fileName, &signer);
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
    if (worker_->Suspended()) {
        worker_->SetReadBack(ReadBackSetting(settings));
        worker_->SetPortWait(PortWait(settings));
    }
    jobCountsAtStart_ = WorkerCounts();
    worker_->StartFile(fileName);
    jobToCount_ = true;
    fileJob_ = true;
    jobStart_ = start;
    jobStartTime_ = ProgressClock::now();
    view_.JobStarted(fileName);
}

void Console::StartCommand(const std::string& line) {
    CountEndedJob();
    if (worker_->Suspended()) {
        worker_->SetReadBack(ReadBackSetting(settings));
        worker_->SetPortWait(PortWait(settings));
    }
    jobCountsAtStart_ = WorkerCounts();
    worker_->StartCommand(line);
    jobToCount_ = true;
    fileJob_ = false;
    view_.CommandStarted(line);
    view_.JobStarted({});
}

JobEnd Console::WorkerCounts() const {
    JobEnd counts;
    counts.dataBytes = worker_->dataBytes();
    counts.noiseReports = worker_->noiseReports();
    counts.unrecognised = worker_->unrecognised();
    counts.lineErrors = worker_->lineErrors();
    return counts;
}

void Console::CountEndedJob() {
    if (!jobToCount_ || !worker_->Suspended()) return;
    jobToCount_ = false;
    JobEnd end;
    end.failed = !worker_->failure().empty();
    end.failure = worker_->failure();
    if (end.failed) end.diagnosis = LastDiagnosis();
    if (end.failed) ++failures_;
    const JobEnd now = WorkerCounts();
    end.dataBytes = now.dataBytes - jobCountsAtStart_.dataBytes;
    end.noiseReports = now.noiseReports - jobCountsAtStart_.noiseReports;
    end.unrecognised = now.unrecognised - jobCountsAtStart_.unrecognised;
    end.lineErrors = now.lineErrors - jobCountsAtStart_.lineErrors;
    if (fileJob_)
        end.progress =
            MeasureProgress(jobStart_, jobStartTime_,
                            ProgressCounters{worker_->totalLines(), worker_->doneLines(),
                                             worker_->dataBytes(), worker_->blocksSent()},
                            ProgressClock::now(), false);
    ShowNewLines();  // the job's own lines come first
    view_.JobEnded(end);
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
    requests_.clear();
}

}  // namespace kovrin
