#pragma once

namespace veltrano {
// The character between the parts of a path on this platform.
inline constexpr char kPathSeparator = '/';
// Every character that ends a part of a path here (kPathSeparator first).
inline constexpr const char* kPathSeparators = "/";
} // namespace veltrano
