#include "engine/user_notice.h"

#include <iostream>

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
    WarningHandler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

void showWarning(const std::string& text)
{
    if (currentHandler())
        currentHandler()(text);
    else
        std::cerr << text << '\n';
}

} // namespace veltrano
