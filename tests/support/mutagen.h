#pragma once

// Python with mutagen, a tag library of its own, for tests that check what other readers make of
// the files this system writes, or that make files the way other taggers do.

#include <optional>
#include <string>
#include <vector>

namespace veltrano::test {

// Runs script (Python 3, with sys imported and mutagen importable) with sys.argv[1:] = args.
// On success returns what the script printed (standard output and error); nothing when Python
// or mutagen is missing (Windows' shell under Wine has neither), or the script fails, *whyNot
// then saying so.
std::optional<std::string> runMutagen(const std::string& script,
                                      const std::vector<std::string>& args, std::string* whyNot);

// runMutagen with path as the one argument.
std::optional<std::string> withMutagen(const std::string& script, const std::string& path,
                                       std::string* whyNot);

} // namespace veltrano::test
