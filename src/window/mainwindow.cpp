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
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>

#include "console/formtexts.h"
#include "console/logview.h"
#include "platform/cp1250.h"
#include "window/messagepane.h"
#include "window/panel.h"
#include "window/portlist.h"

namespace kovrin {

namespace {

// The reference client size: the form's outer 626 x 409 (the reference's 385 and a third row
// in Komunikace for the wait for a failed port) less a sizeable frame with a
// caption.  It is the window's minimum.
constexpr int kClientWidth = 618;
constexpr int kClientHeight = 382;

QString FromCp(std::string_view cp1250) {
    return QString::fromStdString(Cp1250ToUtf8(cp1250));
}
std::string ToCp(const QString& text) {
    return Utf8ToCp1250(text.toStdString());
}

// The remembered values in QSettings: organisation and application "kovrin", INI format.
class SettingsStore : public RememberedStore {
  public:
    std::optional<std::string> Read(std::string_view key) override {
        const QSettings stored = File();
        const QString k = Key(key);
        if (!stored.contains(k)) return std::nullopt;
        return ToCp(stored.value(k).toString());
    }
    void Write(std::string_view key, const std::string& value) override {
        File().setValue(Key(key), FromCp(value));
    }

  private:
    static QSettings File() {
        return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kovrin"),
                         QStringLiteral("kovrin"));
    }
    static QString Key(std::string_view key) {
        return QString::fromLatin1(key.data(), qsizetype(key.size()));
    }
};

// The form's fonts, with look-alikes for systems that lack them.
QFont PixelFont(const QStringList& families, QFont::StyleHint hint, int pixels, bool bold = false) {
    QFont f;
    f.setFamilies(families);
    f.setStyleHint(hint);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QFont Courier(int pixels, bool bold = false) {
    return PixelFont({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
                     QFont::TypeWriter, pixels, bold);
}

QLabel* MakeLabel(std::string_view caption, int x, int y, QWidget* parent) {
    auto* label = new QLabel(FromCp(caption), parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QPushButton* MakeButton(std::string_view caption, std::string_view hint, int x, QWidget* parent) {
    auto* button = new QPushButton(FromCp(caption), parent);
    button->setGeometry(x, 168, 75, 25);
    if (!hint.empty()) button->setToolTip(FromCp(hint));
    return button;
}

QComboBox* MakeList(const QStringList& items, int x, int width, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->addItems(items);
    list->setGeometry(x, 24, width, 21);
    return list;
}

QLineEdit* MakeEdit(const char* name, int x, int y, int width, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(x, y, width, 21);
    return edit;
}

// A check box with its box on the right of its caption.
QCheckBox* MakeCheck(std::string_view caption, const char* name, int x, int y, int width,
                     QWidget* parent) {
    auto* check = new QCheckBox(FromCp(caption), parent);
    check->setObjectName(QLatin1String(name));
    check->setLayoutDirection(Qt::RightToLeft);
    check->setGeometry(x, y, width, 17);
    return check;
}

TPanel* MakePanel(std::string_view caption, const char* name, const QRect& geometry, int colour,
                  QWidget* parent) {
    auto* panel = new TPanel(FromCp(caption), parent);
    panel->setObjectName(QLatin1String(name));
    panel->setGeometry(geometry);
    panel->SetColour(colour);
    return panel;
}

QStringList Items(const auto& items) {
    QStringList list;
    for (std::string_view item : items) list << FromCp(item);
    return list;
}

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
    const QString text = event->text();
    return text.isEmpty() ? 0 : text.at(0).unicode();
}

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm1(nullptr, parent) {}

TForm1::TForm1(Tucom& port, QWidget* parent) : TForm1(&port, parent) {}

TForm1::TForm1(Tucom* port, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(FromCp(txt::kFormCaption));
    setFont(PixelFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                       QStringLiteral("Liberation Sans"), QStringLiteral("Arial")},
                      QFont::SansSerif, 11));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    // The form's outer size is 626 x 409 at 188, 111; the client area is what remains
    // inside a sizeable frame with a caption.
    move(188, 111);
    resize(kClientWidth, kClientHeight);
    setMinimumSize(kClientWidth, kClientHeight);

    BuildKomunikace();
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(16, 136, 585, 16);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);  // shown with the per cent of a file job
    ProgressBar->setAlignment(Qt::AlignCenter);
    BuildOvladani();
    SetTabOrder();

    Timer1 = new QTimer(this);
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(1);
    Timer2 = new QTimer(this);
    Timer2->setInterval(200);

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

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::BuildKomunikace() {
    Komunikace = new QGroupBox(FromCp(txt::kKomunikace), this);
    Komunikace->setObjectName(QStringLiteral("Komunikace"));
    Komunikace->setGeometry(8, 0, 601, 129);
    QWidget* box = Komunikace;

    Label1 = MakeLabel(txt::kLabelPort, 16, 24, box);
    COMport = new PortList(box);
    COMport->setGeometry(48, 24, 73, 21);
    COMport->setObjectName(QStringLiteral("COMport"));
    Label4 = MakeLabel(txt::kLabelSpeed, 136, 24, box);
    COMrychlost = MakeList(Items(kSpeedItems), 192, 81, box);
    COMrychlost->setObjectName(QStringLiteral("COMrychlost"));
    Label2 = MakeLabel(txt::kLabelParity, 288, 24, box);
    COMparita = MakeList(Items(kParityItems), 328, 73, box);
    COMparita->setObjectName(QStringLiteral("COMparita"));
    Label3 = MakeLabel(txt::kLabelTimeout, 416, 24, box);
    COMtimeout = MakeEdit("COMtimeout", 464, 24, 41, box);
    COMRTS = MakeCheck(txt::kRts, "COMRTS", 512, 24, 73, box);

    COMZaznam = MakeCheck(txt::kZaznam, "COMZaznam", 340, 66, 70, box);
    COMOverit = MakeCheck(txt::kOverit, "COMOverit", 412, 66, 62, box);
    COMOverit->setToolTip(FromCp(txt::kOveritHint));
    // The third row: the wait for a port that fails during a job.
    Label7 = MakeLabel(txt::kLabelCekat, 16, 92, box);
    COMcekat = MakeEdit("COMcekat", 104, 92, 49, box);
    COMcekat->setToolTip(FromCp(txt::kCekatHint));

    // Between the two rows, under the port box: the chosen port whole.
    COMzarizeni = new QLabel(box);
    COMzarizeni->setObjectName(QStringLiteral("COMzarizeni"));
    COMzarizeni->setGeometry(48, 46, 545, 16);
    COMzarizeni->setTextFormat(Qt::PlainText);

    Label6 = MakeLabel(txt::kLabelStation, 16, 64, box);
    COMadrstanice = MakeEdit("COMadrstanice", 104, 64, 49, box);
    COMhledat = new QPushButton(FromCp(txt::kHledat), box);
    COMhledat->setObjectName(QStringLiteral("COMhledat"));
    COMhledat->setGeometry(156, 63, 23, 23);
    COMhledat->setToolTip(FromCp(txt::kHledatHint));
    Label5 = MakeLabel(txt::kLabelSource, 184, 64, box);
    COMzdrojadr = MakeEdit("COMzdrojadr", 280, 64, 49, box);

    COMTxD = MakePanel(txt::kTxd, "COMTxD", {480, 72, 33, 17}, kGrey, box);
    COMTxD->hide();  // shown while a job runs
    COMRxE = MakePanel(txt::kMark, "COMRxE", {520, 64, 17, 25}, kYellow, box);
    COMRxE->setFont(Courier(21, true));
    COMRxE->setToolTip(FromCp(txt::kRxeHint));
    COMRxE->hide();
    COMRxD = MakePanel(txt::kRxd, "COMRxD", {544, 72, 33, 17}, kGrey, box);
}

void TForm1::BuildOvladani() {
    Ovladani = new QFrame(this);
    Ovladani->setObjectName(QStringLiteral("Ovladani"));
    Ovladani->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Ovladani->setGeometry(8, 160, 601, 209);

    Hlaseni = new MessagePane(
        Ovladani,
        [this](int first, int count) {
            return model_ && model_->Alive() ? core().LogLines(first, count)
                                             : std::vector<std::string>();
        },
        [this] { return model_ && model_->Alive() ? core().ShownLines() : 0; },
        [this] { return model_ && !Busy(); }, paneTail, paneMax);
    Hlaseni->setObjectName(QStringLiteral("Hlaseni"));
    Hlaseni->setGeometry(16, 16, 569, 137);
    Hlaseni->setFont(Courier(12));
    QPalette silver = Hlaseni->palette();
    silver.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    Hlaseni->setPalette(silver);
    Hlaseni->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Hlaseni->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Hlaseni->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Hlaseni->setTabChangesFocus(true);
    // The pane is rewritten line by line for as long as the program runs: keep no undo
    // history of it.
    Hlaseni->setUndoRedoEnabled(false);
    Hlaseni->installEventFilter(this);

    // The find box (Ctrl+F), over the pane's lower right corner while it is open.
    HlaseniHledat = new QLineEdit(Ovladani);
    HlaseniHledat->setObjectName(QStringLiteral("HlaseniHledat"));
    HlaseniHledat->setPlaceholderText(FromCp(txt::kFindTitle));
    HlaseniHledat->setClearButtonEnabled(true);
    HlaseniHledat->installEventFilter(this);
    HlaseniHledat->hide();

    Stav = new QLabel(Ovladani);
    Stav->setObjectName(QStringLiteral("Stav"));
    Stav->setGeometry(16, 154, 534, 14);
    Stav->setTextFormat(Qt::PlainText);
    Stav->setAutoFillBackground(true);
    Stav->setContentsMargins(2, 0, 2, 0);

    Soubor = MakeButton(txt::kSoubor, txt::kSouborHint, 48, Ovladani);
    Soubor->setObjectName(QStringLiteral("Soubor"));
    Opakovat = MakeButton(txt::kOpakovat, txt::kOpakovatHint, 144, Ovladani);
    Opakovat->setObjectName(QStringLiteral("Opakovat"));
    Opakovat->hide();
    Stop = MakeButton(txt::kStop, {}, 240, Ovladani);
    Stop->setObjectName(QStringLiteral("Stop"));
    Stop->hide();
    Protokol = MakeButton(txt::kProtokol, txt::kProtokolHint, 480, Ovladani);
    Protokol->setObjectName(QStringLiteral("Protokol"));
    Protokol->hide();

    Varovani = MakePanel(txt::kMark, "Varovani", {560, 160, 25, 33}, kYellow, Ovladani);
    Varovani->setFont(Courier(27, true));
    QPalette black = Varovani->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Varovani->setPalette(black);
    Varovani->hide();
}

void TForm1::SetTabOrder() {
    // Ovladani first, so the focus starts in the message pane; then the settings.
    const QList<QWidget*> order = {Hlaseni,       Soubor,      Opakovat,  Stop,       Protokol,
                                   COMport,       COMrychlost, COMparita, COMtimeout, COMRTS,
                                   COMadrstanice, COMzdrojadr, COMZaznam, COMOverit,  COMcekat};
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void TForm1::Connect() {
    // Only the operator's actions run the settings handler: `activated` and `clicked` are
    // not emitted for a selection made from code, and ShowSettings blocks the boxes'
    // textChanged while it fills them.
    const auto change = [this] { COMportChange(); };
    connect(COMport, &QComboBox::activated, this, change);
    connect(COMrychlost, &QComboBox::activated, this, change);
    connect(COMparita, &QComboBox::activated, this, change);
    connect(COMtimeout, &QLineEdit::textChanged, this, change);
    connect(COMRTS, &QCheckBox::clicked, this, change);
    connect(COMadrstanice, &QLineEdit::textChanged, this, change);
    connect(COMzdrojadr, &QLineEdit::textChanged, this, change);

    connect(COMZaznam, &QCheckBox::clicked, this, &TForm1::COMZaznamClick);
    connect(COMOverit, &QCheckBox::clicked, this, &TForm1::COMOveritClick);
    connect(COMcekat, &QLineEdit::textChanged, this, &TForm1::COMcekatChange);
    connect(COMhledat, &QPushButton::clicked, this, &TForm1::COMhledatClick);
    connect(COMRxE, &TPanel::clicked, this, &TForm1::COMRxEClick);
    connect(Varovani, &TPanel::clicked, this, &TForm1::VarovaniClick);
    connect(Soubor, &QPushButton::clicked, this, &TForm1::SouborClick);
    connect(Opakovat, &QPushButton::clicked, this, &TForm1::OpakovatClick);
    connect(Stop, &QPushButton::clicked, this, &TForm1::StopClick);
    connect(Protokol, &QPushButton::clicked, this, &TForm1::ProtokolClick);
    Protokol->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Protokol, &QWidget::customContextMenuRequested, this, &TForm1::ProtokolMenu);
    connect(HlaseniHledat, &QLineEdit::returnPressed, this, &TForm1::FindNext);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);

    // The chosen port's line follows the list (the operator's choice and a choice from code).
    connect(COMport, &QComboBox::currentIndexChanged, this, [this] { ShowPortState(); });
}

// The reference layout at the minimum size; what the window has more goes to the group
// boxes' width, the bar's width, and the pane.
void TForm1::LayOut() {
    const int dw = std::max(width() - kClientWidth, 0);
    const int dh = std::max(height() - kClientHeight, 0);
    Komunikace->setGeometry(8, 0, 601 + dw, 129);
    COMzarizeni->setGeometry(48, 46, 545 + dw, 16);
    ProgressBar->setGeometry(16, 136, 585 + dw, 16);
    Ovladani->setGeometry(8, 160, 601 + dw, 209 + dh);
    Hlaseni->setGeometry(16, 16, 569 + dw, 137 + dh);
    HlaseniHledat->setGeometry(16 + 569 + dw - 220, 16 + 137 + dh - 23, 200, 21);
    Stav->setGeometry(16, 154 + dh, 534 + dw, 14);
    Soubor->move(48, 168 + dh);
    Opakovat->move(144, 168 + dh);
    Stop->move(240, 168 + dh);
    Protokol->move(480 + dw, 168 + dh);
    Varovani->move(560 + dw, 160 + dh);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

// Shows the settings in the controls, without running the handlers.
void TForm1::ShowSettings(const Settings& s) {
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
    ShowPortState();
}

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
    model_->remember = rememberSettings;
    model_->FormCreate(args, port);
    Hlaseni->setFocus();
}

void TForm1::COMportChange() {
    model_->COMportChange();
    ShowPortState();
}

// The port box and the line under it: the chosen port whole with the device it opens, or
// in red why it could not be opened.
void TForm1::ShowPortState() {
    if (!model_->Alive()) return;
    const QString failure = FromCp(model_->state().portFailure);
    COMport->ShowFailure(failure);
    QPalette palette = COMzarizeni->palette();
    palette.setColor(QPalette::WindowText, failure.isEmpty() ? QColor(Qt::black) : QColor(Qt::red));
    COMzarizeni->setPalette(palette);
    const QString text =
        FromCp(model_->PortLine(ToCp(COMport->currentText()), ToCp(COMport->ItemDescription())));
    COMzarizeni->setText(text);
    COMzarizeni->setToolTip(text);
}

void TForm1::COMOveritClick() {
    model_->COMOveritClick(COMOverit->isChecked());
}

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
    none->setEnabled(!keyFile.isEmpty());
    menu.addSeparator();
    QAction* record = menu.addAction(FromCp(txt::kMenuRecord));
    record->setCheckable(true);
    record->setChecked(model_->RecordBesideLog());
    QAction* chosen = menu.exec(Protokol->mapToGlobal(at));
    if (!chosen || !model_->Alive()) return;
    if (chosen == who) {
        bool ok = false;
        const QString name =
            QInputDialog::getText(this, FromCp(txt::kOperatorTitle), FromCp(txt::kOperatorPrompt),
                                  QLineEdit::Normal, FromCp(core().operatorName), &ok);
        if (ok) model_->SetOperator(ToCp(name.trimmed()));
    } else if (chosen == key) {
        const QString name =
            QFileDialog::getOpenFileName(this, FromCp(txt::kSignKeyTitle), keyFile,
                                         FromCp(txt::kKeyFiles) + ";;" + FromCp(txt::kAllFiles));
        if (!name.isEmpty()) model_->SetSignKeyFile(ToCp(name));
    } else if (chosen == none) {
        model_->SetSignKeyFile({});
    } else if (chosen == record) {
        model_->SetRecordBesideLog(record->isChecked());
    }
}

