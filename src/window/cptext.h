// The core's code-page-1250 texts as Qt's strings and back, at the window's edge.
#pragma once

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

}  // namespace kovrin
