#include "output.h"

#include <cstdio>

namespace veltrano::cli {

std::string quotedText(std::string_view text)
{
    std::string result = "'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            result += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            result += escape;
        } else {
            result += c;
        }
    }
    return result + "'";
}

void Output::event(const std::string& text, const nlohmann::ordered_json& object)
{
    if (m_json)
        writeJson(object);
    else
        m_out << text << '\n';
}

void Output::problem(const std::string& text, const nlohmann::ordered_json& object)
{
    if (m_json)
        writeJson(object);
    else
        m_err << "veltrano-cli: " << text << '\n';
}

void Output::note(const std::string& text)
{
    m_err << "veltrano-cli: " << text << '\n';
}

void Output::writeJson(const nlohmann::ordered_json& object)
{
    m_out << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

} // namespace veltrano::cli
