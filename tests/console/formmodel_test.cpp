// The form model without a screen: the control states around a job, the status line and the
// bar, the indicators' persistence, and the remembered values, through a view that records
// what it is told and a store held in a map.  The core is real; where a job runs, it runs on
// the in-memory line against the simulated station.
#include "console/formmodel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/formtexts.h"
#include "console/messages.h"
#include "console/remembered.h"
#include "engine/messages.h"
#include "link/tucom_access.h"
#include "platform/cp1250.h"
#include "station/server.h"
#include "support/fresh_line.h"
#include "support/temp_dir.h"
#include "support/ticks.h"
#include "testing/loopend.h"
#include "testing/loopline.h"

namespace kovrin {
namespace {

using namespace std::chrono_literals;

class RecordingForm : public FormView {
  public:
    FormState drawn;
    int renders = 0;
    std::vector<std::string> pane;
    int paneReady = 0;
    std::vector<std::string> messages;
    std::optional<std::string> openAnswer;
    std::optional<std::string> saveAnswer;
    std::vector<std::string> openFolders;
    Settings controls;  // what the settings controls hold
    std::vector<StationOffer> offered;

    void Render(const FormState& state) override {
        drawn = state;
        ++renders;
    }
    void ShowSettings(const Settings& settings) override { controls = settings; }
    void ReadSettings(Settings& settings) override {
        settings.port = controls.port;
        settings.speedItem = controls.speedItem;
        settings.parityItem = controls.parityItem;
        settings.timeout = controls.timeout;
        settings.rtscts = controls.rtscts;
        settings.station = controls.station;
        settings.source = controls.source;
    }
    void AppendPaneLine(std::string_view line, bool) override { pane.emplace_back(line); }
    void PaneReady() override { ++paneReady; }
    void ShowMessage(std::string_view text, bool) override { messages.emplace_back(text); }
    std::optional<std::string> ChooseFileToLoad(const std::string& folder) override {
        openFolders.push_back(folder);
        return openAnswer;
    }
    std::optional<std::string> ChooseSaveName(const std::string&) override { return saveAnswer; }
    std::optional<std::string> AskPassword(std::string_view) override { return std::nullopt; }
    void OfferStations(const std::vector<StationOffer>& stations) override { offered = stations; }
};

class MapStore : public RememberedStore {
  public:
    std::map<std::string, std::string, std::less<>> values;
    std::vector<std::string> writes;  // keys, in the order written
    std::optional<std::string> Read(std::string_view key) override {
        const auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void Write(std::string_view key, const std::string& value) override {
        values[std::string(key)] = value;
        writes.emplace_back(key);
    }
};

std::string U(std::string_view utf8) {
    return Utf8ToCp1250(utf8);
}

class FormModelTest : public testing::Test {
  protected:
    void TearDown() override {
        model.reset();
        port.reset();
        if (station) station->Stop();
    }

    // FormCreate on the in-memory line, the simulated station on its far end.
    void Start(const std::vector<std::string>& args = {}) {
        station = std::make_unique<station::Server>(std::make_unique<station::LoopTransport>(line),
                                                    station::ServerOptions{});
        station->Start();
        model->core().settings.portOverride = line->Name();
        model->core().clock = [] { return DateTimeText{"1.2.2026", "10:00:00"}; };
        model->FormCreate(args);
        ASSERT_TRUE(view.messages.empty()) << Cp1250ToUtf8(view.messages.front());
    }
    // Timer2 ticks until the run is over.
    void RunToIdle() {
        model->Timer2Timer();
        ASSERT_TRUE(test::TickUntil(
            model->core(), [this] { return model->core().RunOver(); }, 30s));
        model->Timer2Timer();
    }
    // A fresh model on the same port and store, as at the program's next start.
    void Restart() {
        model.reset();
        view = RecordingForm{};
        model = std::make_unique<FormModel>(view, &store, *port);
    }

    const FormState& S() const { return model->state(); }

