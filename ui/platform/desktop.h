#pragma once

// What the windows ask of the operating system and its desktop that differs from one system to
// the next: which mounted file systems hold user files, and how a program is started or a
// document opened. One implementation per system (posix/), chosen in ui/CMakeLists.txt.

#include <QString>
#include <QStringList>
#include <QUrl>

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

} // namespace veltrano
