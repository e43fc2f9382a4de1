#pragma once

// How the command line writes what it does: one line per event on standard output, as text or
// (with --json) as one JSON object per line, and notes and errors on standard error.

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <string_view>

namespace veltrano::cli {

// text in single quotes, with control bytes and the backslash escaped (\xNN, \\), so that one
// event always stays on one line whatever a name holds.
std::string quotedText(std::string_view text);

// A JSON string value for bytes that should be UTF-8; bytes that are not become U+FFFD when
// the object is written.
inline nlohmann::ordered_json jsonText(std::string_view text)
{
    return nlohmann::ordered_json(std::string(text));
}

class Output {
public:
    Output(std::ostream& out, std::ostream& err, bool json) : m_out(out), m_err(err), m_json(json)
    {
    }

    bool json() const { return m_json; }

    // An event: the text line or the JSON object, on standard output.
    void event(const std::string& text, const nlohmann::ordered_json& object);
    // A problem with one file that does not end the run: text on standard error, or with
    // --json the object on standard output.
    void problem(const std::string& text, const nlohmann::ordered_json& object);
    // A note or an error for the user, always text on standard error, after "veltrano-cli: ".
    void note(const std::string& text);

    std::ostream& err() { return m_err; }

private:
    void writeJson(const nlohmann::ordered_json& object);

    std::ostream& m_out;
    std::ostream& m_err;
    bool m_json;
};

} // namespace veltrano::cli
