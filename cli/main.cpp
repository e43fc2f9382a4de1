#include "command_line.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    return veltrano::cli::runCommandLine(argc, argv, std::cout, std::cerr);
}
