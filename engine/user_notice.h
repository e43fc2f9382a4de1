#pragma once

// How the engine tells the user something that is not an error (the warning that the program
// runs on defaults). The windows install a handler that shows a message box; tests install one
// that records; without a handler the text goes to standard error.

#include <functional>
#include <string>

namespace veltrano {

using WarningHandler = std::function<void(const std::string& text)>;

// Installs handler (an empty one restores the default) and returns the one it replaces.
WarningHandler setWarningHandler(WarningHandler handler);

// Shows text as a warning through the handler in force.
void showWarning(const std::string& text);

} // namespace veltrano
