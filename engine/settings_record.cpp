/*
 * Defines the process's options record and copies a record's options into a separate RunSettings
 * value, so changing the record later does not reach that run.
 */
#include "engine/settings_record.h"

#include <algorithm>

namespace veltrano {

TSettingsRecord Settings{};

void TShortString::assign(std::string_view value)
{
    // At most 255, so the narrowing to the length byte loses nothing: 300 bytes store 255.
    const std::size_t n = std::min(value.size(), kCapacity);
    std::copy_n(value.data(), n, text);
    length = static_cast<std::uint8_t>(n);
}

TSettingsRecord designedSettings()
{
    // Zeroed first, so Recurse, OverwriteTag, Drive and both string lengths stay 0.
    TSettingsRecord record{};
    record.TagToName = 1;
    record.SpacesToUnderscores = 1;
    record.UnderscoresToSpaces = 1;
    record.AddArtist = 1;
    record.AddTitle = 1;
    record.Separator = '-';
    return record;
}

RunSettings runSettingsFrom(const TSettingsRecord& record)
{
    // Options the record has no field for, such as readAhead and id3v1, keep their RunSettings
    // defaults.
    RunSettings settings;
    settings.tagToName = record.TagToName != 0;
    settings.recurse = record.Recurse != 0;
    settings.spacesToUnderscores = record.SpacesToUnderscores != 0;
    settings.underscoresToSpaces = record.UnderscoresToSpaces != 0;
    settings.addArtist = record.AddArtist != 0;
    settings.addTitle = record.AddTitle != 0;
    settings.overwriteTag = record.OverwriteTag != 0;
    settings.separator = record.Separator;
    return settings;
}

} // namespace veltrano
