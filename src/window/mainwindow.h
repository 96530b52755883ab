// TForm1: the operator's window.  It draws the controls and forwards their events to the
// console core (console.h), which holds every rule; the core asks back through ConsoleView
// for the control states and the display updates.
//
// Layout: the reference positions and sizes at 96 DPI, placed absolutely; Qt scales them
// on denser screens.  The reference size is the window's minimum: made larger, the group
// boxes, the bar, the status line and the message pane grow with it, and the buttons keep
// their places at the bottom (Protokol and Varovani at the right).
//
// The message pane keeps the tail of the run log (paneTail lines) while it follows the
// end; scrolled to its top, it reads the older lines from the core (Console::LogLines) a
// chunk at a time, so the run log can be read back from its first line without the pane
// holding a copy of a long run.  While the operator reads back, new lines are added below
// without moving the view.  The pane holds at most paneMax lines: reading back further lets
// go of its newest lines, which it reads again when scrolled down to them; a key typed into
// the pane meanwhile brings it back to the end.
//
// Below the pane, the status line Stav tells what runs and how it ended: a file job's name,
// per cent, data rate and time left; "Hotovo" after a good job; after a failed one the
// status line and the bar turn red, with the failure's first line.  Control names are the form's
// names, public like a form's fields, so tests can reach them.
//
// Thread contract: everything runs on the window's (GUI) thread.  The worker's and the
// port object's shared fields are read through the core (atomic words, the run log's
// lock).
//
// Failures raised by a handler (opening the port from a settings control, a refused job
// start, a log file that cannot be written) are shown in a message box, with the system's
// reason on a second line where there is one; the window goes on.  While the port is
// closed by a failure, the port box shows it (red text, the reason in its tool tip).
//
// Remembered between starts (QSettings, organisation and application "kovrin", INI format):
// the port settings the operator last opened successfully (written when the window closes),
// the last file loaded and the read-back switch (written when they change).  FormCreate
// starts from them; the command line overrides them for the run and is not remembered
// itself.
#pragma once

#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/pace.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kovrin {

class PortList;
class TPanel;

class TForm1 : public QWidget, public ConsoleView {
    Q_OBJECT

  public:
    // Builds the form and the console core (the port object, the run log, the queue and
    // the suspended worker), and starts both timers (they tick once the event loop runs).
    explicit TForm1(QWidget* parent = nullptr);
    // The same with a port object owned by the caller (tests), which must outlive the form.
    explicit TForm1(Tucom& port, QWidget* parent = nullptr);
    // FormDestroy when it has not run yet.
    ~TForm1() override;

    // The start-up handler: takes the remembered settings (when rememberSettings), then the
    // core's StartUp (applies the arguments, code-page-1250 texts without the program name;
    // opens the port; writes the header lines), then shows the settings the core holds.  A
    // failure is shown in a message box and in the port box.
    // port: the program's --port, selected after the arguments (empty: none).
    void FormCreate(const std::vector<std::string>& args, const std::string& port = {});

    // Whether the settings and the last file are read and kept with QSettings (on by
    // default).
    bool rememberSettings = true;

    // Handlers, under the form's names; each calls the core (COMportChange: ReopenPort,
    // Timer2Timer: Tick, SouborClick: ForgetFile and LoadFile, OpakovatClick: Repeat,
    // ProtokolClick: CheckSave and SaveLog, StopClick: Stop, VarovaniClick: ClearWarning,
    // COMRxEClick: ClearLineError; the pane's HlaseniKeyPress: KeyInPane).
    void COMportChange();
    void Timer1Timer();
    void Timer2Timer();
    void COMRxEClick();
    void VarovaniClick();
    void StopClick();
    void SouborClick();
    void OpakovatClick();
    void ProtokolClick();
    // The trace switch: on, every telegram goes to TraceFileName() (appended, so that
    // switching it off and on keeps the earlier part); off, the file is closed.  The port
    // is reopened for the change.  The box shows whether a trace really runs.
    void COMZaznamClick();
    // The read-back switch: taken into the core's settings for the next job and kept at
    // once (console/remembered.h).
    void COMOveritClick();
    // The wait for a failed port (Čekat, seconds): taken for the next job and kept at once.
    void COMcekatChange();
    // The live list (Console::StartScan); ScanFinished offers the stations found in a menu
    // under the button, and the one chosen becomes the station address.
    void COMhledatClick();
    // Keeps the settings the operator opened, stops the timers and frees the core: terminate, stop,
    // resume and wait for the worker, then free it, the queue, the run log and the port object it
    // owns.  Runs once.
    void FormDestroy();

    // The lines the pane keeps while it follows the log, and the most it holds read back
    // (tests make them smaller); the lines read back at a time.
    int paneTail = 1000;
    int paneMax = 50000;
    static constexpr int kScrollBackChunk = 500;

    Console& core() { return *core_; }
    // The pane's lines: its blocks, less the empty block after the last line break.
    QStringList PaneLines() const;
    int PaneLineCount() const;

