/*
 * Turns a run of the command-line program into a contender for the harness. writeBenchSettings
 * saves the engine contender's options to a file, and the path it returns is passed to
 * cliContender, whose closure builds the argument list afresh for each run and hands it to
 * runLogged.
 */
#include "cli_contender.h"

#include "engine/settings_file.h"
#include "engine/settings_record.h"
#include "engine_contender.h"
#include "support/programs.h"

#include <filesystem>

namespace veltrano::bench {

std::string writeBenchSettings(const std::string& scratch)
{
    // Overwrites the global Settings, which the call below then writes out.
    useBenchSettings();
    const std::string path = scratch + "/bench.cfg";
    writeSettingsFile(path, Settings);
    return path;
}

Contender cliContender(Direction direction, const std::string& program, const std::string& settings,
                       const std::string& scratch, bool journaled, const std::string& tags)
{
    Contender contender;
    contender.name = journaled ? "cli-journal" : "cli";
    if (!tags.empty())
        contender.name += " --tags " + tags;
    contender.direction = direction;
    if (journaled) {
        contender.compareTo = "cli";
        contender.target = 1.5;
    }
    // Captures by copy, since the closure is called after the reference parameters may be gone.
    contender.run = [=](const std::string& root) {
        ProgramRun run;
        run.argv = {program, "--settings", settings, "--recurse"};
        if (!tags.empty())
            run.argv.insert(run.argv.end(), {"--tags", tags});
        run.argv.push_back(direction == Direction::TagToName ? "tag-to-name" : "name-to-tag");
        const std::string journal = scratch + "/run.journal";
        if (journaled) {
            // Clears a journal left behind when an earlier run threw before its own removal.
            std::filesystem::remove(journal);
            run.argv.insert(run.argv.end(), {"--journal", journal});
        }
        run.argv.push_back(root);
        run.log = scratch + "/cli.log";
        runLogged(run);
        if (journaled)
            std::filesystem::remove(journal);
    };
    return contender;
}

} // namespace veltrano::bench
