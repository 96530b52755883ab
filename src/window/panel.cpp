/*
 * Draws a raised, clickable caption whose background is set through the palette, and converts
 * Windows colour values for it.
 */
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
}

void TPanel::SetColour(int bgr) {
    // The initial -1 matches no 0x00BBGGRR value, so the first colour is applied.
    if (bgr == colour_) return;
    colour_ = bgr;
    QPalette p = palette();
    p.setColor(QPalette::Window, FromBgr(bgr));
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