    // Controls, in the form's order.
    QGroupBox* Komunikace;
    QLabel* Label1;
    PortList* COMport;
    QLabel* Label4;
    QComboBox* COMrychlost;
    QLabel* Label2;
    QComboBox* COMparita;
    QLabel* Label3;
    QLineEdit* COMtimeout;
    QCheckBox* COMRTS;
    QLabel* Label6;
    QLineEdit* COMadrstanice;
    QLabel* Label5;
    QLineEdit* COMzdrojadr;
    // The live list, beside the station address.
    QPushButton* COMhledat;
    QCheckBox* COMZaznam;  // the telegram trace, off at start
    QCheckBox* COMOverit;  // read-back after the download, remembered
    QLabel* Label7;
    QLineEdit* COMcekat;  // seconds to wait for a port that failed during a job, remembered
    QLabel* COMzarizeni;  // the chosen port whole, the device it opens and its description
    TPanel* COMTxD;
    TPanel* COMRxE;
    TPanel* COMRxD;
    QProgressBar* ProgressBar;
    QFrame* Ovladani;
    QPlainTextEdit* Hlaseni;
    QLabel* Stav;  // the status line: the running job, or how the last one ended
    QPushButton* Soubor;
    QPushButton* Opakovat;
    QPushButton* Stop;
    QPushButton* Protokol;
    TPanel* Varovani;
    QTimer* Timer1;
    QTimer* Timer2;
    // The file dialogs, while one is shown (nullptr otherwise).
    QFileDialog* DialogOtevri = nullptr;
    QFileDialog* DialogUloz = nullptr;

    // ConsoleView: the control states and the display half of Timer2.
    void ApplyBusy(bool readOnlyPane) override;
    void ApplyIdleAfterJob(bool fileRemembered) override;
    void ApplyIdleAfterRejected() override;
    void HideOpakovat() override;
    void ShowLineErrorMark() override;
    void SetTxdVisible(bool jobRunning) override;
    void AppendLogLine(std::string_view line) override;
    void SetWarningVisible(bool warning) override;
    void SetProgress(int maximum, int position) override;
    void SetJobProgress(const JobProgress& progress) override;
    void JobStarted(std::string_view fileName) override;
    void JobEnded(const JobEnd& end) override;
    void ScanFinished(const std::vector<ScanReport>& reports) override;
    std::optional<std::string> AskPassword(std::string_view keyFile) override;

  protected:
    // The modal parts, replaceable in tests.  The dialogs return false when cancelled and
    // otherwise set name to the chosen file (in the file system's encoding).
    virtual bool ExecuteOpenDialog(QString& name);
    virtual bool ExecuteSaveDialog(QString& name);
    // text is Unicode; error selects the error box of a failure, else a plain message.
    virtual void ShowMessage(const QString& text, bool error);
    // The trace file: "kovrin-trace.txt" in the directory where the run log is saved
    // (the last one chosen in DialogUloz, at first the working directory).
    virtual QString TraceFileName() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // FormKeyPress
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    TForm1(Tucom* port, QWidget* parent);
    void BuildKomunikace();
    void BuildOvladani();
    void SetTabOrder();
    void Connect();
    void ShowSettings();
    void ReadSettings();
    void ShowPortState();
    void RestoreSettings();
    // The Protokol button's context menu: the operator and the signing key, kept at once.
    void ProtokolMenu(const QPoint& at);
    void KeepLogSettings();
    void RememberSettings();
    void KeepRememberedFile();
    void ShowTraceHint();
    bool HlaseniKeyPress(QKeyEvent* event);
    void LayOut();
    // Adds a line at the end of the pane; logLine marks a run-log line.  The view follows
    // only when it was at the end.
    void AddPaneLine(const QString& line, bool logLine = false);
    bool PaneAtEnd() const;
    void TrimPane(int keep);
    void DropPaneBottom(int lines);
    void ScrollBack();
    void ScrollForward();
    void ReattachPane();
    void ShowStatus(const QString& text, const QString& tip, int kind);
    void SetBarFailed(bool failed);
    // Runs a handler; a failure it raises is shown in an error message box.
    template <typename F>
    void Guard(F&& handler);

    // readTimeoutMs: the port's read time-out, from the same Status() as `active`.
    void PaceTimer1(bool active, int readTimeoutMs);

    std::unique_ptr<Console> core_;
    bool busy_ = false;  // the busy controls are shown
    IndicatorPace pace_;
    QString openDirectory_;  // where DialogOtevri opens: the last file's directory
    QString saveName_;       // the name DialogUloz suggests: "protokol.txt", then the last chosen
    QString progressText_;   // the text on the progress bar
    QString statusText_;     // the status line's text as last set
    int statusKind_ = -1;    // and its kind (StatusKind in mainwindow.cpp)
    QString jobFile_;        // the file of the running or last job; empty for a command job
    JobProgress lastProgress_;
    int paneLogFirst_ = 0;       // run-log index of the oldest run-log line in the pane
    bool paneFollows_ = true;    // the pane shows the log's end and keeps showing it
    bool paneDetached_ = false;  // read back past paneMax lines: the log's end is not held
    int paneLogEnd_ = 0;         // while detached: run-log index after the newest line held
    bool paneEditing_ = false;   // the window itself changes the pane
    QString keptFile_;           // the last file as kept in the remembered settings
    // The settings an operator's change last opened, until FormDestroy keeps them.
    std::optional<Settings> openedSettings_;
};

}  // namespace kovrin