    std::shared_ptr<LoopLine> line = LoopLine::Create(test::FreshLineName("form-model"));
    std::unique_ptr<station::Server> station;
    std::unique_ptr<Tucom> port = std::make_unique<Tucom>();
    RecordingForm view;
    MapStore store;
    std::unique_ptr<FormModel> model = std::make_unique<FormModel>(view, &store, *port);
};

// The three control states and what each leaves alone, from the form at start.
TEST_F(FormModelTest, ControlStatesAroundAJob) {
    struct Controls {
        bool settings, soubor, opakovat, stop, protokol, readOnly;
        bool operator==(const Controls&) const = default;
    };
    const auto controls = [this] {
        return Controls{S().settingsEnabled, S().souborVisible,   S().opakovatVisible,
                        S().stopVisible,     S().protokolVisible, S().paneReadOnly};
    };
    const struct {
        const char* step;
        std::function<void(FormModel&)> apply;
        Controls expected;
    } steps[] = {
        {"start", [](FormModel&) {}, {true, true, false, false, false, false}},
        {"busy from the pane",
         [](FormModel& m) { m.ApplyBusy(true); },
         {false, false, false, true, false, true}},
        {"idle, no file",
         [](FormModel& m) { m.ApplyIdleAfterJob(false); },
         {true, true, false, false, true, false}},
        {"busy from the queue: the pane stays writable",
         [](FormModel& m) { m.ApplyBusy(false); },
         {false, false, false, true, false, false}},
        {"idle with a file",
         [](FormModel& m) { m.ApplyIdleAfterJob(true); },
         {true, true, true, false, true, false}},
        {"Opakovat with nothing to repeat",
         [](FormModel& m) { m.HideOpakovat(); },
         {true, true, false, false, true, false}},
        {"busy again",
         [](FormModel& m) { m.ApplyBusy(true); },
         {false, false, false, true, false, true}},
        {"a rejected entry: the pane is left as it is",
         [](FormModel& m) { m.ApplyIdleAfterRejected(); },
         {true, true, true, false, true, true}},
    };
    for (const auto& s : steps) {
        s.apply(*model);
        EXPECT_EQ(controls(), s.expected) << s.step;
    }
    // Idle after a job hands the pane back, once for each end.
    EXPECT_EQ(view.paneReady, 2);
}

// The status line, the bar and the marks through a file job's course and its ends: a good
// end counts what the job itself moved, a failure and a stop turn the bar and the line red
// and give the mark its tip, and the next job takes the red away.
TEST_F(FormModelTest, StatusLineAndBarThroughJobsAndTheirEnds) {
    const std::string sep(txt::kSeparator);
    JobProgress half;
    half.fileJob = half.running = true;
    half.jobLines = 2048;
    half.doneLines = 1024;
    half.percent = 50;
    half.dataBytes = 130000;
    half.bytesPerSecond = 10300;
    half.secondsLeft = 12.1;
    JobProgress done = half;
    done.running = false;
    done.doneLines = 2048;
    done.percent = 100;
    done.dataBytes = 260480;  // the last tick's count, behind the job's end
    JobEnd good;
    good.dataBytes = 262144;
    JobEnd failed;
    failed.failed = true;
    failed.failure = U("Stanice neodpovídá ");
    JobEnd stopped;
    stopped.failed = true;
    stopped.failure = std::string(msg::kStopped);

    model->JobStarted("/data/img256.s24");
    EXPECT_EQ(S().statusText, "img256.s24");
    EXPECT_EQ(S().statusTip, "/data/img256.s24");
    model->SetJobProgress(half);
    EXPECT_EQ(S().barPosition * 2, S().barMaximum);
    EXPECT_EQ(S().barText, "50 %");
    EXPECT_EQ(S().statusText, "img256.s24" + sep + "50 %" + sep + "10.3 kB/s" +
                                  std::string(txt::kTimeLeft) + "0:13");
    EXPECT_EQ(S().statusKind, StatusKind::Plain);
    model->SetJobProgress(done);
    model->JobEnded(good);
    EXPECT_EQ(S().statusText, U("Hotovo: img256.s24 – 262144 B"));
    EXPECT_EQ(S().statusKind, StatusKind::Done);
    EXPECT_EQ(S().barPosition, S().barMaximum);
    EXPECT_EQ(S().barText, "100 %");

    // A command job: no label, the fill as the file job left it.
    model->JobStarted({});
    model->SetJobProgress(JobProgress{});
    model->JobEnded(JobEnd{});
    EXPECT_EQ(S().barText, "");
    EXPECT_EQ(S().barPosition, S().barMaximum);
    EXPECT_EQ(S().statusText, U("Hotovo"));

    for (const JobEnd& end : {failed, stopped}) {
        model->JobStarted("img.s24");
        EXPECT_FALSE(S().barFailed);
        model->JobEnded(end);
        EXPECT_TRUE(S().barFailed);
        EXPECT_EQ(S().statusKind, StatusKind::Failed);
        EXPECT_EQ(S().statusText.rfind(txt::kJobFailed, 0), 0u) << Cp1250ToUtf8(S().statusText);
        EXPECT_NE(S().warningTip.find(end.failure.substr(0, 8)), std::string::npos)
            << Cp1250ToUtf8(S().warningTip);
    }
    model->SetWarningVisible(true);
    model->VarovaniClick();
    EXPECT_FALSE(S().warningVisible);
    EXPECT_EQ(S().warningTip, "");
    model->JobStarted("img.s24");
    EXPECT_FALSE(S().barFailed);
    EXPECT_EQ(S().statusKind, StatusKind::Plain);
}

// A file job that ends between two display ticks (a queue's next job starting in the same
// tick) shows what it did from its end, not the last tick's figures.
TEST_F(FormModelTest, AJobsEndSetsTheBarWithoutATick) {
    model->JobStarted("a.cmd");
    JobEnd end;
    end.progress.fileJob = true;
    end.progress.jobLines = end.progress.doneLines = 20;
    end.progress.percent = 100;
    model->JobEnded(end);
    EXPECT_EQ(S().barPosition, S().barMaximum);
    EXPECT_EQ(S().barText, "100 %");
    model->JobStarted({});
    model->SetJobProgress(JobProgress{});
    EXPECT_EQ(S().barPosition, S().barMaximum);
    EXPECT_EQ(S().barText, "");
}

// Fill and label are one figure: the file job's lines done.
TEST_F(FormModelTest, BarFillAndLabelAgree) {
    const struct {
        std::int64_t jobLines, doneLines;
        int fill;  // of 1000
        const char* label;
    } cases[] = {
        {0, 0, 0, ""},  // the file's lines not counted yet
        {300, 0, 0, "0 %"}, {300, 126, 420, "42 %"}, {7, 1, 142, "14 %"}, {3, 3, 1000, "100 %"},
    };
    for (const auto& c : cases) {
        JobProgress p;
        p.fileJob = p.running = true;
        p.jobLines = c.jobLines;
        p.doneLines = c.doneLines;
        p.percent = c.jobLines > 0 ? int(c.doneLines * 100 / c.jobLines) : 0;
        model->SetJobProgress(p);
        EXPECT_EQ(S().barPosition * 1000 / S().barMaximum, c.fill)
            << c.jobLines << "/" << c.doneLines;
        EXPECT_EQ(S().barText, c.label);
        // The totals since start-up do not move the bar.
        model->SetProgress(5000, 4000);
        EXPECT_EQ(S().barPosition * 1000 / S().barMaximum, c.fill);
    }
}

// While a block is sent again the time left means nothing: the status line says so until the
// reply comes.
TEST_F(FormModelTest, ARepeatReplacesTheTimeLeft) {
    JobProgress p;
    p.fileJob = p.running = true;
    p.jobLines = 100;
    p.doneLines = 40;
    p.percent = 40;
    p.secondsLeft = 2536;
    model->JobStarted("img.s24");
    const std::string left = std::string(txt::kTimeLeft) + "42:16";
    const struct {
        std::string line;
        bool repeating;
    } lines[] = {
        {std::string(msg::kSendingSBlock) + "010000", false},
        {std::string(msg::kRepeatingSBlock) + "010000", true},
        {"Neurčená chyba", true},
        {std::string(msg::kBlockReply) + "*", false},
    };
    for (const auto& l : lines) {
        model->AppendLogLine(l.line);
        model->SetJobProgress(p);
        const std::string& text = S().statusText;
        EXPECT_EQ(text.ends_with(txt::kRepeating), l.repeating) << Cp1250ToUtf8(text);
        EXPECT_EQ(text.ends_with(left), !l.repeating) << Cp1250ToUtf8(text);
    }
    EXPECT_EQ(view.pane.size(), std::size(lines));
}

// TxD and RxD show the colour words, and an activity stays lit for the persistence after it
// was last seen, also a telegram written between two looks.
TEST_F(FormModelTest, IndicatorsStayLitForTheirPersistence) {
    const auto t0 = std::chrono::steady_clock::now();
    model->Timer1Timer(t0);
    EXPECT_EQ(S().txdColour, kGrey);
    TucomTestAccess::TxColour(*port) = kYellow;
    model->Timer1Timer(t0 + 1ms);
    EXPECT_EQ(S().txdColour, kYellow);
    TucomTestAccess::TxColour(*port) = kGrey;
    model->Timer1Timer(t0 + 2ms);
    EXPECT_EQ(S().txdColour, kYellow);
    EXPECT_EQ(S().timer1Ms, 1);
    model->Timer1Timer(t0 + 1ms + kIndicatorPersistence - 1ms);
    EXPECT_EQ(S().txdColour, kYellow);
    model->Timer1Timer(t0 + 1ms + kIndicatorPersistence);
    EXPECT_EQ(S().txdColour, kGrey);

    // A write too short for any look at the colour word.
    const std::uint8_t sd1[] = {0x10, 0x7F, 0x64, 0x49, 0x2C, 0x16};
    port->NoteSent(sd1, int(sizeof sd1));
    const auto t1 = t0 + 1s;
    model->Timer1Timer(t1);
    EXPECT_EQ(S().txdColour, kYellow);
    model->Timer1Timer(t1 + kIndicatorPersistence);
    EXPECT_EQ(S().txdColour, kGrey);
    // A write failure keeps its red for as long.
    TucomTestAccess::TxColour(*port) = kRed;
    model->Timer1Timer(t1 + 1s);
    TucomTestAccess::TxColour(*port) = kGrey;
    model->Timer1Timer(t1 + 1s + 10ms);
    EXPECT_EQ(S().txdColour, kRed);
}

// The handlers hand the view one state for each change and none when nothing changed.
TEST_F(FormModelTest, RendersOnlyWhatChanged) {
    const auto t0 = std::chrono::steady_clock::now();
    model->Timer1Timer(t0);
    const int renders = view.renders;
    for (int i = 1; i <= 5; ++i) model->Timer1Timer(t0 + std::chrono::milliseconds(i));
    EXPECT_EQ(view.renders, renders);
    EXPECT_EQ(view.drawn, S());
    model->SetWarningVisible(true);
    model->Timer1Timer(t0 + 10ms);
    EXPECT_EQ(view.renders, renders + 1);
    EXPECT_TRUE(view.drawn.warningVisible);
}

// What is remembered and when: the settings the operator opened at FormDestroy only, the
// read-back switch, the wait and the log's settings at once, the last file when it changes.
TEST_F(FormModelTest, RememberedValuesFollowThePolicy) {
    Start();
    EXPECT_TRUE(store.writes.empty());
    view.controls.source = "20";
    view.controls.port = U("COM1");
    model->COMportChange();
    ASSERT_TRUE(view.messages.empty()) << Cp1250ToUtf8(view.messages.front());
    EXPECT_TRUE(store.writes.empty()) << "opened settings wait for FormDestroy";
    model->COMOveritClick(true);
    model->COMcekatChange("x");  // no number of seconds: not kept
    model->COMcekatChange("45");
    model->SetOperator(U("Novák"));
    model->SetRecordBesideLog(true);
    EXPECT_EQ(store.values["loader/readback"], "true");
    EXPECT_EQ(store.values["loader/portwait"], "45");
    EXPECT_EQ(store.values["log/operator"], U("Novák"));
    EXPECT_EQ(store.values["log/record"], "true");

    test::TempDir dir;
    const std::string script = (dir / "ident.cmd");
    std::ofstream(script) << "I000000\n";
    view.openAnswer = script;
    model->SouborClick();
    RunToIdle();
    EXPECT_EQ(store.values["files/last"], script);
    // The same file again writes nothing; a typed "#name" that loads another does.
    const auto writes = store.writes.size();
    model->OpakovatClick();
    RunToIdle();
    EXPECT_EQ(store.writes.size(), writes);
    const std::string other = (dir / "other.cmd");
    std::ofstream(other) << "I000001\n";
    EXPECT_TRUE(model->HlaseniKeyPress(13, "#" + other));
    RunToIdle();
    EXPECT_EQ(store.values["files/last"], other);

    model->FormDestroy();
    EXPECT_EQ(store.values["port/source"], "20");
    EXPECT_EQ(store.values["port/name"], "COM1");

    Restart();
    model->remember = true;
    Start();
    EXPECT_EQ(view.controls.source, "20");
    EXPECT_TRUE(view.controls.readBack);
    EXPECT_EQ(view.controls.portWait, "45");
    EXPECT_TRUE(model->RecordBesideLog());
    EXPECT_EQ(model->core().RememberedFile(), other);
    EXPECT_TRUE(S().opakovatVisible);
    EXPECT_EQ(model->core().operatorName, U("Novák"));
}

// A start from the command line, a failed port and a first start without the store remember
// nothing.
TEST_F(FormModelTest, CommandLineAndFailedPortsAreNotRemembered) {
    Start({"S30"});
    view.controls = model->core().settings;
    view.controls.port = U("no-such-port-here");
    model->core().settings.portOverride.clear();
    model->COMportChange();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_FALSE(S().portFailure.empty());
    EXPECT_EQ(view.drawn.portFailure, S().portFailure) << "drawn before the box came up";
    model->FormDestroy();
    EXPECT_TRUE(store.values.empty());

    Restart();
    model->remember = false;
    store.values["port/name"] = "COM2";
    Start();
    EXPECT_EQ(view.controls.port, "COM1");
    model->COMOveritClick(true);
    model->FormDestroy();
    EXPECT_EQ(store.values.count("loader/readback"), 0u);
}

// The save check says why nothing is saved; a save names its file on the status line, and
// the trace switch's tip follows the folder of the saved log.
TEST_F(FormModelTest, SavingTheLogNamesTheFile) {
    model->ProtokolClick();
    EXPECT_EQ(view.messages, std::vector<std::string>{std::string(msg::kNothingToSave)});
    view.messages.clear();
    Start();
    EXPECT_EQ(S().traceHint, std::string(txt::kZaznamHint) + "kovrin-trace.txt");
    test::TempDir dir;
    view.saveAnswer = (dir / "run.txt");
    model->ProtokolClick();
    ASSERT_TRUE(view.messages.empty()) << Cp1250ToUtf8(view.messages.front());
    EXPECT_EQ(S().statusText, U("Protokol uložen: run.txt"));
    EXPECT_EQ(S().statusTip, (dir / "run.txt"));
    EXPECT_EQ(S().statusKind, StatusKind::Done);
    EXPECT_EQ(model->TraceFileName(), (dir / "kovrin-trace.txt"));
    EXPECT_EQ(S().traceHint, std::string(txt::kZaznamHint) + (dir / "kovrin-trace.txt"));
    EXPECT_EQ(model->SaveName(), (dir / "run.txt"));
}

}  // namespace
}  // namespace kovrin
