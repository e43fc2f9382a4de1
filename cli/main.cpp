/*
 * Sets up signals and standard streams, then hands the arguments, as a C-style array, to the
 * command-line runner, whose result is the exit status.
 */
#include "cli/command_line.h"
#include "cli/platform/arguments.h"
#include "cli/platform/signals.h"
#include "cli/platform/terminal.h"
#include "engine/platform/filesystem.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    veltrano::cli::ignoreBrokenPipe();
    veltrano::cli::catchInterrupts();
    veltrano::cli::prepareStandardStreams();
    std::ios::sync_with_stdio(false);
    std::vector<std::string> arguments = veltrano::cli::commandLineArguments(argc, argv);
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    // These pointers stay valid only while the strings in arguments are neither resized nor moved.
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    // Ends the array as argv ends; the count passed below excludes it.
    pointers.push_back(nullptr);
    return veltrano::cli::runCommandLine(static_cast<int>(arguments.size()), pointers.data(),
                                         std::cout, std::cerr, veltrano::osFileSystem());
}