std::optional<std::string> TForm1::AskPassword(std::string_view keyFile) {
    bool ok = false;
    QString password = QInputDialog::getText(this, FromCp(txt::kPasswordTitle),
                                             FromCp(txt::kPasswordPrompt) + FromCp(keyFile),
                                             QLineEdit::Password, QString(), &ok);
    if (!ok) return std::nullopt;
    QByteArray bytes = password.toUtf8();
    std::string text(bytes.constData(), std::size_t(bytes.size()));
    bytes.fill('\0');
    password.fill(QChar(0));
    return text;
}

void TForm1::COMZaznamClick() {
    model_->COMZaznamClick(COMZaznam->isChecked(), ToCp(TraceFileName()));
}

QString TForm1::TraceFileName() const {
    return FromCp(AbsoluteName(model_->TraceFileName()));
}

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

void TForm1::OfferStations(const std::vector<StationOffer>& stations) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("Stanice"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const StationOffer& station : stations) {
        const QString address = QString::number(station.address);
        connect(menu->addAction(FromCp(station.line)), &QAction::triggered, this,
                [this, address] { COMadrstanice->setText(address); });
    }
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

void TForm1::FormDestroy() {
    if (!model_->Alive()) return;
    model_->FormDestroy();
    Timer1->stop();
    Timer2->stop();
}

