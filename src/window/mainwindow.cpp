/*
 * Connects the form's controls to the FormModel and draws the model's state. An operator's action
 * goes from a Qt signal through a small handler to the model; the state comes back through Render,
 * which sets the controls from a FormState. The controls must be built before the model, and the
 * model must exist before signals are connected and timers started. Texts cross between code page
 * 1250 and Qt's strings here. FormDestroy ends the model's work, so handlers that use the core or
 * may run late ask model_->Alive() first.
 */
#include "window/mainwindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>

#include "console/formtexts.h"
#include "console/logview.h"
#include "window/cptext.h"
#include "window/messagepane.h"
#include "window/panel.h"
#include "window/portlist.h"

namespace kovrin {

namespace {

// The remembered values in QSettings: organisation and application "kovrin", INI format.
class SettingsStore : public RememberedStore {
  public:
    // A missing key gives nullopt, which keeps a value that was never stored apart from one stored
    // empty.
    std::optional<std::string> Read(std::string_view key) override {
        const QSettings stored = File();
        const QString k = Key(key);
        if (!stored.contains(k)) return std::nullopt;
        return ToCp(stored.value(k).toString());
    }
    void Write(std::string_view key, const std::string& value) override {
        // The temporary QSettings is destroyed at the end of the statement and writes its change
        // out then.
        File().setValue(Key(key), FromCp(value));
    }

  private:
    // QSettings cannot be copied; the returned object is built directly in the caller's place.
    static QSettings File() {
        return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kovrin"),
                         QStringLiteral("kovrin"));
    }
    static QString Key(std::string_view key) {
        // The size is passed because a string_view need not end in a zero.
        return QString::fromLatin1(key.data(), qsizetype(key.size()));
    }
};

// The key as the pane's key handler numbers it: the character it types, 27 for Esc, 13
// for Enter (either key), 10 for a line feed (Ctrl+J); 0 for keys that type nothing.
int KeyCode(const QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        default:
            break;
    }
    // The first UTF-16 unit is the code, so A gives 65; an arrow key has no text and gives 0.
    const QString text = event->text();
    return text.isEmpty() ? 0 : text.at(0).unicode();
}

}  // namespace

// Without a port the model is built by its constructor that takes none; both public constructors
// end in the private one below.
TForm1::TForm1(QWidget* parent) : TForm1(nullptr, parent) {}

TForm1::TForm1(Tucom& port, QWidget* parent) : TForm1(&port, parent) {}

// The order matters: BuildForm makes the controls that the later steps touch, and the message
// pane's callbacks test model_ because they exist before it does. Connect follows the model, since
// the handlers call it without a null check, and the timers start last, when there is a drawn form
// to update.
TForm1::TForm1(Tucom* port, QWidget* parent) : QWidget(parent) {
    BuildForm();
    store_ = std::make_unique<SettingsStore>();
    model_ = port ? std::make_unique<FormModel>(*this, store_.get(), *port)
                  : std::make_unique<FormModel>(*this, store_.get());
    Connect();
    ShowSettings(core().settings);
    Render(model_->state());
    LayOut();
    Timer1->start();
    Timer2->start();
    Hlaseni->setFocus();
}

