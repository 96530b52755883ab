#include "console/console.h"

#include "console/cmdline.h"
#include "console/messages.h"
#include "console/signature.h"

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

}  // namespace

Console::Console(ConsoleView& view, Tucom& port)
    : view_(view),
      port_(port),
      protokol_(std::make_unique<RunLog>()),
      pending_(std::make_unique<std::vector<std::string>>()),
      worker_(std::make_unique<ThDo>(*protokol_, port)) {}

Console::~Console() {
    worker_->Shutdown();
    worker_.reset();
    pending_.reset();
    protokol_.reset();
}

void Console::FormCreate(const std::vector<std::string>& args) {
    settings.port = std::string(kPortItems[0]);
    settings.speedItem = kDefaultSpeedItem;
    settings.parityItem = 0;
    for (const std::string& arg : args)
        ApplyArgument(arg, settings, *pending_, [this] { COMportChange(); });
    COMportChange();

    // The worker is suspended: it cannot append between these lines and logCount.
    protokol_->Add(StartedLine(Now()));
    SystemLine system = FormatSystemLine(systemInfo());
    protokol_->Add(system.text);
    protokol_->Add(ComLine(port_));
    if (system.warning) worker_->SetWarning(true);
    worker_->SetLogCount(protokol_->Count());
}

void Console::COMportChange() {
    ApplySettings(port_, settings);
}

void Console::Timer2Timer() {
    Dispatch();
    Display();
}

void Console::Dispatch() {
    if (!worker_->Suspended() || pending_->empty()) return;
    if (!worker_->failure().empty()) {
        // The job that just ended failed: the rest of its queue goes; the display half sees
        // that job's end and returns the controls to idle.
        DropPending();
        worker_->ClearFailure();
        return;
    }
    view_.ApplyBusy(false);
    std::string entry = pending_->front();
    if (!entry.empty() && entry[0] == '@') {
        AppendOwnLine(std::string(msg::kUnknownCommand) + entry);
        DropPending();
        view_.ApplyIdleAfterRejected();
        return;
    }
    if (IsFileEntry(entry))
        worker_->StartFile(entry);
    else
        worker_->StartCommand(entry);
    pending_->erase(pending_->begin());
}

void Console::Display() {
    if (port_.errColour() != kGrey) view_.ShowLineErrorMark();
    view_.SetTxdVisible(!worker_->Suspended());
    while (shownLines_ < worker_->logCount()) {
        view_.AppendLogLine(protokol_->Line(shownLines_));
        ++shownLines_;
    }
    view_.SetWarningVisible(worker_->warning());
    view_.SetProgress(worker_->totalLines(), worker_->doneLines());
    // finished alone is not enough: the worker may have set it and not yet gone idle.
    // While entries wait, the end is left for later: the next dispatch starts the next
    // entry (its end is taken after the last one) or drops the queue after a failure (and
    // this half then takes the end in that same tick).  A job that ends within the tick
    // that started it (a "~" request) must not return the controls to idle in between.
    if (worker_->Suspended() && worker_->finished() && pending_->empty()) {
        worker_->ClearFinished();
        view_.ApplyIdleAfterJob(!rememberedFile_.empty());
    }
}

void Console::StartJob(const std::string& fileName) {
    view_.ApplyBusy(true);
    rememberedFile_ = fileName;
    worker_->StartFile(fileName);
}

void Console::SouborClick() {
    rememberedFile_.clear();
}

void Console::OpakovatClick() {
    if (rememberedFile_.empty())
        view_.HideOpakovat();
    else
        StartJob(rememberedFile_);
}

bool Console::HlaseniKeyPress(int key, std::string_view caretLine) {
    if (!worker_->Suspended()) {
        if (key == kEsc) worker_->RequestStop();
        return true;
    }
    if (key != kEnter && key != kLineFeed) return false;
    if (caretLine.empty()) return false;  // the pane just breaks the line

    view_.ApplyBusy(true);
    if (caretLine[0] == '#') {
        StartJob(std::string(caretLine.substr(1, kMaxTypedFileName)));
        return true;
    }
    for (const Macro& macro : Macros()) {
        if (caretLine != macro.line) continue;
        // A failure left by an earlier job belongs to a queue that is already gone (the
        // queue is empty whenever the pane takes a line): it must not drop the macro,
        // which would then start nothing and leave the controls busy with no job end to
        // come.  A failure inside the macro's own entries still drops the rest.
        if (pending_->empty()) worker_->ClearFailure();
        for (std::string_view entry : macro.entries) pending_->emplace_back(entry);
        return true;
    }
    worker_->StartCommand(std::string(caretLine));
    return true;
}

void Console::StopClick() {
    worker_->RequestStop();
}

void Console::VarovaniClick() {
    worker_->SetWarning(false);
}

void Console::COMRxEClick() {
    port_.ResetErrColour();
}

Console::SaveCheck Console::ProtokolCheck() const {
    if (!worker_->Suspended()) return SaveCheck::Busy;
    if (protokol_->Count() == 0) return SaveCheck::Empty;
    return SaveCheck::Ready;
}

void Console::SaveLog(const std::string& fileName) {
    SaveSigned(*protokol_, fileName);
}

void Console::AppendOwnLine(std::string_view line) {
    protokol_->Add(line);
    worker_->SetLogCount(protokol_->Count());
}

void Console::DropPending() {
    pending_->clear();
}

}  // namespace kovrin
