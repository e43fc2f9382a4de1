#pragma once

// The one place where the windows convert between Qt's strings and the engine's 8-bit byte
// strings (paths, names, the settings record's texts). The bytes are taken in the locale's
// 8-bit encoding, UTF-8 on every current Linux desktop.

#include <QString>

#include <string>

namespace veltrano {

// Bytes that are not valid in the encoding become U+FFFD; such a string is for display only and
// must not be converted back to stand for the original bytes.
QString fromAnsi(const std::string& bytes);
std::string toAnsi(const QString& text);

} // namespace veltrano
