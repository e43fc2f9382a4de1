#pragma once

// The general error handler that every event handler of the windows runs through.

#include <exception>
#include <functional>

namespace veltrano {

// Shows error's text (errorMessage, error_text.h) in the error box, with a "." appended when
// it does not already end in one.
void showException(const std::exception& error);

// Runs handler. An exception it raises (the engine's IoError or any other std::exception) ends
// the handler there, is shown by showException, and runGuarded returns false; nothing the
// handler had done is undone. Returns true when the handler finished.
bool runGuarded(const std::function<void()>& handler);

} // namespace veltrano
