#pragma once

// What the windows' handlers ask of the desktop, whatever toolkit draws the windows: message
// boxes, starting the program configured for after a run, and the 8-bit text of the settings
// record. One implementation per toolkit, chosen in ui/CMakeLists.txt.

#include <optional>
#include <string>

namespace veltrano {

enum class MessageBoxType {
    Warning,     // caption "Warning", exclamation icon
    Information, // caption "Information", information icon
    Plain,       // the application title as caption, no icon
    Error,       // the general error handler's box: the application title, error icon
};

// Shows text (UTF-8; CR LF between lines where the caller breaks them) in a modal box of the
// given type with the single button "OK", and returns when it is closed.
void messageBox(MessageBoxType type, const std::string& text);

// Starts program with parameters (both as the settings record holds them) the way the desktop
// opens a file: no shell reads them. Never raises, never waits; a failure is not reported.
void startProgram(const std::string& program, const std::string& parameters);

// The settings record's 8-bit texts (the system's ANSI code page) as UTF-8, and back. Bytes
// the code page does not define show as U+FFFD. Nothing when text holds a character the code
// page cannot hold.
std::string textFromAnsi(const std::string& bytes);
std::optional<std::string> ansiFromText(const std::string& text);

} // namespace veltrano