// Covers a window destroyed without having been closed; after a close, FormDestroy returns at
// once.
TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::Connect() {
    // Only the operator's actions run the settings handler: `activated` and `clicked` are
    // not emitted for a selection made from code, and ShowSettings blocks the boxes'
    // textChanged while it fills them.
    const auto change = [this] { COMportChange(); };
    // The lambda drops the signals' arguments, so one handler serves list, edit and check boxes
    // and the settings are read as a whole.
    connect(COMport, &QComboBox::activated, this, change);
    connect(COMrychlost, &QComboBox::activated, this, change);
    connect(COMparita, &QComboBox::activated, this, change);
    connect(COMtimeout, &QLineEdit::textChanged, this, change);
    connect(COMRTS, &QCheckBox::clicked, this, change);
    connect(COMadrstanice, &QLineEdit::textChanged, this, change);
    connect(COMzdrojadr, &QLineEdit::textChanged, this, change);

    connect(COMZaznam, &QCheckBox::clicked, this, &TForm1::COMZaznamClick);
    connect(COMOverit, &QCheckBox::clicked, this, &TForm1::COMOveritClick);
    // The wait and the read-back box have handlers of their own and do not go through
    // COMportChange.
    connect(COMcekat, &QLineEdit::textChanged, this, &TForm1::COMcekatChange);
    connect(COMhledat, &QPushButton::clicked, this, &TForm1::COMhledatClick);
    connect(COMRxE, &TPanel::clicked, this, &TForm1::COMRxEClick);
    connect(Varovani, &TPanel::clicked, this, &TForm1::VarovaniClick);
    connect(Soubor, &QPushButton::clicked, this, &TForm1::SouborClick);
    connect(Opakovat, &QPushButton::clicked, this, &TForm1::OpakovatClick);
    connect(Stop, &QPushButton::clicked, this, &TForm1::StopClick);
    connect(Protokol, &QPushButton::clicked, this, &TForm1::ProtokolClick);
    // Without this policy the button would not emit customContextMenuRequested.
    Protokol->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Protokol, &QWidget::customContextMenuRequested, this, &TForm1::ProtokolMenu);
    connect(HlaseniHledat, &QLineEdit::returnPressed, this, &TForm1::FindNext);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);

    // The chosen port's line follows the list (the operator's choice and a choice from code).
    connect(COMport, &QComboBox::currentIndexChanged, this, [this] { ShowPortState(); });
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

// Shows the settings in the controls, without running the handlers.
void TForm1::ShowSettings(const Settings& s) {
    // The blockers last until the function returns, so they cover the setters below.
    const QSignalBlocker b1(COMport), b2(COMrychlost), b3(COMparita), b4(COMtimeout), b5(COMRTS),
        b6(COMadrstanice), b7(COMzdrojadr), b8(COMOverit), b9(COMcekat);
    COMport->Select(FromCp(s.port));
    COMrychlost->setCurrentIndex(s.speedItem);
    COMparita->setCurrentIndex(s.parityItem);
    COMtimeout->setText(FromCp(s.timeout));
    COMRTS->setChecked(s.rtscts);
    COMadrstanice->setText(FromCp(s.station));
    COMzdrojadr->setText(FromCp(s.source));
    COMOverit->setChecked(s.readBack);
    COMcekat->setText(FromCp(s.portWait));
    // Called by hand because the blocked port list does not emit currentIndexChanged.
    ShowPortState();
}

// The reverse of ShowSettings: texts are taken as typed, without checking, and a list with nothing
// selected gives the index -1.
void TForm1::ReadSettings(Settings& s) {
    s.port = ToCp(COMport->currentText());
    s.speedItem = COMrychlost->currentIndex();
    s.parityItem = COMparita->currentIndex();
    s.timeout = ToCp(COMtimeout->text());
    s.rtscts = COMRTS->isChecked();
    s.station = ToCp(COMadrstanice->text());
    s.source = ToCp(COMzdrojadr->text());
    s.readBack = COMOverit->isChecked();
    s.portWait = ToCp(COMcekat->text());
}

void TForm1::FormCreate(const std::vector<std::string>& args, const std::string& port) {
    // Set ahead of the model's FormCreate so that the choice is already in force while that call
    // runs.
    model_->remember = rememberSettings;
    model_->FormCreate(args, port);
    Hlaseni->setFocus();
}

void TForm1::COMportChange() {
    // The model goes first, because ShowPortState reads the failure text from its state.
    model_->COMportChange();
    ShowPortState();
}

// The port box and the line under it: the chosen port whole with the device it opens, or
// in red why it could not be opened.
void TForm1::ShowPortState() {
    // The list's signal can still arrive after FormDestroy, when the model's answers are no longer
    // to be asked for.
    if (!model_->Alive()) return;
    const QString failure = FromCp(model_->state().portFailure);
    COMport->ShowFailure(failure);
    QPalette palette = COMzarizeni->palette();
    // An empty failure text means there is no failure, so the colour returns to black by the same
    // path.
    palette.setColor(QPalette::WindowText, failure.isEmpty() ? QColor(Qt::black) : QColor(Qt::red));
    COMzarizeni->setPalette(palette);
    const QString text =
        FromCp(model_->PortLine(ToCp(COMport->currentText()), ToCp(COMport->ItemDescription())));
    COMzarizeni->setText(text);
    // The tooltip repeats the line for a text wider than the label.
    COMzarizeni->setToolTip(text);
}

