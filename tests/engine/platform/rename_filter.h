#pragma once

// Makes the kernel refuse renameat2 with EINVAL in this process, as a file system that does not
// know its flags does, so that a test can drive the file-system layer onto its fallback; or fail
// every fsync and fdatasync, so that a test sees each sync the layer says it makes reach the
// kernel.

#include <string>

namespace veltrano::test {

// Whether this machine's build can install the filter at all; when not, whyNot says why.
bool renameFilterAvailable(std::string* whyNot);

// Installs the filter for the rest of the process's life (it cannot be taken back; call it in a
// child process). On success returns true; on failure (the kernel refused it) returns false.
bool refuseRenameFlags();

// Installs a filter that fails fsync and fdatasync with EIO for the rest of the process's life,
// as refuseRenameFlags does. On success returns true.
bool refuseSyncs();

// True when a rename from over to with RENAME_NOREPLACE is now refused with EINVAL (nothing
// renamed), as refuseRenameFlags makes the kernel do.
bool renameFlagsRefused(const std::string& from, const std::string& to);

} // namespace veltrano::test
