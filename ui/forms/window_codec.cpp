#include "ui/forms/window_codec.h"

#include <stdexcept>

namespace veltrano {

bool windowTagEncodingKnown()
{
    return isKnownTagEncoding(defaultTagEncoding());
}

std::string unknownTagEncodingText()
{
    return "Кодировка тэгов \"" + defaultTagEncoding() +
           "\" (VELTRANO_TAG_ENCODING) здесь неизвестна";
}

std::unique_ptr<CodePageCodec> windowTagCodec()
{
    if (!windowTagEncodingKnown())
        throw std::runtime_error(unknownTagEncodingText());
    return makeTagCodec(defaultTagEncoding(), TagTextMode::UserCodePage);
}

} // namespace veltrano
