#pragma once

// The settings file: the 521-byte image of Settings, "zelkon.cfg".

#include "engine/platform/filesystem.h"
#include "engine/settings_record.h"

#include <string>
#include <string_view>

namespace veltrano {

inline constexpr const char* kSettingsFileName = "zelkon.cfg";
inline constexpr const char* kDefaultsWarning = "Программа сконфигурирована поумолчанию!";

// Where the settings file lives, decided afresh on every call and independent of the current
// directory, the same for both programs: beside the program file when the user may write that
// directory and it is no installed program's (a build tree, a portable copy, an install into a
// directory the user owns), else in the user's configuration directory
// ($XDG_CONFIG_HOME/veltrano or ~/.config/veltrano), for root too: an installed program never
// writes where the package manager keeps it (FileSystem::isInstalledProgramDirectory). The
// windows' form asks the file system in force (fileSystem()); the command line names its own.
std::string SettingsPath();
std::string SettingsPath(FileSystem& fs);

// Loads Settings from SettingsPath(). Without a file there: shows kDefaultsWarning, leaves
// Settings as it is and returns false. Otherwise reads the first 521 bytes into Settings and
// returns true; bytes after them are ignored. Raises IoError when the file cannot be opened for
// reading and writing (a read-only file too) or holds fewer than 521 bytes; Settings is then
// left as it was.
bool LoadSettings();

// Writes Settings to SettingsPath(), creating the configuration directory when needed. The new
// record is written beside the old file and renamed over it, so the file is at every moment
// either the old record or the new one, always exactly 521 bytes; the new file takes the old
// one's owner, group and mode. A settings file that is a symbolic link stays one: the file it
// points at is the one replaced, beside itself. Where the old file's owner cannot be kept (the
// file belongs to another user who lets this one write it), the record is written into the old
// file in place and synced instead. Raises IoError on failure, also when an existing settings
// file is read-only; the old file then stays as it was (but for a failure of a write in
// place).
void SaveSettings();

// The same two operations on an explicit path (the command line's --settings).
// readSettingsFile raises as LoadSettings does, but shows nothing; a missing file raises too.
void readSettingsFile(const std::string& path, TSettingsRecord& record);
void writeSettingsFile(const std::string& path, const TSettingsRecord& record);

// Settings from the bytes of a settings file that the caller has read itself (the command line
// reads its --settings file read-only). On success the first 521 bytes go into record; bytes
// after them are ignored. On failure, when bytes holds fewer than 521, raises IoError as
// readSettingsFile does for a file that short (path names the file), and record is left as it
// was.
void settingsFromBytes(const std::string& path, std::string_view bytes, TSettingsRecord& record);

} // namespace veltrano
