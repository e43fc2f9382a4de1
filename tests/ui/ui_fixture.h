#pragma once

// Fixtures for the window tests: volumes of the test's choosing for the drive selector, a
// launcher that records instead of starting anything, a settings record written beside a
// program placed in a temporary directory.

#include "fixture.h"
#include "ui/app/program_launch.h"
#include "ui/app/volumes.h"

#include <QDir>

#include <string>
#include <vector>

namespace veltrano::test {

// The drive selectors created while it lives list these volumes.
class ScopedVolumes {
public:
    explicit ScopedVolumes(std::vector<Volume> volumes);
    ~ScopedVolumes();

private:
    VolumeSource m_previous;
};

// Records what would be launched, with the current directory at that moment.
class RecordingLauncher : public Launcher {
public:
    RecordingLauncher() : m_previous(setLauncher(this)) {}
    ~RecordingLauncher() override { setLauncher(m_previous); }

    struct Started {
        QString program;
        QStringList arguments;
        QString directory;
    };
    std::vector<Started> started;
    std::vector<QUrl> opened;

    void startDetached(const QString& program, const QStringList& arguments) override
    {
        started.push_back({program, arguments, QDir::currentPath()});
    }
    void openUrl(const QUrl& url) override { opened.push_back(url); }

private:
    Launcher* m_previous;
};

// A program directory with the engine's state saved and restored: Settings all zero, warnings
// recorded, the settings file at programDir's "zelkon.cfg".
class ProgramFixture {
public:
    ProgramFixture();
    TempDir programDir;
    EngineStateGuard engine;
    std::string settingsPath() const { return programDir.file("zelkon.cfg"); }
    // Writes record as the settings file.
    void storeSettings(const TSettingsRecord& record) const;

private:
    ProgramInDirectory m_fs;
    ScopedFileSystem m_scope;
};

// A record as the settings window stores it when it is applied as it first opens (both
// directions' options on, separator "-"): designedSettings().
TSettingsRecord designedRecord();

} // namespace veltrano::test
