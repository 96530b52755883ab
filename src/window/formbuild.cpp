// The form's controls as the reference form places them: built, fonts and colours set, and
// laid out again for the window's size.  What they do is mainwindow.cpp's.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "console/formtexts.h"
#include "window/cptext.h"
#include "window/mainwindow.h"
#include "window/panel.h"
#include "window/portlist.h"

namespace kovrin {

namespace {

// The reference client size: the form's outer 626 x 409 (the reference's 385 and a third row
// in Komunikace for the wait for a failed port) less a sizeable frame with a
// caption.  It is the window's minimum.
constexpr int kClientWidth = 618;
constexpr int kClientHeight = 382;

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

}  // namespace

void TForm1::BuildForm() {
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

}  // namespace kovrin
