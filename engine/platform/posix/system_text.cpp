#include "engine/platform/system_text.h"

#include "engine/code_page.h"

#include <cstdlib>

namespace veltrano {

const char* const kSystemTagEncodingSource = "from the locale";

namespace {

std::optional<std::string> nonEmptyVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

} // namespace

std::string systemTagEncoding()
{
    // The precedence setlocale applies to LC_CTYPE; the locale itself is never set, so a
    // locale that is not generated here still tells its language.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const auto locale = nonEmptyVariable(name))
            return codePageForLocale(*locale);
    return codePageForLocale("C");
}

std::optional<std::string> tagEncodingOverride()
{
    return nonEmptyVariable("VELTRANO_TAG_ENCODING");
}

} // namespace veltrano
