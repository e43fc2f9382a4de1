/*
 * Builds the windows' tag codec from the encoding that defaultTagEncoding() gives, and turns an
 * unknown encoding or a separator the codec cannot hold into exceptions with Russian messages.
 */
#include "ui/forms/window_codec.h"

#include <cstdio>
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

void checkSeparator(const CodePageCodec* codec, std::uint8_t separator)
{
    if (!codec || codec->holdsSeparator(separator))
        return;
    // The byte is shown as hex because it may have no character of its own: 166 becomes "0xA6",
    // four characters and the terminator.
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", separator);
    throw std::runtime_error(std::string("Разделитель в файле настроек (байт ") + byte +
                             ") не является знаком кодировки тэгов (" + codec->encoding() +
                             "). Выберите другой разделитель в настройках");
}

} // namespace veltrano