void TForm1::COMOveritClick() {
    model_->COMOveritClick(COMOverit->isChecked());
}

// Runs at each change of the text, so typing 12 passes first 1 and then 12.
void TForm1::COMcekatChange() {
    model_->COMcekatChange(ToCp(COMcekat->text()));
}

void TForm1::ProtokolMenu(const QPoint& at) {
    if (!model_->Alive()) return;
    QMenu menu(this);
    QAction* who = menu.addAction(FromCp(txt::kMenuOperator) + FromCp(core().OperatorShown()));
    const QString keyFile = FromCp(core().SignKeyFile());
    QAction* key = menu.addAction(FromCp(txt::kMenuSignKey) +
                                  (keyFile.isEmpty() ? QString() : " (" + keyFile + ")"));
    QAction* none = menu.addAction(FromCp(txt::kMenuNoSignKey));
    // Removing the key is offered just when a key file is set.
    none->setEnabled(!keyFile.isEmpty());
    menu.addSeparator();
    QAction* record = menu.addAction(FromCp(txt::kMenuRecord));
    record->setCheckable(true);
    record->setChecked(model_->RecordBesideLog());
    // exec runs its own event loop, so timers and a close can act while the menu is open; hence
    // the second Alive check. A menu closed without a choice gives null.
    QAction* chosen = menu.exec(Protokol->mapToGlobal(at));
    if (!chosen || !model_->Alive()) return;
    if (chosen == who) {
        bool ok = false;
        const QString name =
            QInputDialog::getText(this, FromCp(txt::kOperatorTitle), FromCp(txt::kOperatorPrompt),
                                  QLineEdit::Normal, FromCp(core().operatorName), &ok);
        // ok tells a cancelled dialog from an emptied name: an empty name confirmed with OK is
        // passed on.
        if (ok) model_->SetOperator(ToCp(name.trimmed()));
    } else if (chosen == key) {
        const QString name =
            QFileDialog::getOpenFileName(this, FromCp(txt::kSignKeyTitle), keyFile,
                                         FromCp(txt::kKeyFiles) + ";;" + FromCp(txt::kAllFiles));
        // A cancelled file dialog returns an empty name, which leaves the present key file as it
        // is.
        if (!name.isEmpty()) model_->SetSignKeyFile(ToCp(name));
    } else if (chosen == none) {
        // An empty name stands for no key file.
        model_->SetSignKeyFile({});
    } else if (chosen == record) {
        // The click has already toggled the checkable action, so isChecked is the new state.
        model_->SetRecordBesideLog(record->isChecked());
    }
}

// A cancelled dialog gives nullopt, while an empty password confirmed with OK gives an empty
// string.
std::optional<std::string> TForm1::AskPassword(std::string_view keyFile) {
    bool ok = false;
    QString password = QInputDialog::getText(this, FromCp(txt::kPasswordTitle),
                                             FromCp(txt::kPasswordPrompt) + FromCp(keyFile),
                                             QLineEdit::Password, QString(), &ok);
    if (!ok) return std::nullopt;
    // The password goes out as UTF-8, unlike the form's other texts, which become code page 1250.
    QByteArray bytes = password.toUtf8();
    std::string text(bytes.constData(), std::size_t(bytes.size()));
    // The result must be copied out before the two fills, which overwrite this function's working
    // buffers with zeros.
    bytes.fill('\0');
    password.fill(QChar(0));
    return text;
}

void TForm1::COMZaznamClick() {
    // The box's new state is a request; Render later sets the box from traceOn, so it shows what
    // the model reports.
    model_->COMZaznamClick(COMZaznam->isChecked(), ToCp(TraceFileName()));
}

QString TForm1::TraceFileName() const {
    return FromCp(AbsoluteName(model_->TraceFileName()));
}

