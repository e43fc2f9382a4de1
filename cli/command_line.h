#pragma once

// veltrano-cli's entry point: parses the arguments, checks them, and runs the command.
//
// Exit status: 0 when the command finished, 1 when an error ended it (or undo could not
// reverse every entry), 2 for bad usage or bad input, in which case nothing was changed.

#include <ostream>

namespace veltrano::cli {

inline constexpr int kExitFinished = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

int runCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace veltrano::cli
