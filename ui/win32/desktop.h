#pragma once

// The Win32 side of the windows' desktop (ui/forms/desktop.h), with the seams through which the
// tests stand in for what a person would answer: the message box, the program started after a
// run and the open-file dialog.

#include "engine/platform/windows/win32.h"
#include "ui/forms/desktop.h"

#include <functional>
#include <string>

namespace veltrano::win32 {

struct BoxShown {
    MessageBoxType type;
    std::string caption; // UTF-8
    std::string text;    // UTF-8, CR LF between lines
};
// Shows a box and returns when it is closed; the real one is MessageBoxW on the active window
// of this thread.
using BoxPresenter = std::function<void(const BoxShown& box)>;
// Puts presenter in force (an empty one restores MessageBoxW) and returns the one it replaces.
BoxPresenter setBoxPresenter(BoxPresenter presenter);
// The real presenter: MessageBoxW, owned by the active window of this thread.
void presentWithMessageBox(const BoxShown& box);

// Starts program (UTF-16) with parameters as ShellExecuteW does.
using ProgramStarter =
    std::function<void(const std::wstring& program, const std::wstring& parameters)>;
ProgramStarter setProgramStarter(ProgramStarter starter);

// Asks for a file to open on owner; the chosen path (UTF-8), or empty when cancelled. The real
// one is the system's Open dialog (GetOpenFileNameW) with the read-only option hidden, no
// filter and no title.
using OpenFileDialog = std::function<std::string(HWND owner)>;
OpenFileDialog setOpenFileDialog(OpenFileDialog dialog);
std::string askForFileToOpen(HWND owner);

// The application title: the program file's name without directory, cut at its first ".",
// every character after the first in lower case.
std::string applicationTitleFor(const std::wstring& programPath);
std::string applicationTitle();

// The caption a box of this type carries.
std::string boxCaption(MessageBoxType type);

} // namespace veltrano::win32
