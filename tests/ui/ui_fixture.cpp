#include "ui_fixture.h"

#include "engine/settings_file.h"

#include <cstring>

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
    TSettingsRecord record;
    std::memset(&record, 0, sizeof record);
    record.TagToName = 1;
    record.SpacesToUnderscores = 1;
    record.UnderscoresToSpaces = 1;
    record.Recurse = 0;
    record.AddArtist = 1;
    record.AddTitle = 1;
    record.Separator = '-';
    return record;
}

} // namespace veltrano::test
