/*
 * Copies a settings record out as raw bytes, and fills a record from a few chosen fields for the
 * engine's writer.
 */
#include "settings_image.h"

#include "engine/settings_file.h"

namespace veltrano::test {

Bytes recordImage(const TSettingsRecord& record)
{
    // Any padding is copied too, so two images match only when every byte does.
    const auto* begin = reinterpret_cast<const std::uint8_t*>(&record);
    return Bytes(begin, begin + sizeof record);
}

void writeSettings(const std::string& path, const SettingsFields& fields)
{
    TSettingsRecord record{};
    record.Recurse = fields.recurse;
    record.AddArtist = fields.addArtist;
    record.AddTitle = fields.addTitle;
    record.OverwriteTag = fields.overwriteTag;
    record.Separator = static_cast<std::uint8_t>(fields.separator);
    writeSettingsFile(path, record);
}

} // namespace veltrano::test
