// The operator's window under Qt's offscreen platform, driving the real core, the real
// worker and the real port object against the simulated station on a pseudo-terminal
// (reached as COM1 through KOVRIN_COM1, as the program reaches it).
//
// Waits poll the event loop against generous deadlines; nothing sleeps a fixed time.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/settings.h"
#include "console/signature.h"
#include "link/tucom_access.h"
#include "platform/cp1250.h"
#include "station/fdline.h"
#include "station/server.h"
#include "window/mainwindow.h"
#include "window/panel.h"
#include "window/portlist.h"

namespace kovrin {
namespace {

// The run log's header: the start, the system, COM, the port, then the version, the
// addresses, the operator, the computer and the UTC offset.
constexpr int kHeaderLines = 9;

using namespace std::chrono_literals;

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer: its own helper threads (thread pool, font and
// file-system gatherers) synchronise in ways the tool cannot see, and their allocations
// show up as races.  Ignore what Qt's libraries do internally; our code stays checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libqoffscreen.so\n";
}
#endif

// One QApplication for the whole run, made before the first test and destroyed before
// exit (a static one would outlive the platform plugin it uses).
class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
        // The remembered settings go to a directory of the run's own, never the user's.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
    }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[12] = "window_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
    QTemporaryDir settingsDir_;
};

QSettings StoredSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kovrin"),
                     QStringLiteral("kovrin"));
}

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs the event loop until pred holds or the deadline passes.
template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The window with its modal parts replaced: dialogs answer from fields, message boxes are
// recorded.
class TestForm : public TForm1 {
  public:
    using TForm1::TForm1;

    QString traceName;                  // TraceFileName's answer when not empty
    std::optional<QString> openAnswer;  // nullopt: the operator cancels
    std::optional<QString> saveAnswer;
    int openCalls = 0;
    int saveCalls = 0;
    QStringList messages;

  protected:
    bool ExecuteOpenDialog(QString& name) override {
        ++openCalls;
        if (!openAnswer) return false;
        name = *openAnswer;
        return true;
    }
    bool ExecuteSaveDialog(QString& name) override {
        ++saveCalls;
        if (!saveAnswer) return false;
        name = *saveAnswer;
        return true;
    }
    void ShowMessage(const QString& text, bool) override { messages << text; }
    QString TraceFileName() const override {
        return traceName.isEmpty() ? TForm1::TraceFileName() : traceName;
    }
};

