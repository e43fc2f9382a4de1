#pragma once

namespace veltrano {
// The character between the parts of a path on this platform. Win32 takes "/" as well, but
// names it gives back (listings, resolved paths) use this one.
inline constexpr char kPathSeparator = '\\';
} // namespace veltrano
