#include "window/portlist.h"

#include <QDir>

#include "console/settings.h"

namespace kovrin {

namespace {

void AddFound(QStringList& items, const QString& dir, const QStringList& patterns) {
    QDir d(dir);
    const auto found =
        d.entryInfoList(patterns, QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const auto& info : found) items << info.absoluteFilePath();
}

}  // namespace

QStringList PortItems() {
    QStringList items;
    for (auto name : kPortItems) items << QString::fromLatin1(name.data(), qsizetype(name.size()));
    AddFound(items, QStringLiteral("/dev/serial/by-id"), {QStringLiteral("*")});
    AddFound(items, QStringLiteral("/dev"), {QStringLiteral("ttyUSB*")});
    AddFound(items, QStringLiteral("/dev"), {QStringLiteral("ttyACM*")});
    return items;
}

}  // namespace kovrin
