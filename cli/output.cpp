#include "output.h"

#include <cstdio>

namespace veltrano::cli {

std::string quotedText(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 2);
    result += '\'';
    std::size_t plain = 0; // start of the bytes that are copied as they stand
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte != '\\' && byte >= 0x20 && byte != 0x7F)
            continue;
        result.append(text.substr(plain, i - plain));
        if (byte == '\\') {
            result += "\\\\";
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            result += escape;
        }
        plain = i + 1;
    }
    result.append(text.substr(plain));
    result += '\'';
    return result;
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