QString U(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

class WindowTest : public ::testing::Test {
  protected:
    // Each test starts as on a first run: nothing remembered.
    void SetUp() override { StoredSettings().clear(); }

    // Starts the station (with faults when given) on a fresh pseudo-terminal named COM1,
    // then builds the window; FormCreate is left to the test.
    // bus: several stations on the line instead of the one at 127.
    void Open(station::FaultSettings faults = {}, std::vector<std::uint8_t> bus = {}) {
        pty_ = std::make_unique<station::Pty>();
        station::ServerOptions options;
        options.faults = faults;
        if (!bus.empty()) options.address = bus.front();
        options.bus = std::move(bus);
        server_ = std::make_unique<station::Server>(pty_->TakeMaster(), options);
        server_->Start();
        setenv("KOVRIN_COM1", pty_->SlavePath().c_str(), 1);
        form_ = std::make_unique<TestForm>(port_);
        form_->show();
    }

    void Start(const std::vector<std::string>& args = {}, station::FaultSettings faults = {}) {
        Open(faults);
        form_->FormCreate(args);
        ASSERT_TRUE(form_->messages.isEmpty()) << form_->messages.join('\n').toStdString();
    }

    // The window closed and built again on the same port, as at the program's next start,
    // then FormCreate.
    void Restart(const std::vector<std::string>& args, bool rememberSettings = true) {
        form_.reset();
        form_ = std::make_unique<TestForm>(port_);
        form_->rememberSettings = rememberSettings;
        form_->show();
        form_->FormCreate(args);
    }

    void TearDown() override {
        form_.reset();
        port_.zavrikanal(1);
        port_.zavri();
        if (server_) server_->Stop();
    }

    TestForm& F() { return *form_; }
    Console& Core() { return form_->core(); }

    std::vector<std::string> Log() { return Core().LogLines(0, INT_MAX); }
    int LogCount(std::string_view utf8Piece) {
        const std::string piece = Utf8ToCp1250(utf8Piece);
        const auto lines = Log();
        return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(piece) != std::string::npos;
        }));
    }
    std::string LogText() {
        std::string all;
        for (const auto& l : Log()) all += Cp1250ToUtf8(l) + "\n";
        return all;
    }

    bool Idle() const {
        return !form_->Soubor->isHidden() && form_->Stop->isHidden() &&
               form_->Komunikace->isEnabled() && !form_->Hlaseni->isReadOnly();
    }
    bool Busy() const {
        return form_->Soubor->isHidden() && !form_->Stop->isHidden() &&
               !form_->Komunikace->isEnabled();
    }
    // Waits for `ends` job ends in the run log and the idle controls.
    ::testing::AssertionResult WaitIdleAfter(int ends) {
        if (WaitUntil([&] {
                return LogCount("=== Dokončeno: ") + LogCount("=== Přerušeno: ") >= ends && Idle();
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not idle after " << ends << " jobs; log:\n"
                                             << LogText();
    }

    // Selects a port in the list as the operator does.
    void ChoosePort(const QString& name) {
        F().COMport->Select(name);
        const int item = F().COMport->currentIndex();
        emit F().COMport->activated(item);
    }

    // Types text at the end of the pane and presses a key there.
    void TypeLine(const QString& text, Qt::Key key = Qt::Key_Return) {
        QPlainTextEdit* pane = F().Hlaseni;
        QTextCursor end = pane->textCursor();
        end.movePosition(QTextCursor::End);
        pane->setTextCursor(end);
        QTest::keyClicks(pane, text);
        QTest::keyClick(pane, key);
    }

    void ExpectCaretOnEmptyLastLine() {
        const QTextCursor caret = F().Hlaseni->textCursor();
        EXPECT_EQ(caret.block(), F().Hlaseni->document()->lastBlock());
        EXPECT_EQ(caret.block().text(), "");
        EXPECT_EQ(F().focusWidget(), F().Hlaseni);
    }

    std::string WriteFile(const QString& name, const std::string& text) {
        const std::string path = (dir_.path() + "/" + name).toStdString();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    QTemporaryDir dir_;
    std::unique_ptr<station::Pty> pty_;
    std::unique_ptr<station::Server> server_;
    Tucom port_;
    std::unique_ptr<TestForm> form_;
};

TEST_F(WindowTest, StartsWithHeaderLinesInTheFocusedPane) {
    Start();
    QPlainTextEdit* pane = F().Hlaseni;
    ASSERT_TRUE(WaitUntil([&] { return F().PaneLines().size() == kHeaderLines; }));
    const QStringList lines = F().PaneLines();
    EXPECT_TRUE(lines[0].startsWith(U("*** Spuštěno: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" ***"));
    EXPECT_TRUE(lines[1].startsWith("CPU: ")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "COM: 38400Bd,none,290ms,RTSout");
    EXPECT_EQ(lines[3], "Port: COM1 (" + QString::fromStdString(pty_->SlavePath()) + ")");
    EXPECT_TRUE(lines[4].startsWith("Verze: Kovrin ")) << lines[4].toStdString();
    EXPECT_EQ(lines[5], "Adresy: stanice 127, zdroj 100");
    EXPECT_EQ(Core().ShownLines(), kHeaderLines);

    EXPECT_EQ(F().windowTitle(), "Kovrin ver.0.91a");
    EXPECT_EQ(F().COMport->currentText(), "COM1");
    EXPECT_EQ(F().COMrychlost->currentText(), "38400");
    EXPECT_EQ(F().COMparita->currentText(), "none");
    EXPECT_EQ(F().COMtimeout->text(), "290");
    EXPECT_EQ(F().COMadrstanice->text(), "127");
    EXPECT_EQ(F().COMzdrojadr->text(), "100");
    EXPECT_FALSE(F().COMRTS->isChecked());
    EXPECT_TRUE(port_.IsOpen());

    // Idle controls of the form: only Soubor among the buttons, no marks.
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(F().Opakovat->isHidden());
    EXPECT_TRUE(F().Protokol->isHidden());
    EXPECT_TRUE(F().COMRxE->isHidden());
    EXPECT_TRUE(F().Varovani->isHidden());
    EXPECT_TRUE(F().COMTxD->isHidden());

    // Focus starts in the pane; Tab goes on to Soubor.
    F().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&F()));
    EXPECT_EQ(QApplication::focusWidget(), pane);
    QTest::keyClick(pane, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), F().Soubor);
}

// The list offers the fieldbus speeds; one chosen on the command line is what the port
// holds and what the header shows, and choosing another in the list reopens at it.
TEST_F(WindowTest, FieldbusSpeedsFromTheCommandLineAndTheList) {
    Start({"b1500000"});
    ASSERT_EQ(F().COMrychlost->count(), static_cast<int>(kSpeedItems.size()));
    EXPECT_EQ(F().COMrychlost->itemText(8), "57600");
    EXPECT_EQ(F().COMrychlost->itemText(F().COMrychlost->count() - 1), "1500000");
    EXPECT_EQ(F().COMrychlost->currentText(), "1500000");
    ASSERT_TRUE(WaitUntil([&] { return F().PaneLines().size() == kHeaderLines; }));
    EXPECT_EQ(F().PaneLines()[2], "COM: 1500000Bd,none,290ms,RTSout");
    EXPECT_EQ(port_.lineSettings().BaudRate, 1500000u);

    const int item = F().COMrychlost->findText("500000");
    ASSERT_GE(item, 0);
    F().COMrychlost->setCurrentIndex(item);
    emit F().COMrychlost->activated(item);
    EXPECT_EQ(port_.lineSettings().BaudRate, 500000u);
    EXPECT_TRUE(port_.IsOpen());
}

TEST_F(WindowTest, CommandLineSettingsAreShownAndAQueueRunsWithoutReturningToIdle) {
    const std::string script = WriteFile("ident.cmd", "I000000\n!*\n");
    Start({"b19200", "S20", "D127", script, "I000000"});
    EXPECT_EQ(F().COMrychlost->currentText(), "19200");
    EXPECT_EQ(F().COMzdrojadr->text(), "20");
    EXPECT_EQ(F().COMadrstanice->text(), "127");

    bool sawBusy = false;
    bool idleTooEarly = false;
    ASSERT_TRUE(WaitUntil([&] {
        sawBusy = sawBusy || Busy();
        const int ends = LogCount("=== Dokončeno: ") + LogCount("=== Přerušeno: ");
        if (!F().Soubor->isHidden() && sawBusy && ends < 2) idleTooEarly = true;
        return ends == 2 && Idle();
    })) << LogText();
    EXPECT_TRUE(sawBusy);
    EXPECT_FALSE(idleTooEarly);
    EXPECT_EQ(LogCount("=== Dokončeno: "), 2) << LogText();
    EXPECT_TRUE(Core().pending().empty());
    // The last queued file can be repeated.
    EXPECT_FALSE(F().Opakovat->isHidden());
    EXPECT_EQ(Core().RememberedFile(), script);
    EXPECT_FALSE(F().Protokol->isHidden());
    ExpectCaretOnEmptyLastLine();
    EXPECT_GT(F().ProgressBar->maximum(), 1);
    EXPECT_EQ(F().ProgressBar->value(), F().ProgressBar->maximum());
}

TEST_F(WindowTest, AFailedFirstJobDropsTheSecond) {
    Start({(dir_.path() + "/missing.cmd").toStdString(), "I000000"});
    ASSERT_TRUE(WaitIdleAfter(1));
    EXPECT_TRUE(Core().pending().empty());
    EXPECT_EQ(LogCount("- Start: "), 1) << LogText();
    EXPECT_EQ(LogCount("=== Přerušeno: "), 1);
    EXPECT_FALSE(Core().Status().failureHeld);
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(F().Varovani->isHidden());
    QTest::mouseClick(F().Varovani, Qt::LeftButton);
    EXPECT_TRUE(F().Varovani->isHidden());
    EXPECT_FALSE(Core().Status().warning);
}

TEST_F(WindowTest, ARejectedEntryIsLoggedAtOnceAndTheControlsReturnToIdle) {
    Start({"@abc", "x.cmd"});
    ASSERT_TRUE(WaitUntil([&] { return F().PaneLines().contains(U("Neznámý příkaz: @abc")); }));
    EXPECT_TRUE(Core().pending().empty());
    EXPECT_EQ(LogCount("- Start: "), 0);
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(F().Opakovat->isHidden());
    EXPECT_FALSE(F().Protokol->isHidden());
    // Opakovat with nothing remembered hides itself and starts nothing.
    QTest::mouseClick(F().Opakovat, Qt::LeftButton);
    EXPECT_TRUE(F().Opakovat->isHidden());
    EXPECT_TRUE(Idle());
}

TEST_F(WindowTest, EnterTakesTheWholeCaretLineAndAnEmptyLineOnlyBreaks) {
    Start();
    QPlainTextEdit* pane = F().Hlaseni;
    ASSERT_TRUE(WaitUntil([&] { return F().PaneLines().size() == kHeaderLines; }));
    const QStringList lines3 = F().PaneLines();
    ExpectCaretOnEmptyLastLine();

    // Enter on an empty line: a plain line break, no job.
    TypeLine("");
    EXPECT_EQ(F().PaneLines(), lines3 + QStringList{""});
    EXPECT_TRUE(Idle());

    // Enter with the caret in the middle of a line.
    QTest::keyClicks(pane, "I000000");
    for (int i = 0; i < 3; ++i) QTest::keyClick(pane, Qt::Key_Left);
    QTest::keyClick(pane, Qt::Key_Return);
    EXPECT_TRUE(Busy());
    EXPECT_TRUE(pane->isReadOnly());
    ASSERT_TRUE(WaitIdleAfter(1));
    EXPECT_EQ(LogCount("=== Dokončeno: "), 1) << LogText();
    EXPECT_EQ(LogCount("Odesílá se příkaz: I000000"), 1) << LogText();
    // The typed line stayed whole and unbroken, followed by the job's lines.
    const QStringList lines = F().PaneLines();
    EXPECT_TRUE(lines.contains("I000000")) << lines.join('|').toStdString();
    EXPECT_FALSE(lines.contains("I000")) << lines.join('|').toStdString();
    ExpectCaretOnEmptyLastLine();
}

// The typed line and the empty line after its job stay among the log's lines where they
// were made, also when the pane is paged back over them; a key that types goes to the
// input row at the end, and Backspace there never joins it to the row above.
TEST_F(WindowTest, TypedLinesStayAmongTheLogLinesWhileThePaneScrolls) {
    Start();
    TypeLine("I000000");
    ASSERT_TRUE(WaitIdleAfter(1));
    F().Timer2->stop();
    F().Timer2Timer();
    const QStringList session = F().PaneLines();
    ASSERT_EQ(session.count("I000000"), 1) << session.join('|').toStdString();
    const int typed = int(session.indexOf("I000000"));
    EXPECT_EQ(session[typed + 1], QString::fromStdString(Cp1250ToUtf8(Log()[typed])));
    EXPECT_EQ(session.constLast(), "");  // the line to type on after the job

    for (int i = 0; i < 100; ++i) Core().AddLine("more " + std::to_string(i));
    F().Timer2Timer();
    for (int page = 0; page < 100 && !F().PaneShownLines().contains("I000000"); ++page)
        QTest::keyClick(F().Hlaseni, Qt::Key_PageUp);
    EXPECT_TRUE(F().PaneShownLines().contains("I000000"));
    EXPECT_FALSE(F().Hlaseni->view().Following());
    EXPECT_EQ(F().PaneLines().mid(0, session.size()), session);

    QTest::keyClicks(F().Hlaseni, "I0");
    EXPECT_TRUE(F().Hlaseni->view().Following());
    EXPECT_EQ(F().PaneShownLines().constLast(), "I0");
    EXPECT_EQ(F().Hlaseni->textCursor().block(), F().Hlaseni->document()->lastBlock());
    for (int i = 0; i < 3; ++i) QTest::keyClick(F().Hlaseni, Qt::Key_Backspace);
    const QStringList shown = F().PaneShownLines();
    EXPECT_EQ(shown.constLast(), "");
    EXPECT_EQ(shown[shown.size() - 2], "more 99");
    ExpectCaretOnEmptyLastLine();
}

TEST_F(WindowTest, ResetRunsItsTwoJobsInOrder) {
    Start();
    TypeLine("reset");
    EXPECT_TRUE(Busy());
    ASSERT_TRUE(WaitIdleAfter(2));
    const std::string log = LogText();
    const auto g = log.find("G:FF0000");
    const auto i = log.find("I000000");
    ASSERT_NE(g, std::string::npos) << log;
    ASSERT_NE(i, std::string::npos) << log;
    EXPECT_LT(g, i);
    EXPECT_EQ(LogCount("=== Dokončeno: "), 2) << log;
}

TEST_F(WindowTest, KeysDuringAJobAreIgnoredAndEscStopsIt) {
    station::FaultSettings silent;
    silent.drop = 1.0;  // the station never answers: the job retries until stopped
    Start({}, silent);
    TypeLine("I000000");
    ASSERT_TRUE(Busy());
    const QString before = F().Hlaseni->toPlainText();
    QTest::keyClicks(F().Hlaseni, "abc");
    QTest::keyClick(F().Hlaseni, Qt::Key_Return);
    QTest::keyClick(F().Hlaseni, Qt::Key_Backspace);
    EXPECT_EQ(F().Hlaseni->toPlainText(), before);
    EXPECT_TRUE(Busy());

    QTest::keyClick(F().Hlaseni, Qt::Key_Escape);
    ASSERT_TRUE(WaitIdleAfter(1));
    EXPECT_EQ(LogCount("Zastaven."), 1) << LogText();
    EXPECT_EQ(LogCount("Stanice neodpovídá"), 0) << LogText();
}

TEST_F(WindowTest, AMacroTypedAfterAFailedJobRunsAndTheControlsReturnToIdle) {
    Start();
    TypeLine("XYZ");  // the station answers "?XYZ": a negative reply fails the job
    ASSERT_TRUE(WaitIdleAfter(1));
    ASSERT_EQ(LogCount("=== Přerušeno: "), 1) << LogText();
    ASSERT_TRUE(Core().Status().failureHeld);

    TypeLine("reset");
    ASSERT_TRUE(WaitIdleAfter(3));
    EXPECT_EQ(LogCount("=== Dokončeno: "), 2) << LogText();
    EXPECT_TRUE(Core().pending().empty());
    EXPECT_FALSE(F().Hlaseni->isReadOnly());
}

TEST_F(WindowTest, TheLiveListOffersTheStationsFoundAndSetsTheOneChosen) {
    Open({}, {4, 9, 30});
    F().FormCreate({});
    QTest::mouseClick(F().COMhledat, Qt::LeftButton);
    EXPECT_TRUE(Busy());
    QMenu* menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (menu = F().findChild<QMenu*>("Stanice")) != nullptr; }))
        << LogText();
    EXPECT_TRUE(Idle());
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[1]->text().startsWith("  9  passive station"))
        << menu->actions()[1]->text().toStdString();
    EXPECT_EQ(LogCount("passive station"), 3) << LogText();
    menu->actions()[1]->trigger();
    EXPECT_EQ(F().COMadrstanice->text(), "9");
    EXPECT_EQ(port_.channel(1).station.load(), 9);
    // The station chosen answers the worker.
    TypeLine("I000000");
    ASSERT_TRUE(WaitIdleAfter(1));
    EXPECT_EQ(LogCount("=== Dokončeno: "), 1) << LogText();
}

