/*
 * Swaps the volume source for a fixed list until destruction, and gives window tests a temporary
 * program directory whose settings file they can write beforehand.
 */
#include "ui_fixture.h"

#include "engine/settings_file.h"

namespace veltrano::test {

ScopedVolumes::ScopedVolumes(std::vector<Volume> volumes)
    : m_previous(setVolumeSource([volumes] { return volumes; }))
{
}

ScopedVolumes::~ScopedVolumes()
{
    setVolumeSource(std::move(m_previous));
}

ProgramFixture::ProgramFixture() : m_fs(programDir.path()), m_scope(m_fs) {}

void ProgramFixture::storeSettings(const TSettingsRecord& record) const
{
    writeSettingsFile(settingsPath(), record);
}

TSettingsRecord designedRecord()
{
    return designedSettings();
}

} // namespace veltrano::test
