#include "engine/platform/name_key.h"

namespace veltrano {

// Linux's file systems (as mounted by default) compare names byte for byte.
std::string nameKey(const std::string& name)
{
    return name;
}

std::optional<std::string> nameRefusal(const std::string&)
{
    return std::nullopt;
}

} // namespace veltrano