TEST_F(WindowTest, StopWhileIdleChangesNothing) {
    Start();
    ASSERT_TRUE(WaitUntil([&] { return F().PaneLines().size() == kHeaderLines; }));
    const QString text = F().Hlaseni->toPlainText();
    QTest::keyClick(&F(), Qt::Key_Escape);         // FormKeyPress
    QTest::keyClick(F().Hlaseni, Qt::Key_Escape);  // the pane passes it on while idle
    F().StopClick();
    F().Timer2Timer();
    F().Timer2Timer();
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(F().Opakovat->isHidden());
    EXPECT_TRUE(F().Protokol->isHidden());
    EXPECT_EQ(F().Hlaseni->toPlainText(), text);
    EXPECT_EQ(LogCount("- Start: "), 0);

    TypeLine("I000000");
    ASSERT_TRUE(WaitIdleAfter(1));
    EXPECT_EQ(LogCount("=== Dokončeno: "), 1) << LogText();
}

TEST_F(WindowTest, TwentyLinesInOneTickAreAllShownInOrder) {
    Start();
    F().Timer2->stop();
    F().Timer2Timer();
    ASSERT_EQ(F().PaneLines().size(), kHeaderLines);
    for (int i = 0; i < 20; ++i) Core().AddLine("line " + std::to_string(i));
    F().Timer2Timer();
    QStringList expected = F().PaneLines().mid(0, kHeaderLines);
    for (int i = 0; i < 20; ++i) expected << QString("line %1").arg(i);
    EXPECT_EQ(F().PaneLines(), expected);
    EXPECT_EQ(Core().ShownLines(), Core().LogCount());
}

TEST_F(WindowTest, ProtokolSavesASignedFileAndLeavesTheLogAsItWas) {
    Start();
    const int lines = Core().LogCount();
    const QString path = dir_.path() + "/protokol.txt";
    F().saveAnswer = path;
    F().ProtokolClick();
    EXPECT_EQ(F().saveCalls, 1);
    EXPECT_TRUE(F().messages.isEmpty()) << F().messages.join('\n').toStdString();
    EXPECT_EQ(Core().LogCount(), lines);
    EXPECT_EQ(VerifySigned(path.toStdString()), Verdict::Good);
    EXPECT_TRUE(F().COMZaznam->toolTip().endsWith(dir_.path() + "/kovrin-trace.txt"))
        << "a trace switched on now goes beside the saved log";

    // A file that cannot be created: the failure's text in a box, the log unchanged.
    F().saveAnswer = dir_.path() + "/no/such/dir/protokol.txt";
    F().ProtokolClick();
    ASSERT_EQ(F().messages.size(), 1);
    EXPECT_TRUE(F().messages[0].startsWith("Cannot create file")) << F().messages[0].toStdString();
    EXPECT_EQ(Core().LogCount(), lines);

    // Cancelled: nothing written.
    F().saveAnswer.reset();
    F().ProtokolClick();
    EXPECT_EQ(F().saveCalls, 3);
    EXPECT_EQ(F().messages.size(), 1);
}

