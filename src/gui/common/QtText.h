#pragma once
// Texts between Kivora's core (UTF-8 std::string) and Qt (QString).
#include <QString>
#include <string>
#include <string_view>

namespace kivora {

inline QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string S(const QString& text) {
    return text.toStdString();
}

} // namespace kivora
