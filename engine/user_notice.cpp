/*
 * Keeps one handler for the whole process in a function's static, created at first use; while it
 * is empty, warnings go to standard error.
 */
#include "engine/user_notice.h"

#include <iostream>
#include <utility>

namespace veltrano {

namespace {
WarningHandler& currentHandler()
{
    static WarningHandler handler;
    return handler;
}
} // namespace

WarningHandler setWarningHandler(WarningHandler handler)
{
    return std::exchange(currentHandler(), std::move(handler));
}

void showWarning(const std::string& text)
{
    if (currentHandler())
        currentHandler()(text);
    else
        std::cerr << text << '\n';
}

} // namespace veltrano
