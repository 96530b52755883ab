// TPanel: a raised panel with a caption and a background colour, as the window's
// indicators and warning marks are.  It reports clicks.
#pragma once

#include <QLabel>

namespace kovrin {

class TPanel : public QLabel {
    Q_OBJECT

  public:
    TPanel(const QString& caption, QWidget* parent);

    // Sets the background from a Windows colour value (blue, green, red bytes).  Does
    // nothing when the colour is the one last applied, so that a 1 ms timer copying an
    // unchanged colour never repaints.
    void SetColour(int bgr);
    int Colour() const { return colour_; }

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    int colour_ = -1;
};

// A Windows colour value (0x00BBGGRR) as a QColor.
QColor FromBgr(int bgr);

}  // namespace kovrin
