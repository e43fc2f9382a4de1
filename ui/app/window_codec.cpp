#include "ui/app/window_codec.h"

#include "ui/app/ansi_text.h"

#include <QString>

#include <stdexcept>

namespace veltrano {

std::unique_ptr<CodePageCodec> windowTagCodec()
{
    const std::string encoding = defaultTagEncoding();
    // Only the variable can name an encoding that is missing here: the locale's code page is
    // one of the table's, which iconv always has.
    if (!isKnownTagEncoding(encoding))
        throw std::runtime_error(
            toAnsi(QStringLiteral("Кодировка тэгов \"%1\" (VELTRANO_TAG_ENCODING) здесь неизвестна")
                       .arg(fromAnsi(encoding))));
    return makeTagCodec(encoding, TagTextMode::UserCodePage);
}

} // namespace veltrano
