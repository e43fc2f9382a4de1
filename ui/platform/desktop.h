#pragma once

// What the windows ask of the operating system and its desktop that differs from one system to
// the next: which mounted file systems hold user files, and how a program is started or a
// document opened. One implementation per system (posix/), chosen in ui/CMakeLists.txt.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <string>

namespace veltrano {

// True for file-system types that hold no user files of their own (kernel interfaces, memory
// file systems, container layers, package images).
bool isPseudoFileSystem(const std::string& type);
// True for file-system types reached over a network (their volumes get another icon).
bool isNetworkFileSystem(const std::string& type);

// The parameters of a program as separate arguments, split into words the way this system's
// command line does (here: at spaces, double quotes group words).
QStringList splitParameters(const QString& parameters);
// Starts program with arguments, detached, in the current directory; no shell reads the
// arguments. Does not wait for the program; a failure to start is not reported.
void startProgramDetached(const QString& program, const QStringList& arguments);
// Opens url with the desktop's default application. Does not wait; a failure is not reported.
void openWithDesktop(const QUrl& url);

// Why no window can be shown, for one line on the terminal ("no display is reachable (...)"),
// or nothing when a display may be reached. Here: neither DISPLAY nor WAYLAND_DISPLAY is set,
// or DISPLAY names a local X display (":0", ":1.0") that has no socket; a remote X display and
// a platform that QT_QPA_PLATFORM names are left to Qt. Asked before the application object is
// made, which Qt would abort without a display. Windows always has its desktop.
std::optional<std::string> unreachableDisplay();

} // namespace veltrano
