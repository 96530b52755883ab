// TForm1: the operator's window.  It draws the controls and forwards their events to the
// form model (console/formmodel.h), which holds every rule and the console core; the model
// hands back one FormState to draw (FormView::Render) and the run log's lines for the pane.
//
// Layout: the reference positions and sizes at 96 DPI, placed absolutely; Qt scales them
// on denser screens.  The reference size is the window's minimum: made larger, the group
// boxes, the bar, the status line and the message pane grow with it, and the buttons keep
// their places at the bottom (Protokol and Varovani at the right).
//
// The message pane (messagepane.h) keeps the tail of the run log (paneTail lines) while it
// follows the end and reads older lines back through the core when scrolled to its top,
// holding at most paneMax lines; a key typed into a pane read back that far brings it back
// to the end.  Ctrl+Home reads the log's first lines,
// Ctrl+End goes back to the end; Ctrl+F opens the find box over the pane's corner, which
// searches the whole run log (console/logview.h) from the line at the pane's top, Enter or
// F3 for the next match, Esc to close it.
//
// Below the pane, the status line Stav tells what runs and how it ended, as the model words
// it (red after a failure, green after a good end).  Control names are the form's names,
// public like a form's fields, so tests can reach them.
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
// Remembered between starts in QSettings (organisation and application "kovrin", INI
// format), by the model's policy (console/formmodel.h).
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/formmodel.h"
#include "console/logview.h"
#include "window/messagepane.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kovrin {

class PortList;
class TPanel;

class TForm1 : public QWidget, public FormView {
    Q_OBJECT

  public:
    // Builds the form and the model with its console core (the port object, the run log,
    // the queue and the suspended worker), and starts both timers (they tick once the event
    // loop runs).
    explicit TForm1(QWidget* parent = nullptr);
    // The same with a port object owned by the caller (tests), which must outlive the form.
    explicit TForm1(Tucom& port, QWidget* parent = nullptr);
    // FormDestroy when it has not run yet.
    ~TForm1() override;

    // The start-up handler (FormModel::FormCreate), then the focus in the pane.
    // port: the program's --port, selected after the arguments (empty: none).
    void FormCreate(const std::vector<std::string>& args, const std::string& port = {});

    // Whether the settings and the last file are read and kept with QSettings (on by
    // default).
    bool rememberSettings = true;

    // Handlers, under the form's names; each passes the event to the model.
    void COMportChange();
    void Timer1Timer();
    void Timer2Timer();
    void COMRxEClick();
    void VarovaniClick();
    void StopClick();
    void SouborClick();
    void OpakovatClick();
    void ProtokolClick();
    // The trace switch, into TraceFileName().
    void COMZaznamClick();
    void COMOveritClick();
    void COMcekatChange();
    // The live list; the stations found are offered in a menu under the button, and the one
    // chosen becomes the station address.
    void COMhledatClick();
    void FormDestroy();

    // The lines the pane keeps while it follows the log, and the most it holds read back
    // (tests make them smaller).
    int paneTail = 1000;
    int paneMax = 50000;

    Console& core() { return model_->core(); }
    FormModel& model() { return *model_; }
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
    MessagePane* Hlaseni;
    QLineEdit* HlaseniHledat;  // the find box, open after Ctrl+F
    QLabel* Stav;              // the status line: the running job, or how the last one ended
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

    // FormView.
    void Render(const FormState& state) override;
    void ShowSettings(const Settings& settings) override;
    void ReadSettings(Settings& settings) override;
    void AppendPaneLine(std::string_view line, bool logLine) override;
    void PaneReady() override;
    void ShowMessage(std::string_view text, bool error) override;
    std::optional<std::string> ChooseFileToLoad(const std::string& folder) override;
    std::optional<std::string> ChooseSaveName(const std::string& suggested) override;
    std::optional<std::string> AskPassword(std::string_view keyFile) override;
    void OfferStations(const std::vector<StationOffer>& stations) override;
    std::string AbsoluteName(const std::string& name) const override;

  protected:
    // The modal parts, replaceable in tests.  The dialogs return false when cancelled and
    // otherwise set name to the chosen file (in the file system's encoding).
    virtual bool ExecuteOpenDialog(QString& name);
    virtual bool ExecuteSaveDialog(QString& name);
    // text is Unicode; error selects the error box of a failure, else a plain message.
    virtual void ShowMessage(const QString& text, bool error);
    // The trace file: the model's (beside the run log last saved), made absolute.
    virtual QString TraceFileName() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // FormKeyPress
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    TForm1(Tucom* port, QWidget* parent);
    // The controls, built as the reference form places them (formbuild.cpp).
    void BuildForm();
    void BuildKomunikace();
    void BuildOvladani();
    void SetTabOrder();
    void Connect();
    void ShowPortState();
    // The Protokol button's context menu: the operator, the signing key and the JSON record.
    void ProtokolMenu(const QPoint& at);
    bool HlaseniKeyPress(QKeyEvent* event);
    void LayOut();
    void ShowStatus(const FormState& state);
    void OpenFind();
    void FindNext();
    bool Busy() const { return !model_->state().settingsEnabled; }

    std::unique_ptr<RememberedStore> store_;
    std::unique_ptr<FormModel> model_;
    // The search over the whole run log, read through the core.
    LogView finder_{[this](int first, int count) { return core().LogLines(first, count); }};
    QString openDirectory_;                 // where DialogOtevri opens
    QString saveName_;                      // the name DialogUloz suggests
    std::optional<StatusKind> statusKind_;  // the status line's kind as last drawn
    std::string shownPortFailure_;          // the port box's failure as last drawn
};

}  // namespace kovrin
