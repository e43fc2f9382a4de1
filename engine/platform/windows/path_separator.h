#pragma once

namespace veltrano {
// The character between the parts of a path on this platform. Win32 takes "/" as well, but
// names it gives back (listings, resolved paths) use this one.
inline constexpr char kPathSeparator = '\\';
// Every character that ends a part of a path here (kPathSeparator first): a path the user
// typed may hold either.
inline constexpr const char* kPathSeparators = "\\/";
} // namespace veltrano
