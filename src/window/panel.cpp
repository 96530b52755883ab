#include "window/panel.h"

#include <QMouseEvent>
#include <QPalette>

namespace kovrin {

// Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor FromBgr(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

TPanel::TPanel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    // An indicator inside the settings group stays legible while a job disables the group:
    // its caption is drawn as when enabled, and its colour is what tells the state.
    QPalette p = palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    setPalette(p);
}

void TPanel::SetColour(int bgr) {
    if (bgr == colour_) return;
    colour_ = bgr;
    QPalette p = palette();
    p.setColor(QPalette::Window, FromBgr(bgr));
    p.setColor(QPalette::Disabled, QPalette::Window, FromBgr(bgr));
    setPalette(p);
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::mousePressEvent(event);
}

}  // namespace kovrin
