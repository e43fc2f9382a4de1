/*
 * Composes the message of an IoError once, at construction, and keeps the parts beside it for
 * callers that word the failure themselves.
 */
#include "engine/io_error.h"

#include <cerrno>

namespace veltrano {

namespace {
std::string describe(const std::string& subject, const std::string& osText,
                     const std::string& detail)
{
    std::string text = subject + ": " + osText;
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}
} // namespace

// Looks up the platform's text for the code, then delegates, so both constructors build the
// message in the same way.
IoError::IoError(int code, const std::string& subject, const std::string& detail)
    : IoError(code, subject, OsText{osErrorText(code)}, detail)
{
}

IoError::IoError(int code, const std::string& subject, const OsText& osText,
                 const std::string& detail)
    : std::runtime_error(describe(subject, osText.text, detail)), m_code(code), m_subject(subject),
      m_osText(osText.text), m_detail(detail)
{
}

bool ranOutOfFiles(int code)
{
    return code == EMFILE || code == ENFILE;
}

} // namespace veltrano