// A relative name is resolved against the current directory: a.txt in /work gives /work/a.txt.
std::string TForm1::AbsoluteName(const std::string& name) const {
    return ToCp(QFileInfo(FromCp(name)).absoluteFilePath());
}

void TForm1::Timer1Timer() {
    model_->Timer1Timer();
}

void TForm1::Timer2Timer() {
    model_->Timer2Timer();
}

void TForm1::COMRxEClick() {
    model_->COMRxEClick();
}

void TForm1::VarovaniClick() {
    model_->VarovaniClick();
}

void TForm1::StopClick() {
    model_->StopClick();
}

void TForm1::COMhledatClick() {
    model_->COMhledatClick();
}

// Opens a menu and returns without waiting for the choice; the menu deletes itself when it closes.
// Picking a station fills the address box as if it had been typed, so textChanged runs the
// settings handler.
void TForm1::OfferStations(const std::vector<StationOffer>& stations) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("Stanice"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const StationOffer& station : stations) {
        // Captured by value, because the action can fire after the caller's vector is gone.
        const QString address = QString::number(station.address);
        connect(menu->addAction(FromCp(station.line)), &QAction::triggered, this,
                [this, address] { COMadrstanice->setText(address); });
    }
    // The point is the button's lower left corner, so the menu drops down right below it.
    menu->popup(COMhledat->mapToGlobal(QPoint(0, COMhledat->height())));
}

void TForm1::SouborClick() {
    model_->SouborClick();
}

void TForm1::OpakovatClick() {
    model_->OpakovatClick();
}

void TForm1::ProtokolClick() {
    model_->ProtokolClick();
}

// Reached both from closeEvent and from the destructor; the Alive check makes the later call do
// nothing. The timers stop after the model has finished.
void TForm1::FormDestroy() {
    if (!model_->Alive()) return;
    model_->FormDestroy();
    Timer1->stop();
    Timer2->stop();
}

// Blocks in a modal dialog that starts in the given folder; nullopt means the operator cancelled.
std::optional<std::string> TForm1::ChooseFileToLoad(const std::string& folder) {
    openDirectory_ = FromCp(folder);
    QString name;
    if (!ExecuteOpenDialog(name)) return std::nullopt;
    return ToCp(name);
}

std::optional<std::string> TForm1::ChooseSaveName(const std::string& suggested) {
    // The suggested name reaches the dialog through this member, as openDirectory_ does for
    // loading.
    saveName_ = FromCp(suggested);
    QString name;
    if (!ExecuteSaveDialog(name)) return std::nullopt;
    return ToCp(name);
}

