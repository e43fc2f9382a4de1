// Loading a settings record: any file content of any length.
//
// Properties: a file shorter than one record raises and leaves Settings as it was; a longer
// one loads exactly its first 521 bytes; saving that record again writes exactly those 521
// bytes, leaves no other file behind, and loads back the same.

#include "engine/io_error.h"
#include "engine/settings_file.h"
#include "engine/user_notice.h"
#include "fuzz_check.h"
#include "memory_filesystem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace veltrano;
using veltrano::fuzz::require;

namespace {

fuzz::Bytes image(const TSettingsRecord& record)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    return fuzz::Bytes(bytes, bytes + sizeof record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        setWarningHandler([](const std::string&) {});
        return true;
    }();
    (void)quiet;

    fuzz::MemoryFileSystem memory;
    ScopedFileSystem scope(memory);
    const std::string path = SettingsPath();
    const fuzz::Bytes content(data, data + size);
    memory.put(path, content);
    std::memset(&Settings, 0xA5, sizeof Settings);
    const fuzz::Bytes untouched = image(Settings);

    try {
        require(LoadSettings(), "an existing file loads");
    } catch (const IoError&) {
        require(size < kSettingsRecordSize, "only a short file fails to load");
        require(image(Settings) == untouched, "a failed load leaves Settings as it was");
        return 0;
    }
    require(size >= kSettingsRecordSize, "a short file fails to load");
    const fuzz::Bytes record(data, data + kSettingsRecordSize);
    require(image(Settings) == record, "the first 521 bytes are loaded");
    require(*memory.content(path) == content, "loading changes nothing");

    SaveSettings();
    require(*memory.content(path) == record, "saving writes the same 521 bytes");
    require(memory.files() == std::vector<std::string>{path}, "saving leaves no other file");

    std::memset(&Settings, 0, sizeof Settings);
    require(LoadSettings() && image(Settings) == record, "the saved record loads back");
    return 0;
}
