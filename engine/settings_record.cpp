#include "settings_record.h"

#include <algorithm>

namespace veltrano {

TSettingsRecord Settings{};

void TShortString::assign(std::string_view value)
{
    const std::size_t n = std::min(value.size(), kCapacity);
    std::copy_n(value.data(), n, text);
    length = static_cast<std::uint8_t>(n);
}

} // namespace veltrano
