#include "mutagen.h"

#include "fixture.h"

#include <cstdlib>
#include <filesystem>

namespace veltrano::test {

std::optional<std::string> runMutagen(const std::string& script,
                                      const std::vector<std::string>& args, std::string* whyNot)
{
    TempDir work;
    const std::string scriptPath = work.file("script.py");
    const std::string outputPath = work.file("output.txt");
    writeBytes(scriptPath, toBytes("import sys\ntry:\n    import mutagen\n"
                                   "except ImportError:\n    sys.exit(77)\n" +
                                   script));
    std::string quotedArgs;
    for (const std::string& arg : args)
        quotedArgs += " '" + arg + "'";
    // The first Python on the path may lack mutagen where the system's has it.
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        const std::string command = std::string(python) + " '" + scriptPath + "'" + quotedArgs +
                                    " > '" + outputPath + "' 2>&1";
        const int status = std::system(command.c_str());
        // The output's file is looked for too: a shell without the program (Windows' under
        // Wine) may say so and still exit with 0.
        const bool ran = std::filesystem::exists(nativePath(outputPath));
        if (status == 0 && ran) {
            const Bytes output = readBytes(outputPath);
            return std::string(output.begin(), output.end());
        }
        if (ran && status != 0 && !readBytes(outputPath).empty()) {
            const Bytes output = readBytes(outputPath);
            *whyNot = "the mutagen script failed: " + std::string(output.begin(), output.end());
            return std::nullopt;
        }
    }
    *whyNot = "Python 3 with mutagen (python3-mutagen) is needed";
    return std::nullopt;
}

std::optional<std::string> withMutagen(const std::string& script, const std::string& path,
                                       std::string* whyNot)
{
    return runMutagen(script, {path}, whyNot);
}

} // namespace veltrano::test