std::optional<std::string> TForm1::ChooseFileToLoad(const std::string& folder) {
    openDirectory_ = FromCp(folder);
    QString name;
    if (!ExecuteOpenDialog(name)) return std::nullopt;
    return ToCp(name);
}

std::optional<std::string> TForm1::ChooseSaveName(const std::string& suggested) {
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
    DialogOtevri = &dialog;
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
    if (!chosen) return false;
    name = dialog.selectedFiles().constFirst();
    return true;
}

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
    if (Timer1->interval() != s.timer1Ms) Timer1->setInterval(s.timer1Ms);

    if (ProgressBar->maximum() != s.barMaximum) ProgressBar->setMaximum(s.barMaximum);
    if (ProgressBar->value() != s.barPosition) ProgressBar->setValue(s.barPosition);
    ProgressBar->setFormat(FromCp(s.barText));
    ProgressBar->setTextVisible(!s.barText.empty());
    QPalette bar;
    if (s.barFailed) {
        bar = ProgressBar->palette();
        bar.setColor(QPalette::Highlight, Qt::red);
    }
    if (bar != ProgressBar->palette()) ProgressBar->setPalette(bar);
    ShowStatus(s);

    {
        const QSignalBlocker block(COMZaznam);
        COMZaznam->setChecked(s.traceOn);
    }
    COMZaznam->setToolTip(FromCp(s.traceHint));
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
        palette.setColor(QPalette::Window, Ovladani->palette().color(QPalette::Window));
        palette.setColor(QPalette::WindowText, QColor(0, 0x80, 0));
    }
    Stav->setPalette(palette);
    Stav->setAutoFillBackground(s.statusKind == StatusKind::Failed);
    Stav->setFont(font);
}

