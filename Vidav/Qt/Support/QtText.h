#pragma once

#include <QString>

#include <string>

namespace vidav {

/// The models' UTF-8 text as Qt holds it.
inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace vidav
