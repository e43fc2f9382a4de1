#pragma once

// How the OS's file systems tell two names in one directory apart, for the run's own account
// of the names a directory holds, and which names they refuse, for the run's decision of a
// name.

#include <optional>
#include <string>

namespace veltrano {

// A key that is the same for two names exactly when the OS takes them for one name in a
// directory: the bytes themselves on POSIX systems; on Windows the name without case (each
// character upper-cased as NTFS and FAT compare names), so that "a-b.mp3" is taken where
// "A-B.mp3" lies. Never fails: a name that is no UTF-8 is its own key.
std::string nameKey(const std::string& name);

// Why the OS's file systems refuse name (UTF-8, without directory) as a file's name, in the
// words of the rule ("CON is the name of a device"), so that a name is refused when it is
// decided, in a preview as in the run, and not by a rename that fails. Nothing for a name they
// take: every name here (POSIX systems refuse only "/" and the zero byte, which no name the run
// builds holds); on Windows a name that holds one of " * / : < > ? \ | or a control character,
// ends in "." or a space, is a device's name (CON, NUL, COM1 ... with any extension) or holds
// more than 255 UTF-16 units. Never fails.
std::optional<std::string> nameRefusal(const std::string& name);

} // namespace veltrano
