// The core's code-page-1250 texts, and its file names in the system's form
// (platform/filename.h), as Qt's strings and back, at the window's edge.
#pragma once

#include <QFile>
#include <QString>
#include <string>
#include <string_view>

#include "platform/cp1250.h"

namespace kovrin {

inline QString FromCp(std::string_view cp1250) {
    return QString::fromStdString(Cp1250ToUtf8(cp1250));
}

inline std::string ToCp(const QString& text) {
    return Utf8ToCp1250(text.toStdString());
}

inline std::string ToName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

inline QString FromName(std::string_view name) {
    return QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())));
}

}  // namespace kovrin
