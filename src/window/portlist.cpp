#include "window/portlist.h"

#include <QAbstractItemView>
#include <QSignalBlocker>

#include "console/porttable.h"

namespace kovrin {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

PortList::PortList(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, &PortList::ShowSelectedInToolTip);
    Refresh();
}

void PortList::Refresh() {
    const QString selected = currentText();
    {
        const QSignalBlocker block(this);
        clear();
        for (const PortItem& item : PortItems(listPorts ? listPorts() : std::vector<PortInfo>{})) {
            addItem(Q(item.name));
            setItemData(count() - 1, Q(item.description), Qt::ToolTipRole);
        }
        Select(selected);
    }
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 8);
    ShowSelectedInToolTip();
}

void PortList::Select(const QString& text) {
    int item = findText(text);
    if (item < 0 && !text.isEmpty()) {
        addItem(text);
        item = count() - 1;
        const std::string device = PortDeviceOf(text.toStdString());
        if (device != text.toStdString()) setItemData(item, Q(device), Qt::ToolTipRole);
    }
    setCurrentIndex(item);
    ShowSelectedInToolTip();
}

QString PortList::ItemDescription() const {
    return itemData(currentIndex(), Qt::ToolTipRole).toString();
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
