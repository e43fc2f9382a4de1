#include "platform/rename_filter.h"

namespace veltrano::test {

// MoveFileExW without MOVEFILE_REPLACE_EXISTING never replaces on every Windows file system, so
// the layer has no fallback to drive onto, and Windows has no seccomp to refuse it with.
bool renameFilterAvailable(std::string* whyNot)
{
    *whyNot = "Windows renames without replacing in one call on every file system (no fallback)";
    return false;
}

bool refuseRenameFlags()
{
    return false;
}

bool refuseSyncs()
{
    return false;
}

bool renameFlagsRefused(const std::string&, const std::string&)
{
    return false;
}

} // namespace veltrano::test
