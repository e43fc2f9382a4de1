#include "mutagen.h"

#include "fixture.h"

#include <cstdlib>
#include <filesystem>

namespace veltrano::test {

std::optional<std::string> withMutagen(const std::string& script, const std::string& path,
                                       std::string* whyNot)
{
    TempDir work;
    const std::string scriptPath = work.file("script.py");
    const std::string outputPath = work.file("output.txt");
    writeBytes(scriptPath, toBytes("import sys\ntry:\n    import mutagen\n"
                                   "except ImportError:\n    sys.exit(77)\n" +
                                   script));
    // The first Python on the path may lack mutagen where the system's has it.
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        const std::string command = std::string(python) + " '" + scriptPath + "' '" + path +
                                    "' > '" + outputPath + "' 2>&1";
        // The output's file is looked for too: a shell without the program (Windows' under
        // Wine) may say so and still exit with 0.
        if (std::system(command.c_str()) == 0 && std::filesystem::exists(nativePath(outputPath))) {
            const Bytes output = readBytes(outputPath);
            return std::string(output.begin(), output.end());
        }
    }
    *whyNot = "Python 3 with mutagen (python3-mutagen) is needed";
    return std::nullopt;
}

} // namespace veltrano::test
