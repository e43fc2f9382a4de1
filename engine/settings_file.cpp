#include "engine/settings_file.h"

#include "engine/io_error.h"
#include "engine/platform/filesystem.h"
#include "engine/user_notice.h"
#include "path_separator.h"

#include <cerrno>
#include <cstring>

namespace veltrano {

namespace {

// What comes before the last separator: empty for a name at the root or without directory,
// which SettingsPath and writeSettingsFile take as the root and as nothing to create.
std::string directoryPart(const std::string& path)
{
    const auto slash = path.find_last_of(kPathSeparators);
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string temporaryPathFor(const std::string& path)
{
    return path + ".new";
}

IoError shortSettingsFile(const std::string& path)
{
    return IoError(EIO, "read '" + path + "'",
                   "shorter than one settings record of " + std::to_string(kSettingsRecordSize) +
                       " bytes");
}

// Writes record over the settings file at path where it lies: the file keeps its owner, its
// mode and every name of it, but a failure halfway may leave it part old and part new. The
// record is written before the file is cut to it, so that no moment leaves it shorter.
void writeInPlace(const std::string& path, const TSettingsRecord& record)
{
    auto file = fileSystem().openReadWrite(path);
    file->writeAt(0, &record, sizeof record);
    file->truncate(sizeof record);
    file->sync();
    file->close();
}

} // namespace

std::string SettingsPath()
{
    return SettingsPath(fileSystem());
}

std::string SettingsPath(FileSystem& fs)
{
    const std::string programDirectory = directoryPart(fs.programPath());
    const std::string directory =
        programDirectory.empty() ? std::string(1, kPathSeparator) : programDirectory;
    // An installed program never writes beside itself, not even when root runs it.
    if (fs.isWritableDirectory(directory) && !fs.isInstalledProgramDirectory(directory))
        return programDirectory + kPathSeparator + kSettingsFileName;
    return fs.userConfigDirectory() + kPathSeparator + kSettingsFileName;
}

void readSettingsFile(const std::string& path, TSettingsRecord& record)
{
    auto file = fileSystem().openReadWrite(path);
    if (file->size() < kSettingsRecordSize)
        throw shortSettingsFile(path);
    TSettingsRecord loaded;
    file->readAt(0, &loaded, sizeof loaded);
    file->close();
    std::memcpy(&record, &loaded, sizeof record);
}

void settingsFromBytes(const std::string& path, std::string_view bytes, TSettingsRecord& record)
{
    if (bytes.size() < kSettingsRecordSize)
        throw shortSettingsFile(path);
    std::memcpy(&record, bytes.data(), sizeof record);
}

void writeSettingsFile(const std::string& path, const TSettingsRecord& record)
{
    FileSystem& fs = fileSystem();
    // A settings file that is a symbolic link stays one: the file it points at is written.
    const std::string target = fs.linkTarget(path);
    const bool replacing = fs.pathExists(target);
    // A read-only settings file must not be replaced, and the check has to be explicit because
    // renaming over a file needs no write access to the file itself.
    if (replacing)
        fs.openReadWrite(target)->close();
    const std::string directory = directoryPart(target);
    if (!directory.empty())
        fs.createDirectories(directory);

    // A stale temporary file (or a link planted under its name) is removed, not written through.
    const std::string temporary = temporaryPathFor(target);
    if (fs.pathExists(temporary))
        fs.removeFile(temporary);
    bool inPlace = false;
    try {
        auto file = fs.createTruncate(temporary);
        // The new file is the old one's owner's, with its mode, before it holds a byte. Where
        // this user cannot give it that owner (another user's file that the user may write),
        // the old file is written in place instead.
        if (replacing && !fs.takeOwnerAndMode(temporary, target)) {
            file->close();
            fs.removeFile(temporary);
            inPlace = true;
        } else {
            file->writeAt(0, &record, sizeof record);
            file->sync();
            file->close();
            fs.replaceFile(temporary, target);
        }
    } catch (...) {
        if (fs.pathExists(temporary)) {
            try {
                fs.removeFile(temporary);
            } catch (const IoError&) {
                // The save's own error is the one to report; a stray temporary file is harmless.
            }
        }
        throw;
    }
    if (inPlace)
        writeInPlace(target, record);
}

bool LoadSettings()
{
    const std::string path = SettingsPath();
    if (!fileSystem().fileExists(path)) {
        showWarning(kDefaultsWarning);
        return false;
    }
    readSettingsFile(path, Settings);
    return true;
}

void SaveSettings()
{
    writeSettingsFile(SettingsPath(), Settings);
}

} // namespace veltrano
