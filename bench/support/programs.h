#pragma once

// Starting the programs that the command-line bench times: its own veltrano-cli and the peer
// tag editors. Output goes to a log file, not the bench's terminal; no shell is involved.

#include <string>
#include <utility>
#include <vector>

namespace veltrano::bench {

struct ProgramRun {
    std::vector<std::string> argv;                        // argv[0] searched in PATH
    std::vector<std::pair<std::string, std::string>> env; // set or replaced for the child
    std::string log;                                      // stdout and stderr go here
    std::string cwd;                                      // the child's, when not empty
};

// Runs the program and waits for it. Raises std::runtime_error, with the end of the log, when
// it cannot start or does not exit with status 0.
void runLogged(const ProgramRun& run);

// True when a program of that name is found in PATH.
bool programInPath(const std::string& name);

} // namespace veltrano::bench
