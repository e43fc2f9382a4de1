#include "cli/platform/arguments.h"

#include "engine/platform/windows/win32.h"

#include <shellapi.h>

namespace veltrano::cli {

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) // out of memory: the ANSI arguments are better than none
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(win32::utf8Text(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

} // namespace veltrano::cli
