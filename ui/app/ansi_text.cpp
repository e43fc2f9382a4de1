/*
 * Converts between byte strings and QString by explicit length, so a zero byte inside does not cut
 * the text short.
 */
#include "ui/app/ansi_text.h"

#include <QByteArray>

namespace veltrano {

QString fromAnsi(const std::string& bytes)
{
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string toAnsi(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace veltrano
