#include "engine/platform/name_key.h"

namespace veltrano {

// Linux's file systems (as mounted by default) compare names byte for byte.
std::string nameKey(const std::string& name)
{
    return name;
}

// Every byte but "/" and NUL may stand in a name, and a name built from a tag holds neither.
std::optional<std::string> platformNameRule(const std::string&)
{
    return std::nullopt;
}

} // namespace veltrano
