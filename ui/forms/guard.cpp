/*
 * Turns a std::exception that leaves a window's handler into an error box and a false result;
 * anything thrown of another type passes on to the caller.
 */
#include "ui/forms/guard.h"

#include "ui/forms/desktop.h"
#include "ui/forms/error_text.h"

namespace veltrano {

void showException(const std::exception& error)
{
    std::string text = errorMessage(error);
    if (text.empty() || text.back() != '.')
        text += '.';
    messageBox(MessageBoxType::Error, text);
}

bool runGuarded(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        showException(error);
    }
    return false;
}

} // namespace veltrano
