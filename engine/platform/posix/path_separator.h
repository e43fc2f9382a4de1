#pragma once

namespace veltrano {
// The character between the parts of a path on this platform.
inline constexpr char kPathSeparator = '/';
} // namespace veltrano
