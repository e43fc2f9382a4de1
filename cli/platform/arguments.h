#pragma once

#include <string>
#include <vector>

namespace veltrano::cli {

// The program's arguments as UTF-8, the program's name first. On POSIX systems argv as it
// stands (the bytes the names have); on Windows the wide command line converted, since argv there
// holds the arguments in the ANSI code page, which loses every character outside it. Never fails.
std::vector<std::string> commandLineArguments(int argc, char** argv);

} // namespace veltrano::cli
