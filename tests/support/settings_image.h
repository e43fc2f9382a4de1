#pragma once

// The settings record as bytes, for tests that compare what was saved or loaded with what they
// expect, and a settings file written from the few fields a test cares about.

#include "engine/settings_record.h"
#include "fixture.h"

#include <string>

namespace veltrano::test {

// The record's bytes as the settings file holds them (kSettingsRecordSize of them).
Bytes recordImage(const TSettingsRecord& record);

// The fields a run's settings file sets; every other byte of the record is zero.
struct SettingsFields {
    bool recurse = false;
    bool addArtist = false;
    bool addTitle = false;
    bool overwriteTag = false;
    char separator = 0;
};
// Writes the settings file at path through the engine's own writer. On failure throws IoError.
void writeSettings(const std::string& path, const SettingsFields& fields);

} // namespace veltrano::test
