/*
 * Starts a child program with posix_spawnp, sends its output to a log file and blocks until it
 * ends; failing to start, to be waited for or to exit with status 0 becomes a std::runtime_error.
 * The argument and environment arrays only point into strings held elsewhere, so those strings
 * must stay unchanged until the spawn returns. A separate lookup walks PATH, so that a caller can
 * ask for a program without starting it.
 */
#include "programs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace veltrano::bench {

namespace {

std::string logTail(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > 2000 ? "..." + all.substr(all.size() - 2000) : all;
}

} // namespace

void runLogged(const ProgramRun& run)
{
    // Keyed by name, so an entry of run.env replaces the inherited one instead of standing beside
    // it as a duplicate.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : run.env)
        variables[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables)
        envText.push_back(name + "=" + value);
    // Filled only once envText is complete: a later push_back there could move the strings and
    // leave these pointers dangling.
    std::vector<char*> envp;
    for (std::string& text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& arg : run.argv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, run.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Actions run in the order added: descriptor 1 must already be the log when 2 is made a copy
    // of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Added after the log is opened, so a relative run.log is found from the bench's directory,
    // not the child's.
    if (!run.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, run.cwd.c_str());
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("start " + run.argv[0] + ": " + std::strerror(error));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("wait for " + run.argv[0] + ": " + std::strerror(errno));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(run.argv[0] + " failed (wait status " + std::to_string(status) +
                                 "):\n" + logTail(run.log));
}

bool programInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':'))
        if (!directory.empty() && ::access((directory + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

} // namespace veltrano::bench
