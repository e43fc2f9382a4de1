#include "cli/command_line.h"
#include "cli/platform/signals.h"

#include <iostream>

int main(int argc, char** argv)
{
    veltrano::cli::ignoreBrokenPipe();
    std::ios::sync_with_stdio(false);
    return veltrano::cli::runCommandLine(argc, argv, std::cout, std::cerr);
}
