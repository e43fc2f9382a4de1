#pragma once

// The whole content of a directory tree, to compare what a run left behind with what was there.

#include "fixture.h"

#include <map>
#include <string>

namespace veltrano::test {

struct TreeEntry {
    enum class Kind { File, Directory, Other };
    Kind kind = Kind::File;
    Bytes bytes; // a file's content
    bool operator==(const TreeEntry&) const = default;
};

// Relative path (with "/") -> entry, for everything under root; links are not followed.
using Tree = std::map<std::string, TreeEntry>;

Tree snapshot(const std::string& root);

// The paths whose entries differ between two trees, one a line, for failure messages.
std::string differences(const Tree& expected, const Tree& actual);

} // namespace veltrano::test