// With "Záznam JSON vedle protokolu" on, a saved log gets the run's record beside it, one
// JSON object a line, from run-start to a run-end of the run so far; the setting is kept.
TEST_F(WindowTest, TheRecordSettingWritesTheRunsRecordBesideASavedLogAndIsKept) {
    Start();
    const std::string script = WriteFile("ident.cmd", "I000000\n");
    F().openAnswer = QString::fromStdString(script);
    QTest::mouseClick(F().Soubor, Qt::LeftButton);
    ASSERT_TRUE(WaitIdleAfter(1));
    const QString path = dir_.path() + "/protokol.txt";
    F().saveAnswer = path;
    F().ProtokolClick();
    EXPECT_FALSE(QFile::exists(path + ".jsonl")) << "off unless chosen";

    F().model().SetRecordBesideLog(true);
    F().ProtokolClick();
    EXPECT_TRUE(F().messages.isEmpty()) << F().messages.join('\n').toStdString();
    QFile record(path + ".jsonl");
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    QStringList events;
    QJsonObject jobEnd;
    for (const QByteArray& line : record.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        ASSERT_TRUE(doc.isObject())
            << error.errorString().toStdString() << ": " << line.toStdString();
        events << doc.object().value("event").toString();
        if (events.back() == "job-end") jobEnd = doc.object();
    }
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.front(), "run-start");
    EXPECT_EQ(events.back(), "run-end");
    EXPECT_EQ(jobEnd.value("result").toString(), "done");
    EXPECT_EQ(jobEnd.value("entry").toString(), QString::fromStdString(script));

    Restart({});
    EXPECT_TRUE(F().model().RecordBesideLog());
}

TEST_F(WindowTest, ProtokolWithAnEmptyLogSaysSoAndShowsNoDialog) {
    Open();  // no FormCreate: no header lines
    F().saveAnswer = dir_.path() + "/x.txt";
    F().ProtokolClick();
    EXPECT_EQ(F().saveCalls, 0);
    EXPECT_EQ(F().messages, QStringList{U("Není co uložit!")});
}

TEST_F(WindowTest, SouborStartsTheChosenFileAndOpakovatRepeatsIt) {
    Start();
    const std::string script = WriteFile("ident.cmd", "I000000\n");
    F().openAnswer = QString::fromStdString(script);
    QTest::mouseClick(F().Soubor, Qt::LeftButton);
    EXPECT_TRUE(Busy());
    ASSERT_TRUE(WaitIdleAfter(1));
    EXPECT_FALSE(F().Opakovat->isHidden());

    QTest::mouseClick(F().Opakovat, Qt::LeftButton);
    ASSERT_TRUE(WaitIdleAfter(2));
    EXPECT_EQ(LogCount("=== Dokončeno: "), 2) << LogText();

    // A cancelled dialog forgets the file: Opakovat stays until clicked, then hides.
    F().openAnswer.reset();
    QTest::mouseClick(F().Soubor, Qt::LeftButton);
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(F().Opakovat->isHidden());
    QTest::mouseClick(F().Opakovat, Qt::LeftButton);
    EXPECT_TRUE(F().Opakovat->isHidden());
    EXPECT_EQ(LogCount("- Start: "), 2);
}

TEST_F(WindowTest, IndicatorsFollowThePortColours) {
    Start();
    // Quiet: Timer1 slows down; a job (or a lit indicator) brings it back to 1 ms.
    ASSERT_TRUE(WaitUntil([&] { return F().Timer1->interval() > 1; }));
    TypeLine("I000000");
    EXPECT_EQ(F().Timer1->interval(), 1);
    // The reply lights RxD until the receiver's next read has timed out.
    EXPECT_TRUE(WaitUntil([&] { return F().COMRxD->Colour() == kYellow; }));
    ASSERT_TRUE(WaitIdleAfter(1));
    ASSERT_TRUE(WaitUntil([&] { return F().Timer1->interval() > 1; }));
    EXPECT_EQ(F().COMRxD->Colour(), kGrey);
    TucomTestAccess::TxColour(port_) = kYellow;  // nothing else writes it while no job runs
    ASSERT_TRUE(WaitUntil([&] { return F().COMTxD->Colour() == kYellow; }));
    EXPECT_EQ(F().Timer1->interval(), 1);
    TucomTestAccess::TxColour(port_) = kGrey;
    ASSERT_TRUE(WaitUntil([&] { return F().COMTxD->Colour() == kGrey; }));

    TucomTestAccess::ErrColour(port_) = kRed;
    ASSERT_TRUE(WaitUntil([&] { return !F().COMRxE->isHidden(); }));
    QTest::mouseClick(F().COMRxE, Qt::LeftButton);
    EXPECT_TRUE(F().COMRxE->isHidden());
    EXPECT_EQ(port_.errColour(), kGrey);
}

TEST_F(WindowTest, APortThatCannotBeOpenedIsReportedAndTheWindowGoesOn) {
    Open();
    setenv("KOVRIN_COM2", pty_->SlavePath().c_str(), 1);
    const QString missing = dir_.path() + "/no-such-port";
    setenv("KOVRIN_COM1", missing.toUtf8().constData(), 1);
    F().FormCreate({});
    // The port object's text, then the device and the system's reason.
    const QString failure = "Nelze vybrat port.\n" + missing + ": No such file or directory";
    EXPECT_EQ(F().messages, QStringList{failure});
    EXPECT_EQ(Core().LogCount(), 0);
    EXPECT_FALSE(port_.IsOpen());
    // The port box does not pretend: it shows the failure until a port opens.
    EXPECT_EQ(F().COMport->currentText(), "COM1");
    EXPECT_EQ(F().COMport->Failure(), failure);
    EXPECT_TRUE(F().COMport->toolTip().startsWith(failure));
    EXPECT_EQ(F().COMport->palette().color(QPalette::ButtonText), QColor(Qt::red));

    // The line under the port box says why, in red.
    EXPECT_TRUE(F().COMzarizeni->text().startsWith("Nelze vybrat port. " + missing))
        << F().COMzarizeni->text().toStdString();
    EXPECT_EQ(F().COMzarizeni->palette().color(QPalette::WindowText), QColor(Qt::red));

    // Choosing another port runs the settings handler again; the run log names the port.
    ChoosePort("COM2");
    EXPECT_EQ(F().messages.size(), 1) << F().messages.join('\n').toStdString();
    EXPECT_TRUE(port_.IsOpen());
    EXPECT_TRUE(port_.channel(1).IsOpen());
    EXPECT_EQ(F().COMport->Failure(), "");
    EXPECT_FALSE(F().COMport->toolTip().contains("Nelze"));
    EXPECT_NE(F().COMport->palette().color(QPalette::ButtonText), QColor(Qt::red));
    const QString device = QString::fromStdString(pty_->SlavePath());
    EXPECT_EQ(LogText(),
              ("Port: COM2 (" + device + ")\nAdresy: stanice 127, zdroj 100\n").toStdString());
    EXPECT_EQ(F().COMzarizeni->text(), "COM2" + U(" – ") + device);

    // Each keystroke that changes a box runs it too.
    QTest::keyClick(F().COMtimeout, Qt::Key_End);
    QTest::keyClick(F().COMtimeout, Qt::Key_5);
    EXPECT_EQ(Core().settings.timeout, "2905");
    EXPECT_EQ(port_.timeouts().ReadTotalTimeoutConstant, 2905u);
    EXPECT_TRUE(port_.channel(1).IsOpen());
}