// The file dialogs exist only while they are shown: a file dialog watches the directory
// it lists, which would keep an idle window busy whenever that directory changes.
bool TForm1::ExecuteOpenDialog(QString& name) {
    QFileDialog dialog(this, FromCp(txt::kOpenTitle), openDirectory_);
    dialog.setObjectName(QStringLiteral("DialogOtevri"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({FromCp(txt::kLoaderFiles), FromCp(txt::kAllFiles)});
    dialog.selectNameFilter(FromCp(txt::kLoaderFiles));
    // The pointer is valid just while exec runs, since the dialog lives on this stack frame; it is
    // cleared again before the function can return.
    DialogOtevri = &dialog;
    // The list is tested too, so constFirst below has an element to return.
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    DialogOtevri = nullptr;
    if (!chosen) return false;
    name = dialog.selectedFiles().constFirst();
    return true;
}

bool TForm1::ExecuteSaveDialog(QString& name) {
    QFileDialog dialog(this, FromCp(txt::kSaveTitle));
    dialog.setObjectName(QStringLiteral("DialogUloz"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // a save overwrites the file
    dialog.selectFile(saveName_);
    DialogUloz = &dialog;
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    DialogUloz = nullptr;
    // On a cancel the caller's name is left untouched.
    if (!chosen) return false;
    name = dialog.selectedFiles().constFirst();
    return true;
}

// Modal: the call returns when the operator has dismissed the box, while other events go on being
// handled.
void TForm1::ShowMessage(const QString& text, bool error) {
    const QString title = FromCp(txt::kMessageTitle);
    if (error)
        QMessageBox::critical(this, title, text);
    else
        QMessageBox::information(this, title, text);
}

void TForm1::ShowMessage(std::string_view text, bool error) {
    ShowMessage(FromCp(text), error);
}

// --- Drawing the model's state ----------------------------------------------------------

void TForm1::Render(const FormState& s) {
    Hlaseni->setReadOnly(s.paneReadOnly);
    // Disabling the group box disables the controls inside it, so the settings need no calls of
    // their own.
    Komunikace->setEnabled(s.settingsEnabled);
    Soubor->setVisible(s.souborVisible);
    Opakovat->setVisible(s.opakovatVisible);
    Protokol->setVisible(s.protokolVisible);
    Stop->setVisible(s.stopVisible);

    // SetColour repaints only a colour that really changed.
    COMTxD->SetColour(s.txdColour);
    COMRxD->SetColour(s.rxdColour);
    COMTxD->setVisible(s.txdVisible);
    COMRxE->setVisible(s.lineErrorVisible);
    Varovani->setVisible(s.warningVisible);
    Varovani->setToolTip(FromCp(s.warningTip));
    // Setting the interval of a running timer starts its wait afresh, so frequent drawing with an
    // unchanged interval would keep putting off the next tick.
    if (Timer1->interval() != s.timer1Ms) Timer1->setInterval(s.timer1Ms);

    // The maximum comes first because a value outside the range is ignored: going from 100 to 500
    // with the position at 300, setValue(300) would have no effect before the range is widened.
    if (ProgressBar->maximum() != s.barMaximum) ProgressBar->setMaximum(s.barMaximum);
    if (ProgressBar->value() != s.barPosition) ProgressBar->setValue(s.barPosition);
    ProgressBar->setFormat(FromCp(s.barText));
    ProgressBar->setTextVisible(!s.barText.empty());
    // A default palette lets the bar take its parent's colours again, which removes the red of an
    // earlier failure.
    QPalette bar;
    if (s.barFailed) {
        bar = ProgressBar->palette();
        bar.setColor(QPalette::Highlight, Qt::red);
    }
    if (bar != ProgressBar->palette()) ProgressBar->setPalette(bar);
    ShowStatus(s);

    {
        // The box follows the model here, and its signals stay quiet so that drawing does not look
        // like an action.
        const QSignalBlocker block(COMZaznam);
        COMZaznam->setChecked(s.traceOn);
    }
    COMZaznam->setToolTip(FromCp(s.traceHint));
    // The port's line is redrawn for a changed failure text, not at each drawing; the remembered
    // copy makes the comparison possible.
    if (s.portFailure != shownPortFailure_) {
        shownPortFailure_ = s.portFailure;
        ShowPortState();
    }
}

// The status line: plain on the form's face, a good end bold green, a failure bold white on
// red.
void TForm1::ShowStatus(const FormState& s) {
    Stav->setToolTip(FromCp(s.statusTip));
    Stav->setText(FromCp(s.statusText));
    // Text and tooltip change often, but fonts and colours are set again just when the kind
    // changes.
    if (statusKind_ == s.statusKind) return;
    statusKind_ = s.statusKind;
    QPalette palette;  // the parent's, unless a kind below changes it
    QFont font = Stav->font();
    font.setBold(s.statusKind != StatusKind::Plain);
    if (s.statusKind == StatusKind::Failed) {
        palette = Stav->palette();
        palette.setColor(QPalette::Window, Qt::red);
        palette.setColor(QPalette::WindowText, Qt::white);
    } else if (s.statusKind == StatusKind::Done) {
        palette = Stav->palette();
        // Taken from the frame and not from the label, whose own palette may still hold the red of
        // a failure.
        palette.setColor(QPalette::Window, Ovladani->palette().color(QPalette::Window));
        palette.setColor(QPalette::WindowText, QColor(0, 0x80, 0));
    }
    Stav->setPalette(palette);
    // A filled background is needed for the red; the other kinds let the frame show through.
    Stav->setAutoFillBackground(s.statusKind == StatusKind::Failed);
    Stav->setFont(font);
}

// --- The pane -----------------------------------------------------------------------------

void TForm1::PaneReady() {
    Hlaseni->Ready();
}

// logLine is handed on to tell the pane whether the line belongs to the run log or is other text.
void TForm1::AppendPaneLine(std::string_view line, bool logLine) {
    Hlaseni->Append(FromCp(line), logLine);
}

QStringList TForm1::PaneLines() const {
    return Hlaseni->Lines();
}

int TForm1::PaneLineCount() const {
    return Hlaseni->LineCount();
}

// --- Searching the pane -----------------------------------------------------------------

void TForm1::OpenFind() {
    HlaseniHledat->show();
    // The box overlaps the pane's corner, so it must be raised above it to be seen.
    HlaseniHledat->raise();
    HlaseniHledat->setFocus();
    // With the old text selected, typing replaces it, while Enter repeats the last search.
    HlaseniHledat->selectAll();
}

// The next match of the find box's text in the whole run log (console/logview.h), from the
// line at the pane's top or after the match shown.
void TForm1::FindNext() {
    if (!model_->Alive()) return;
    const QString text = HlaseniHledat->text();
    // The log may have grown since the last search, and the pane may have been resized or
    // scrolled, so the finder gets all three values anew.
    finder_.SetLogCount(core().ShownLines());
    // Whole text lines that fit: 130 pixels at 14 a line give 9. The lower bound of 1 covers a
    // pane shorter than one line.
    finder_.SetHeight(std::max(Hlaseni->viewport()->height() / Hlaseni->fontMetrics().height(), 1));
    finder_.SetScrollPosition(Hlaseni->TopLogLine());
    const std::optional<LogMatch> found = finder_.Find(ToCp(text));
    QPalette palette = HlaseniHledat->palette();
    // An empty search text stays black, since nothing was looked for.
    palette.setColor(QPalette::Text, found || text.isEmpty() ? QColor(Qt::black) : QColor(Qt::red));
    HlaseniHledat->setPalette(palette);
    HlaseniHledat->setToolTip(found ? QString() : FromCp(NotFoundText(ToCp(text))));
    if (found) Hlaseni->ShowLogLine(found->line, found->column, found->length);
}

// --- Keys and closing -----------------------------------------------------------------

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The pane's keys are seen here before the pane handles them; a true result keeps the key from
    // it.
    if (watched == Hlaseni && event->type() == QEvent::KeyPress)
        return HlaseniKeyPress(static_cast<QKeyEvent*>(event));
    if (watched == HlaseniHledat && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Swallowed here, Esc closes the box and does not go on to keyPressEvent, which would pass
        // it to the model.
        if (key->key() == Qt::Key_Escape) {
            HlaseniHledat->hide();
            Hlaseni->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_F3) {
            FindNext();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key is swallowed.  Tab and Shift+Tab move the focus as in any
// dialog and never reach the handler.
bool TForm1::HlaseniKeyPress(QKeyEvent* event) {
    // Returning false leaves the key to the pane's own handling.
    if (!model_->Alive() || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        return false;
    // Reading the log, also during a job: the search, the next match, the first line, the end.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // These reading keys are taken before the model sees them, so its handling of typed keys does
    // not have to know them.
    if (ctrl && event->key() == Qt::Key_F) {
        OpenFind();
        return true;
    }
    if (event->key() == Qt::Key_F3) {
        FindNext();
        return true;
    }
    if (ctrl && event->key() == Qt::Key_Home) {
        Hlaseni->ToStart();
        return true;
    }
    if (ctrl && event->key() == Qt::Key_End) {
        Hlaseni->ToEnd();
        return true;
    }
    // Idle, read back so far that the end was let go: a key brings the pane back to the end,
    // with an empty line to type on, and goes no further.
    if (KeyCode(event) != 0 && Hlaseni->KeyReattaches()) return true;
    // The block is the whole line under the cursor, even when it wraps over several rows. The
    // model's answer decides whether the pane still gets the key.
    return model_->HlaseniKeyPress(KeyCode(event), ToCp(Hlaseni->textCursor().block().text()));
}

// Gets Esc when the focused control has not used it, so it works from the settings and buttons as
// well as from the pane.
void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        model_->FormKeyPress(27);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The model is shut down before the window goes; the close is then accepted without asking.
    FormDestroy();
    event->accept();
}

}  // namespace kovrin
