#pragma once

// veltrano-cli as a bench contender: the built program run on the corpus copy with the
// options the corpus is made for, plainly ("cli") or with an undo journal ("cli-journal",
// whose ratio is taken to the plain run, target 1.5); with tags, given as --tags, it is named
// "cli --tags <tags>".

#include "support/harness.h"

#include <string>

namespace veltrano::bench {

// Writes the bench's settings file (the engine contender's options) into scratch and returns
// its path, for --settings.
std::string writeBenchSettings(const std::string& scratch);

Contender cliContender(Direction direction, const std::string& program, const std::string& settings,
                       const std::string& scratch, bool journaled, const std::string& tags = {});

} // namespace veltrano::bench
