#include "engine_contender.h"

#include "engine/settings_record.h"
#include "engine/tag_codec.h"

#include <cstring>

namespace veltrano::bench {

void useBenchSettings()
{
    std::memset(static_cast<void*>(&Settings), 0, sizeof Settings);
    Settings.AddArtist = 1;
    Settings.AddTitle = 1;
    Settings.Separator = '-';
    Settings.OverwriteTag = 0;
}

Contender engineContender(Direction direction)
{
    Contender contender;
    contender.name = "engine";
    contender.direction = direction;
    contender.run = [direction](const std::string& root) {
        useBenchSettings();
        RunObserver nothingShown; // a run costs only its own work
        RunSettings settings = runSettingsFrom(Settings);
        settings.tagToName = direction == Direction::TagToName;
        settings.recurse = true;
        // As the window and the command line do: the user's code page.
        const auto codec = makeTagCodec(defaultTagEncoding(), TagTextMode::UserCodePage);
        settings.codec = codec.get();
        ProcessDirectory(root, settings, osFileSystem(), nothingShown);
    };
    return contender;
}

} // namespace veltrano::bench
