#pragma once

// The error box's text (ui/forms/error_text.h) as Qt's string.

#include "ui/forms/error_text.h"

#include <QString>

#include <exception>

namespace veltrano {

inline QString errorText(const std::exception& error)
{
    return QString::fromStdString(errorMessage(error));
}

} // namespace veltrano
