#include "engine/io_error.h"

namespace veltrano {

namespace {
std::string describe(int code, const std::string& subject, const std::string& detail)
{
    std::string text = subject + ": " + osErrorText(code);
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}
} // namespace

IoError::IoError(int code, const std::string& subject, const std::string& detail)
    : std::runtime_error(describe(code, subject, detail)), m_code(code), m_subject(subject),
      m_detail(detail)
{
}

} // namespace veltrano
