#pragma once

// How the OS's file systems tell two names in one directory apart, for the run's own account
// of the names a directory holds, and which names they refuse.

#include <optional>
#include <string>

namespace veltrano {

// A key that is the same for two names exactly when the OS takes them for one name in a
// directory: the bytes themselves on POSIX systems; on Windows the name without case (each
// character upper-cased as NTFS and FAT compare names), so that "a-b.mp3" is taken where
// "A-B.mp3" lies. Never fails: a name that is no UTF-8 is its own key.
std::string nameKey(const std::string& name);

// A key that is the same for two names that differ only in case, for a directory whose file
// system compares names so (FileSystem::namesWithoutCase): on POSIX systems each letter of
// ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic lower-cased, as FAT, NTFS and a
// case-folding directory take them; on Windows nameKey. Never fails: bytes that are no UTF-8
// stay as they are.
std::string caselessNameKey(const std::string& name);

// The rule of this OS that a name built from a tag breaks, in words naming the character or
// the part of the name at fault, beyond the rules every OS has (see refusedName); nothing
// when the name breaks none. Linux refuses only a name too long for its file systems. Never
// fails.
std::optional<std::string> platformNameRule(const std::string& name);

} // namespace veltrano
