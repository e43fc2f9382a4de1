#pragma once

// Another tag library, mutagen (Python 3, python3-mutagen), run at test time to make files the
// way other taggers make them and to read back what a run wrote.

#include <optional>
#include <string>
#include <vector>

namespace veltrano::test {

// Runs script with sys.argv[1:] = args after a preamble that imports sys, mutagen.apev2's APEv2
// and mutagen.id3's ID3 with the frames TPE1, TIT2, TALB, COMM and APIC. On success returns what
// the script printed (standard output and error); nothing when Python with mutagen cannot be run,
// or the script fails, *whyNot then saying so.
std::optional<std::string> runMutagen(const std::string& script,
                                      const std::vector<std::string>& args, std::string* whyNot);

} // namespace veltrano::test
