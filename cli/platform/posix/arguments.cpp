/*
 * Copies argv's argc strings byte for byte, with no conversion.
 */
#include "cli/platform/arguments.h"

namespace veltrano::cli {

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace veltrano::cli
