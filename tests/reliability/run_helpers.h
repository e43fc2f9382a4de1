#pragma once

// Small helpers for whole runs in tests: a display that can act when an entry comes up and a run
// that hands back the error ending it.

#include "engine/directory_run.h"
#include "fixture.h"

#include <functional>
#include <optional>
#include <string>

namespace veltrano::test {

// An observer that calls onEntry with each entry's path as the run comes to it.
class HookDisplay : public RunObserver {
public:
    std::function<void(const std::string& path)> onEntry;

    void entryVisited(const std::string& path, bool) override
    {
        if (onEntry)
            onEntry(path);
    }
};

// Runs directory with the engine's own sink and the conversion options Settings holds when it
// starts; returns the code of the IoError that ended the run, or nothing when it finished.
std::optional<int> runDirectory(const std::string& directory, RunChoice choice,
                                RunObserver* display = nullptr);

// The block WriteTagFromName appends for title and artist: marker, fields, zero album and year,
// the signature comment and genre 255.
Bytes appendedBlock(const std::string& title, const std::string& artist);

} // namespace veltrano::test
