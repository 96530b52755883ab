// COMport, the port drop-down list: the serial ports found on this machine (the
// enumerator that `kovrin-batch --list-ports` prints), one item each, named by the COM name
// that opens it when there is one (COMn on Windows; on Linux ttyS<n-1> or the port that
// $KOVRIN_COMn names), else by its stable /dev/serial/by-id name, else by its device path.
// COM items come first, by number.
//
// The ports are read afresh each time the list opens, so an adapter plugged in after
// start-up appears.  The open list is as wide as its longest item, so long by-id names
// show whole; every item's tool tip names the device it opens, the driver and the
// description, and the closed box's tool tip the selected item in full.  Refreshing keeps
// the selected text (as an item of its own when that port is gone or was never listed, its
// tool tip then the device the name opens) and never runs the settings handler: only the
// operator's choice emits `activated`.
#pragma once

#include <QComboBox>
#include <functional>
#include <vector>

#include "platform/ports.h"

namespace kovrin {

class PortList : public QComboBox {
    Q_OBJECT

  public:
    explicit PortList(QWidget* parent);

    // Reads the ports again and rebuilds the items.
    void Refresh();
    // Selects the item with this text, adding it at the end when there is none (a device
    // named on the command line); an empty text selects nothing.
    void Select(const QString& text);

    // Marks the box as failed: red text, and the failure (several lines) first in its tool
    // tip; an empty text clears the mark.
    void ShowFailure(const QString& failure);
    const QString& Failure() const { return failure_; }
    // The selected item's tool tip: the device it opens and what is known of it.
    QString ItemDescription() const;

    // Refreshes, then opens the list.
    void showPopup() override;

    // Where the ports come from; tests replace it.
    std::function<std::vector<PortInfo>()> listPorts = [] { return ListPorts(); };

  private:
    void ShowSelectedInToolTip();
    QString failure_;
};

}  // namespace kovrin