// The switch is off at start; on, the requests and replies of a job go to the file; off
// again, the file is closed and later telegrams stay out of it; a file that cannot be
// created leaves the switch off with the reason in a message box.
TEST_F(WindowTest, TraceSwitchWritesTheTelegramsOfAJob) {
    Start();
    EXPECT_FALSE(F().COMZaznam->isChecked());
    EXPECT_EQ(Core().trace(), nullptr);
    F().traceName = dir_.path() + "/trace.txt";

    F().COMZaznam->click();
    EXPECT_TRUE(F().COMZaznam->isChecked());
    ASSERT_NE(Core().trace(), nullptr);
    EXPECT_TRUE(port_.IsOpen());
    EXPECT_TRUE(F().COMZaznam->toolTip().endsWith("/trace.txt"));
    TypeLine("I000000");
    ASSERT_TRUE(WaitIdleAfter(1));
    F().COMZaznam->click();
    EXPECT_FALSE(F().COMZaznam->isChecked());
    EXPECT_EQ(Core().trace(), nullptr);
    EXPECT_TRUE(port_.IsOpen());
    TypeLine("I000001");
    ASSERT_TRUE(WaitIdleAfter(2));

    std::ifstream in((dir_.path() + "/trace.txt").toStdString(), std::ios::binary);
    const std::string trace{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(trace.find(": 38400 Bd, parity none, RTS keyed, time-out 290 ms"), std::string::npos)
        << trace;
    EXPECT_NE(trace.find(" out  SD2 DA=127 SA=100 FC=0x47 F5 text \"I000000\"\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find(" in   SD2 DA=100 SA=127 FC=0x07 F5 text \"KOVRIN-SIM"), std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("I000001"), std::string::npos) << trace;

    F().traceName = dir_.path() + "/missing/trace.txt";
    F().COMZaznam->click();
    EXPECT_FALSE(F().COMZaznam->isChecked());
    ASSERT_EQ(F().messages.size(), 1);
    EXPECT_TRUE(F().messages[0].startsWith("Cannot create file ")) << F().messages[0].toStdString();
    EXPECT_TRUE(port_.IsOpen());
}

// While a job disables the settings group, the indicators inside it keep their captions as
// dark as when idle: the technician reads TxD and RxD during the job.
TEST_F(WindowTest, IndicatorCaptionsStayLegibleWhileAJobDisablesTheirGroup) {
    station::FaultSettings silent;
    silent.drop = 1.0;
    Start({}, silent);
    // The darkest pixel of a panel as drawn: its caption.
    const auto darkest = [](QWidget* panel) {
        const QImage image = panel->grab().toImage();
        int least = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                least = std::min(least, qGray(image.pixel(x, y)));
        return least;
    };
    const int idle = darkest(F().COMRxD);
    TypeLine("I000000");
    ASSERT_TRUE(Busy());
    ASSERT_FALSE(F().COMRxD->isEnabled()) << "the group is disabled during a job";
    EXPECT_LE(darkest(F().COMRxD), idle + 10);
    EXPECT_LT(darkest(F().COMRxD), 96);
    F().StopClick();
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
}

TEST_F(WindowTest, ClosingDuringAJobDoesNotHang) {
    station::FaultSettings silent;
    silent.drop = 1.0;
    Start({}, silent);
    TypeLine("I000000");
    ASSERT_TRUE(Busy());
    ASSERT_TRUE(WaitUntil([&] { return !F().COMTxD->isHidden(); }));
    EXPECT_TRUE(F().close());
    EXPECT_FALSE(F().isVisible());
    // The window let go of the worker; the port can be closed.
    port_.zavri();
    EXPECT_FALSE(port_.IsOpen());
}

// The port settings the operator opened and the last file chosen come back at the next
// start; the command line overrides them for its run and is not remembered.
// A name that code page 1250 cannot spell opens from the dialog and from a typed "#" line,
// and comes back as the last file at the next start; the log spells it with "?".
TEST_F(WindowTest, AFileNamedInCyrillicLoadsFromTheDialogAndTheTypedLineAndIsRemembered) {
    Start();
    setenv("KOVRIN_COM2", pty_->SlavePath().c_str(), 1);
    ChoosePort("COM2");  // a setting the operator chose: the last file is kept with it
    const std::string script = WriteFile("образ.cmd", "I000000\n");
    F().openAnswer = QString::fromStdString(script);
    QTest::mouseClick(F().Soubor, Qt::LeftButton);
    ASSERT_TRUE(WaitIdleAfter(1));
    // Typed as an input method enters it: the test's keys cannot spell Cyrillic.
    F().Hlaseni->moveCursor(QTextCursor::End);
    F().Hlaseni->insertPlainText(QString::fromStdString("#" + script));
    QTest::keyClick(F().Hlaseni, Qt::Key_Return);
    ASSERT_TRUE(WaitIdleAfter(2));
    EXPECT_EQ(LogCount("=== Dokončeno: "), 2) << LogText();
    const std::string shown = script.substr(0, script.size() - std::string("образ.cmd").size());
    EXPECT_EQ(LogCount("Čte se soubor: " + shown + "?????.cmd ("), 2) << LogText();

    Restart({});
    EXPECT_EQ(Core().RememberedFile(), script);
    QTest::mouseClick(F().Opakovat, Qt::LeftButton);
    ASSERT_TRUE(WaitIdleAfter(1));
    EXPECT_EQ(LogCount("=== Dokončeno: "), 1) << LogText();
}

TEST_F(WindowTest, SettingsAndTheLastFileAreRememberedBetweenStarts) {
    Start();
    setenv("KOVRIN_COM2", pty_->SlavePath().c_str(), 1);
    ChoosePort("COM2");
    F().COMrychlost->setCurrentIndex(3);
    emit F().COMrychlost->activated(3);
    F().COMparita->setCurrentIndex(2);
    emit F().COMparita->activated(2);
    QTest::mouseClick(F().COMRTS, Qt::LeftButton);
    F().COMzdrojadr->setText("20");  // the station answers any source address
    const std::string script = WriteFile("ident.cmd", "I000000\n");
    F().openAnswer = QString::fromStdString(script);
    QTest::mouseClick(F().Soubor, Qt::LeftButton);
    ASSERT_TRUE(WaitIdleAfter(1));
    ASSERT_TRUE(F().messages.isEmpty()) << F().messages.join('\n').toStdString();

    // The next start: the remembered values, the file ready for Opakovat.
    Restart({});
    ASSERT_TRUE(F().messages.isEmpty()) << F().messages.join('\n').toStdString();
    EXPECT_EQ(F().COMport->currentText(), "COM2");
    EXPECT_EQ(F().COMrychlost->currentText(), "9600");
    EXPECT_EQ(F().COMparita->currentText(), "even");
    EXPECT_TRUE(F().COMRTS->isChecked());
    EXPECT_EQ(F().COMzdrojadr->text(), "20");
    EXPECT_EQ(Log()[2], "COM: 9600Bd,even,290ms,CTSflow");
    EXPECT_FALSE(F().Opakovat->isHidden());
    EXPECT_EQ(Core().RememberedFile(), script);
    QTest::mouseClick(F().Opakovat, Qt::LeftButton);
    ASSERT_TRUE(WaitIdleAfter(1));
    EXPECT_EQ(LogCount("=== Dokončeno: "), 1) << LogText();

    // The command line wins for its run, and is not remembered.
    Restart({"b19200", "S30"});
    EXPECT_EQ(F().COMrychlost->currentText(), "19200");
    EXPECT_EQ(F().COMzdrojadr->text(), "30");
    EXPECT_EQ(F().COMparita->currentText(), "even");
    EXPECT_EQ(StoredSettings().value("port/speed").toInt(), 3);
    EXPECT_EQ(StoredSettings().value("port/source").toString(), "20");

    // Without remembering, a start is a first start.
    Restart({}, false);
    EXPECT_EQ(F().COMport->currentText(), "COM1");
    EXPECT_EQ(F().COMrychlost->currentText(), "38400");
    EXPECT_TRUE(F().Opakovat->isHidden());
}

// Ověřit reads the next job's blocks back, and is remembered at once, also when no port
// setting was ever changed.
TEST_F(WindowTest, TheReadBackSwitchVerifiesTheNextJobAndIsRemembered) {
    Start();
    EXPECT_FALSE(F().COMOverit->isChecked());
    EXPECT_FALSE(F().COMOverit->toolTip().isEmpty());
    QTest::mouseClick(F().COMOverit, Qt::LeftButton);
    EXPECT_TRUE(Core().settings.readBack);
    EXPECT_TRUE(StoredSettings().value("loader/readback").toBool());
    F().openAnswer =
        QString::fromStdString(WriteFile("image.s24", "S208000100112233444C\r\nS804000000FB\r\n"));
    QTest::mouseClick(F().Soubor, Qt::LeftButton);
    ASSERT_TRUE(WaitIdleAfter(1));
    EXPECT_EQ(LogCount("Zpětné čtení souhlasí: 4 B"), 1) << LogText();

    Restart({});
    EXPECT_TRUE(F().COMOverit->isChecked());
    EXPECT_TRUE(Core().settings.readBack);
    QTest::mouseClick(F().COMOverit, Qt::LeftButton);
    Restart({});
    EXPECT_FALSE(F().COMOverit->isChecked());
}

// Čekat: the seconds a job waits for a port that failed go to the next job's worker and are
// remembered at once; a text that is no such number waits not at all and is not kept.
TEST_F(WindowTest, TheWaitForAFailedPortIsTakenForTheNextJobAndRemembered) {
    Start();
    EXPECT_EQ(F().COMcekat->text(), "0");
    EXPECT_FALSE(F().COMcekat->toolTip().isEmpty());
    F().COMcekat->setText("45");
    EXPECT_EQ(Core().settings.portWait, "45");
    EXPECT_EQ(StoredSettings().value("loader/portwait").toString(), "45");
    QTest::keyClicks(F().Hlaseni, "I000001");
    QTest::keyClick(F().Hlaseni, Qt::Key_Return);
    ASSERT_TRUE(WaitIdleAfter(1));
    EXPECT_EQ(Core().LastJobSettings().portWait, std::chrono::seconds(45));
    F().COMcekat->setText("x");
    EXPECT_EQ(StoredSettings().value("loader/portwait").toString(), "45");
    Restart({});
    EXPECT_EQ(F().COMcekat->text(), "45");
}

// A file job shows its per cent on the bar, and its name, per cent, rate and time left on
// the status line; its good end says so.  A command job shows no per cent.
TEST_F(WindowTest, AFileJobShowsItsProgressAndItsGoodEnd) {
    station::FaultSettings slow;
    slow.delayMs = 40;  // so that the display sees the job half-way
    Start({}, slow);
    EXPECT_FALSE(F().ProgressBar->isTextVisible());
    std::string lines;
    for (int i = 0; i < 20; ++i) lines += "I00000" + std::to_string(i % 10) + "\n";
    F().openAnswer = QString::fromStdString(WriteFile("twenty.cmd", lines));
    QTest::mouseClick(F().Soubor, Qt::LeftButton);
    bool sawPart = false;
    ASSERT_TRUE(WaitUntil([&] {
        const QString bar = F().ProgressBar->format();
        const QString status = F().Stav->text();
        if (F().ProgressBar->isTextVisible() && !bar.startsWith("100 %") &&
            status.startsWith(U("twenty.cmd – ") + bar + U(" – zbývá ")))
            sawPart = true;
        return LogCount("=== Dokončeno: ") == 1 && Idle();
    })) << LogText();
    EXPECT_TRUE(sawPart) << "name, per cent and time left shown while the job ran";
    EXPECT_EQ(F().ProgressBar->format(), "100 %");
    EXPECT_TRUE(F().ProgressBar->isTextVisible());
    EXPECT_EQ(F().Stav->text(), "Hotovo: twenty.cmd");
    EXPECT_TRUE(F().Stav->font().bold());

    TypeLine("I000000");
    ASSERT_TRUE(WaitIdleAfter(2));
    EXPECT_FALSE(F().ProgressBar->isTextVisible());
    EXPECT_EQ(F().Stav->text(), "Hotovo");
}

// A failed job cannot be mistaken for a good one: the bar and the status line turn red,
// the status line with the failure's first words.  Opakovat repeats a file that came from
// the command line; a good job afterwards takes the red away.
TEST_F(WindowTest, AFailedJobTurnsTheBarAndTheStatusLineRed) {
    const std::string bad = WriteFile("bad.cmd", "I000000\nXYZ\n");  // "?XYZ" fails it
    Start({bad});
    ASSERT_TRUE(WaitIdleAfter(1));
    ASSERT_EQ(LogCount("=== Přerušeno: "), 1) << LogText();
    const QString status = F().Stav->text();
    EXPECT_TRUE(status.startsWith(U("Přerušeno: "))) << status.toStdString();
    EXPECT_TRUE(status.contains("bad.cmd")) << status.toStdString();
    EXPECT_TRUE(status.contains(U("Negativní odpověď"))) << status.toStdString();
    EXPECT_EQ(F().Stav->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_TRUE(F().Stav->autoFillBackground());
    EXPECT_EQ(F().ProgressBar->palette().color(QPalette::Highlight), QColor(Qt::red));

    ASSERT_FALSE(F().Opakovat->isHidden());
    QTest::mouseClick(F().Opakovat, Qt::LeftButton);
    ASSERT_TRUE(WaitIdleAfter(2));
    EXPECT_EQ(LogCount("- Start: "), 2) << LogText();
    EXPECT_EQ(LogCount("=== Přerušeno: "), 2) << LogText();

    TypeLine("I000000");
    ASSERT_TRUE(WaitIdleAfter(3));
    EXPECT_EQ(F().Stav->text(), "Hotovo");
    EXPECT_FALSE(F().Stav->autoFillBackground());
    EXPECT_NE(F().ProgressBar->palette().color(QPalette::Highlight), QColor(Qt::red));
}

// The form's size is the window's minimum; made larger, the pane takes the room and the
// buttons stay at the bottom.  The pane holds only the rows it shows, its bar reaches the
// log's first line, and a new line does not move the view while the operator reads back.
TEST_F(WindowTest, ThePaneGrowsWithTheWindowAndScrollsBackThroughTheWholeLog) {
    Start();
    F().Timer2->stop();
    EXPECT_EQ(F().minimumSize(), QSize(618, 382));
    const QRect pane = F().Hlaseni->geometry();
    const QPoint protokol = F().Protokol->pos();
    F().resize(618 + 200, 382 + 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(F().Hlaseni->geometry(), pane.adjusted(0, 0, 200, 300));
    EXPECT_EQ(F().Protokol->pos(), protokol + QPoint(200, 300));
    EXPECT_EQ(F().Stav->geometry().bottom() + 1, F().Soubor->y());
    EXPECT_LT(F().Hlaseni->geometry().bottom(), F().Stav->y());

    const int total = 3000;
    while (Core().LogCount() < total) Core().AddLine("line " + std::to_string(Core().LogCount()));
    F().Timer2Timer();
    EXPECT_EQ(F().PaneLineCount(), total);
    const int rows = F().Hlaseni->view().Height();
    EXPECT_GT(rows, 20) << "the taller pane shows more rows";
    EXPECT_EQ(F().PaneShownLines().size(), rows);  // the last rows and the input row
    EXPECT_EQ(F().PaneShownLines()[rows - 2], QString("line %1").arg(total - 1));

    QScrollBar* bar = F().Hlaseni->ScrollBar();
    bar->setValue(bar->minimum());
    QStringList shown = F().PaneShownLines();
    EXPECT_TRUE(shown[0].startsWith(U("*** Spuštěno: "))) << shown[0].toStdString();
    EXPECT_EQ(shown.size(), rows);
    const QStringList lines = F().PaneLines();
    EXPECT_TRUE(lines[0].startsWith(U("*** Spuštěno: "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1000], "line 1000");
    EXPECT_EQ(lines.constLast(), QString("line %1").arg(total - 1));

    // Reading back: a new line goes below, the view stays.
    bar->setValue(bar->maximum() / 2);
    const int value = bar->value();
    shown = F().PaneShownLines();
    Core().AddLine("one more");
    F().Timer2Timer();
    EXPECT_EQ(bar->value(), value);
    EXPECT_EQ(F().PaneShownLines(), shown);
    EXPECT_EQ(F().PaneLines().constLast(), "one more");
}

// A long log read back to its first line and down again: the pane never holds more than the
// rows it shows; lines that arrive meanwhile are there when the view is back at the end,
// where it follows again.
TEST_F(WindowTest, ReadingBackALongLogKeepsThePaneBounded) {
    Start();
    F().Timer2->stop();
    const int total = 5000;
    while (Core().LogCount() < total) Core().AddLine("line " + std::to_string(Core().LogCount()));
    F().Timer2Timer();
    const int rows = F().Hlaseni->view().Height();
    int most = 0;
    const auto held = [&] {
        most = std::max(most, int(F().PaneShownLines().size()));
        return F().PaneShownLines();
    };

    // Page by page to the log's first line.
    for (int page = 0; page < total && !held()[0].startsWith(U("*** Spuštěno: ")); ++page)
        QTest::keyClick(F().Hlaseni, Qt::Key_PageUp);
    ASSERT_TRUE(held()[0].startsWith(U("*** Spuštěno: ")));
    const QStringList first = F().PaneLines().mid(0, rows);
    EXPECT_EQ(held(), first);
    EXPECT_LE(most, rows);

    // Lines that arrive meanwhile wait below.
    Core().AddLine("while reading back");
    F().Timer2Timer();
    EXPECT_EQ(held(), first);

    QScrollBar* bar = F().Hlaseni->ScrollBar();
    bar->setValue(bar->maximum());
    const QStringList lines = held();
    EXPECT_LE(most, rows);
    // Back at the end: the empty input row to type on.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[lines.size() - 3], QString("line %1").arg(total - 1));
    EXPECT_EQ(lines[lines.size() - 2], "while reading back");
    EXPECT_EQ(lines.constLast(), "");
    // At the end, the pane follows again.
    Core().AddLine("following again");
    F().Timer2Timer();
    EXPECT_EQ(F().PaneLines().constLast(), "following again");
    EXPECT_EQ(held()[held().size() - 2], "following again");
    EXPECT_EQ(bar->value(), bar->maximum());
}

// Ctrl+F searches the whole run log, not only the rows shown: a match out of view is brought
// into it and selected; F3 finds the next one; no match says so in the box.  Ctrl+Home shows
// the log's first lines, Ctrl+End goes back to the end.
TEST_F(WindowTest, CtrlFFindsInTheWholeLogAndCtrlHomeAndEndMove) {
    Start();
    F().Timer2->stop();
    while (Core().LogCount() < 3000) Core().AddLine("line " + std::to_string(Core().LogCount()));
    F().Timer2Timer();
    ASSERT_EQ(F().PaneLineCount(), 3000);
    const int rows = F().Hlaseni->view().Height();

    QTest::keyClick(F().Hlaseni, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(F().HlaseniHledat->isVisible());
    EXPECT_EQ(F().focusWidget(), F().HlaseniHledat);
    QTest::keyClicks(F().HlaseniHledat, "LINE 17");
    QTest::keyClick(F().HlaseniHledat, Qt::Key_Return);
    QTextCursor found = F().Hlaseni->textCursor();
    EXPECT_EQ(found.selectedText(), "line 17");
    EXPECT_EQ(found.block().text(), "line 17");
    QTest::keyClick(F().HlaseniHledat, Qt::Key_F3);
    EXPECT_EQ(F().Hlaseni->textCursor().block().text(), "line 170");

    F().HlaseniHledat->setText("zzz");
    QTest::keyClick(F().HlaseniHledat, Qt::Key_Return);
    EXPECT_EQ(F().HlaseniHledat->toolTip(), U("Nenalezeno: zzz"));
    QTest::keyClick(F().HlaseniHledat, Qt::Key_Escape);
    EXPECT_FALSE(F().HlaseniHledat->isVisible());
    EXPECT_EQ(F().focusWidget(), F().Hlaseni);

    QTest::keyClick(F().Hlaseni, Qt::Key_End, Qt::ControlModifier);
    QStringList lines = F().PaneShownLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.constLast(), "");
    EXPECT_EQ(lines[lines.size() - 2], "line 2999");
    QTest::keyClick(F().Hlaseni, Qt::Key_Home, Qt::ControlModifier);
    lines = F().PaneShownLines();
    EXPECT_TRUE(lines[0].startsWith(U("*** Spuštěno: "))) << lines[0].toStdString();
    EXPECT_LE(lines.size(), rows);
}

// Pictures of the window as CI keeps them (under the build's screenshots folder): a download
// under way, a download that failed with its red bar, and a log read back and searched.
TEST_F(WindowTest, Screenshots) {
    const QString folder = QStringLiteral(KOVRIN_SCREENSHOTS);
    ASSERT_TRUE(QDir().mkpath(folder));
    station::FaultSettings slow;
    slow.delayMs = 80;  // so that the download is on screen for a while
    Start({}, slow);
    std::string image;
    {
        std::ifstream in(std::string(KOVRIN_SOURCE_DIR) + "/demo/sample.s24", std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(image.empty());
    F().openAnswer = QString::fromStdString(WriteFile("sample.s24", image));
    QTest::mouseClick(F().Soubor, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] {
        const QString bar = F().ProgressBar->format();
        return F().ProgressBar->isTextVisible() && bar != "0 %" && bar != "100 %" &&
               F().Stav->text().contains(U("zbývá"));
    })) << LogText();
    EXPECT_TRUE(F().grab().save(folder + "/download.png"));
    ASSERT_TRUE(WaitIdleAfter(1));
    // The end line counts every data byte of the image: the S2 records' data, each record's
    // count less its three address bytes and its checksum.
    std::size_t dataBytes = 0;
    std::istringstream lines(image);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("S2")) dataBytes += std::stoul(line.substr(2, 2), nullptr, 16) - 4;
    EXPECT_EQ(F().Stav->text(), U("Hotovo: sample.s24 – ") + QString::number(dataBytes) + " B");
    EXPECT_EQ(F().ProgressBar->format(), "100 %");
    EXPECT_EQ(F().ProgressBar->value(), F().ProgressBar->maximum());

    // A bad record half-way: the job fails there, the bar stays red where it stopped.
    const auto half = image.find("\nS2", image.size() / 2);
    ASSERT_NE(half, std::string::npos);
    std::string broken = image;
    broken.insert(half + 1, "S2XYZ\r\n");
    F().openAnswer = QString::fromStdString(WriteFile("broken.s24", broken));
    QTest::mouseClick(F().Soubor, Qt::LeftButton);
    ASSERT_TRUE(WaitIdleAfter(2));
    ASSERT_EQ(F().ProgressBar->palette().color(QPalette::Highlight), QColor(Qt::red));
    EXPECT_EQ(F().Stav->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_TRUE(F().grab().save(folder + "/failure.png"));

    // Read back to the first download's lines and searched.
    QTest::keyClick(F().Hlaseni, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(F().Hlaseni, Qt::Key_F, Qt::ControlModifier);
    F().HlaseniHledat->setText(U("ODPOVĚĎ"));  // case-blind for Czech letters too
    QTest::keyClick(F().HlaseniHledat, Qt::Key_Return);
    EXPECT_TRUE(F().Hlaseni->textCursor().hasSelection());
    EXPECT_TRUE(F().grab().save(folder + "/searched.png"));
}

// --help and --version print and exit without a window; Qt's own options still work.
TEST(WindowProgram, HelpAndVersionPrintAndExit) {
    for (const QStringList& args :
         {QStringList{"--version"}, QStringList{"-platform", "offscreen", "--version"}}) {
        QProcess kovrin;
        kovrin.start(KOVRIN_PROGRAM, args);
        ASSERT_TRUE(kovrin.waitForFinished(30000));
        EXPECT_EQ(kovrin.exitCode(), 0);
        EXPECT_EQ(kovrin.readAllStandardOutput(), "kovrin 0.91\n");
    }
    QProcess help;
    help.start(KOVRIN_PROGRAM, {"COM2", "--help"});
    ASSERT_TRUE(help.waitForFinished(30000));
    EXPECT_EQ(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    EXPECT_TRUE(text.startsWith("Usage: kovrin ")) << text.toStdString();
    EXPECT_TRUE(text.contains("--port DEVICE")) << text.toStdString();
    EXPECT_TRUE(text.contains("COM1..COM256")) << text.toStdString();

    QProcess usage;
    usage.start(KOVRIN_PROGRAM, {"--port"});
    ASSERT_TRUE(usage.waitForFinished(30000));
    EXPECT_EQ(usage.exitCode(), 2);
    EXPECT_TRUE(usage.readAllStandardError().startsWith("kovrin: --port needs a device\n"));
}

// The port list shows the ports found, each once: by its COM name, else its stable name,
// else its device, COM names first; each tool tip names the device.  It reads the ports
// each time it opens; the operator's selection stays, and nothing of it runs the settings
// handler.
TEST(PortListTest, ShowsThePortsFoundAndKeepsTheSelection) {
    QWidget parent;
    PortList list(&parent);
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    PortInfo uart;
    uart.device = "/dev/ttyS0";
    uart.driver = "serial";
    uart.description = "16550A UART";
    uart.comName = "COM1";
    PortInfo ftdi;
    ftdi.device = "/dev/ttyUSB0";
    ftdi.byId = byId;
    ftdi.driver = "ftdi_sio";
    ftdi.description = "FTDI FT232R USB UART 0403:6001 serial A50285BI";
    PortInfo acm;
    acm.device = "/dev/ttyACM0";
    acm.driver = "cdc_acm";
    acm.description = "Arduino 2341:0043";
    PortInfo windows;
    windows.device = windows.comName = "COM12";
    windows.description = "USB Serial Port (COM12)";
    std::vector<PortInfo> ports = {acm, windows, uart, ftdi};
    list.listPorts = [&] { return ports; };
    int activated = 0;
    QObject::connect(&list, &QComboBox::activated, [&] { ++activated; });
    parent.show();

    const auto items = [&] {
        QStringList all;
        for (int i = 0; i < list.count(); ++i) all << list.itemText(i);
        return all;
    };
    list.showPopup();
    EXPECT_EQ(items(),
              (QStringList{"COM1", "COM12", "/dev/ttyACM0", QString::fromStdString(byId)}));
    EXPECT_EQ(list.itemData(0, Qt::ToolTipRole).toString(), "/dev/ttyS0  serial  16550A UART");
    EXPECT_EQ(list.itemData(1, Qt::ToolTipRole).toString(), "USB Serial Port (COM12)");
    EXPECT_EQ(list.itemData(3, Qt::ToolTipRole).toString(),
              "/dev/ttyUSB0  ftdi_sio  FTDI FT232R USB UART 0403:6001 serial A50285BI");
    EXPECT_GE(list.view()->minimumWidth(), list.view()->sizeHintForColumn(0));
    EXPECT_GT(list.view()->minimumWidth(), list.width()) << "long names show whole";
    list.hidePopup();

    // The adapter is chosen, then unplugged; another one appears.
    list.Select(QString::fromStdString(byId));
    EXPECT_TRUE(list.toolTip().startsWith(QString::fromStdString(byId) + "\n/dev/ttyUSB0"));
    ports = {acm};
    list.showPopup();
    EXPECT_EQ(items(), (QStringList{"/dev/ttyACM0", QString::fromStdString(byId)}));
    EXPECT_EQ(list.currentText(), QString::fromStdString(byId));
    list.hidePopup();
    EXPECT_EQ(activated, 0);
}

// The window shows the chosen port whole under the box, with the device it opens; a port
// named by --port is chosen over the arguments and named in the run log.
TEST_F(WindowTest, APortNamedByItsDeviceIsShownWholeAndNamedInTheLog) {
    Open();
    const QString device = QString::fromStdString(pty_->SlavePath());
    // A station address reopens the port while the arguments are applied: the port named
    // by --port is the one opened then too, never the port of the settings before.
    F().FormCreate({"COM3", "D5", "b9600"}, pty_->SlavePath());
    ASSERT_TRUE(F().messages.isEmpty()) << F().messages.join('\n').toStdString();
    EXPECT_TRUE(port_.IsOpen());
    EXPECT_EQ(F().COMport->currentText(), device);
    EXPECT_EQ(F().COMrychlost->currentText(), "9600");
    EXPECT_EQ(F().COMadrstanice->text(), "5");
    EXPECT_EQ(Log()[3], "Port: " + pty_->SlavePath());
    EXPECT_TRUE(F().COMzarizeni->text().startsWith(device))
        << F().COMzarizeni->text().toStdString();

    // A long stable name, as an argument: the list's popup and the line show it whole.
    const QString link = dir_.path() + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    ASSERT_TRUE(QFile::link(device, link));
    Restart({link.toStdString()}, false);
    ASSERT_TRUE(F().messages.isEmpty()) << F().messages.join('\n').toStdString();
    EXPECT_EQ(F().COMport->currentText(), link);
    EXPECT_EQ(F().COMzarizeni->text(), link);
    EXPECT_GE(F().COMzarizeni->width(), F().COMzarizeni->sizeHint().width())
        << "the whole name fits the line";
}

}  // namespace
}  // namespace kovrin
