/*
 * Offers the fixed port names, then the detected ports by id and again by device name, in an
 * operator's drop-down. The list is rebuilt at construction and before each popup, carrying the
 * selected text across. Selection changes, rebuilds and failures all end in the same tool tip
 * update.
 */
#include "window/portlist.h"

#include <QAbstractItemView>
#include <QSignalBlocker>
#include <algorithm>

#include "console/settings.h"

namespace kovrin {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// "/dev/ttyUSB0  ftdi_sio  FTDI FT232R USB UART 0403:6001 serial A50285BI", leaving out
// the name the item already shows and what is not known.
QString ToolTip(const PortInfo& port, const std::string& shown) {
    return Q(DescribePort(port, shown));
}

}  // namespace

PortList::PortList(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, &PortList::ShowSelectedInToolTip);
    Refresh();
}

void PortList::Refresh() {
    const QString selected = currentText();
    {
        // Clearing and refilling move the current index; unblocked, listeners would take that for
        // a change of port.
        const QSignalBlocker block(this);
        clear();
        for (auto name : kPortItems)
            addItem(QString::fromLatin1(name.data(), qsizetype(name.size())));
        std::vector<PortInfo> ports = listPorts ? listPorts() : std::vector<PortInfo>{};
        // These pointers refer into ports, which must stay unmodified until the loop below ends.
        std::vector<const PortInfo*> byId;
        for (const PortInfo& port : ports)
            if (!port.byId.empty()) byId.push_back(&port);
        std::sort(byId.begin(), byId.end(),
                  [](const PortInfo* a, const PortInfo* b) { return a->byId < b->byId; });
        for (const PortInfo* port : byId) {
            addItem(Q(port->byId));
            setItemData(count() - 1, ToolTip(*port, port->byId), Qt::ToolTipRole);
        }
        for (const PortInfo& port : ports) {
            addItem(Q(port.device));
            setItemData(count() - 1, ToolTip(port, port.device), Qt::ToolTipRole);
        }
        Select(selected);
    }
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 8);
    ShowSelectedInToolTip();
}

void PortList::Select(const QString& text) {
    int item = findText(text);
    // A name no longer listed is appended, so an unplugged port stays selected; empty text without
    // a match leaves -1, no selection.
    if (item < 0 && !text.isEmpty()) {
        addItem(text);
        item = count() - 1;
    }
    setCurrentIndex(item);
    // Called directly because the index signal is blocked during Refresh and is not emitted for an
    // unchanged index.
    ShowSelectedInToolTip();
}

void PortList::showPopup() {
    Refresh();
    QComboBox::showPopup();
}

void PortList::ShowFailure(const QString& failure) {
    if (failure == failure_) return;
    failure_ = failure;
    if (failure.isEmpty()) {
        setPalette(QPalette());  // the style's own again
    } else {
        QPalette red = palette();
        red.setColor(QPalette::Text, Qt::red);
        red.setColor(QPalette::ButtonText, Qt::red);
        setPalette(red);
    }
    ShowSelectedInToolTip();
}

void PortList::ShowSelectedInToolTip() {
    // Without a selection, or for a fixed name, this is empty and only the item text is shown.
    const QString tip = itemData(currentIndex(), Qt::ToolTipRole).toString();
    QString text = currentText();
    if (!tip.isEmpty()) text += QStringLiteral("\n") + tip;
    setToolTip(failure_.isEmpty() ? text : failure_ + QStringLiteral("\n\n") + text);
}

}  // namespace kovrin