// --- The pane -----------------------------------------------------------------------------

void TForm1::PaneReady() {
    Hlaseni->Ready();
}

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
    HlaseniHledat->raise();
    HlaseniHledat->setFocus();
    HlaseniHledat->selectAll();
}

// The next match of the find box's text in the whole run log (console/logview.h), from the
// line at the pane's top or after the match shown.
void TForm1::FindNext() {
    if (!model_->Alive()) return;
    const QString text = HlaseniHledat->text();
    finder_.SetLogCount(core().ShownLines());
    finder_.SetHeight(std::max(Hlaseni->viewport()->height() / Hlaseni->fontMetrics().height(), 1));
    finder_.SetScrollPosition(Hlaseni->TopLogLine());
    const std::optional<LogMatch> found = finder_.Find(ToCp(text));
    QPalette palette = HlaseniHledat->palette();
    palette.setColor(QPalette::Text, found || text.isEmpty() ? QColor(Qt::black) : QColor(Qt::red));
    HlaseniHledat->setPalette(palette);
    HlaseniHledat->setToolTip(found ? QString() : FromCp(NotFoundText(ToCp(text))));
    if (found) Hlaseni->ShowLogLine(found->line, found->column, found->length);
}

// --- Keys and closing -----------------------------------------------------------------

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Hlaseni && event->type() == QEvent::KeyPress)
        return HlaseniKeyPress(static_cast<QKeyEvent*>(event));
    if (watched == HlaseniHledat && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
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
    if (!model_->Alive() || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        return false;
    // Reading the log, also during a job: the search, the next match, the first line, the end.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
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
    return model_->HlaseniKeyPress(KeyCode(event), ToCp(Hlaseni->textCursor().block().text()));
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        model_->FormKeyPress(27);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormDestroy();
    event->accept();
}

}  // namespace kovrin
