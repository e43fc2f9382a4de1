#include "cli/output.h"

#include "cli/platform/terminal.h"
#include "engine/text.h"

#include <cerrno>
#include <cstdio>

namespace veltrano::cli {

namespace {

constexpr const char* kOutputSubject = "cannot write the output";

void appendEscaped(std::string& result, unsigned char byte)
{
    if (byte == '\\') {
        result += "\\\\";
        return;
    }
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    result += escape;
}

} // namespace

std::string quotedText(std::string_view text)
{
    return '\'' + escapedText(text) + '\'';
}

std::string escapedText(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t plain = 0; // start of the bytes that are copied as they stand
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            ++i;
            continue;
        }
        std::size_t length = 1;
        if (byte >= 0x80) {
            const std::size_t character = utf8CharacterLength(text, i);
            // U+0080-U+009F are C2 80 to C2 9F; any other whole character stays.
            if (character != 0 &&
                (byte != 0xC2 || static_cast<unsigned char>(text[i + 1]) >= 0xA0)) {
                i += character;
                continue;
            }
            length = character != 0 ? character : 1;
        }
        result.append(text.substr(plain, i - plain));
        for (std::size_t k = 0; k < length; ++k)
            appendEscaped(result, static_cast<unsigned char>(text[i + k]));
        i += length;
        plain = i;
    }
    result.append(text.substr(plain));
    return result;
}

nlohmann::ordered_json
withJsonTexts(nlohmann::ordered_json object,
              std::initializer_list<std::pair<const char*, std::string_view>> texts)
{
    for (const auto& [key, text] : texts)
        addJsonText(object, key, text);
    return object;
}

void addJsonText(nlohmann::ordered_json& object, const std::string& key, std::string_view text)
{
    object[key] = jsonText(text);
    if (firstInvalidUtf8(text) == std::string_view::npos)
        return;
    std::string hex;
    appendHex(hex, text);
    object[key + "_bytes"] = hex;
}

Output::Output(std::ostream& out, std::ostream& err, bool json)
    : m_out(out), m_err(err),
      m_formatter(json ? std::unique_ptr<Formatter>(std::make_unique<JsonFormatter>())
                       : std::make_unique<TextFormatter>())
{
}

namespace {

// Where an output that keeps its events points its streams: it never writes to them.
std::ostream& nowhere()
{
    static std::ostream stream(nullptr);
    return stream;
}

} // namespace

Output::Output(KeptLines& kept, bool json) : Output(nowhere(), nowhere(), json)
{
    m_kept = &kept;
}

void Output::replay(const FormattedEvent& formatted)
{
    if (formatted.stream == FormattedEvent::Stream::Note)
        note(formatted.text);
    else
        line(formatted.text);
}

void Output::write(const Event& event)
{
    // Notes are written even after standard output failed: standard error may still work.
    FormattedEvent formatted = m_formatter->format(event);
    if (m_kept) {
        m_kept->keep(std::move(formatted));
        return;
    }
    if (formatted.stream == FormattedEvent::Stream::Note) {
        note(formatted.text);
        return;
    }
    const bool summary = std::holds_alternative<RunSummaryEvent>(event) ||
                         std::holds_alternative<UndoSummaryEvent>(event);
    if (!summary) {
        line(formatted.text);
        return;
    }
    // A summary that standard output loses (now, or when its buffer is written out) is also
    // given on standard error, in text.
    m_summaryNote = TextFormatter().format(event).text;
    try {
        line(formatted.text);
    } catch (const OutputError&) {
        noteLostSummary();
        throw;
    }
    if (m_failed)
        noteLostSummary();
}

void Output::noteLostSummary()
{
    if (!m_summaryNote)
        return;
    const std::string text = std::move(*m_summaryNote);
    m_summaryNote.reset();
    if (m_statusLine)
        m_statusLine->clear();
    m_err << "veltrano-cli: " << text << '\n';
}

void Output::line(const std::string& text)
{
    if (m_reported)
        return;
    if (!m_failed) {
        if (m_statusLine)
            m_statusLine->clear();
        errno = 0;
        m_out << text << '\n';
    }
    raiseIfFailed();
}

void Output::note(const std::string& text)
{
    if (m_kept) {
        m_kept->keep({FormattedEvent::Stream::Note, text});
        return;
    }
    // Standard error is tied to standard output, so writing it writes out what standard output
    // buffers; a failure of that write is found here and said by the next event or by flush().
    flushOutput();
    if (m_statusLine)
        m_statusLine->clear();
    m_err << "veltrano-cli: " << text << '\n';
}

void Output::flushOutput()
{
    if (!m_failed) {
        errno = 0;
        m_out.flush();
        checkState();
    }
}

bool Output::flush()
{
    if (!m_failed) {
        errno = 0;
        m_out.flush();
        checkState();
    }
    if (!m_failed)
        return true;
    if (!m_reported) {
        m_reported = true;
        note(IoError(m_code, kOutputSubject).what()); // it names no file
    }
    noteLostSummary();
    return false;
}

void Output::checkState()
{
    if (m_failed || m_out)
        return;
    m_failed = true;
    m_code = outputWriteError(errno != 0 ? errno : EIO);
}

void Output::raiseIfFailed()
{
    // Checked after every event, not flushed: the buffer keeps the output to one system call
    // per few kilobytes, and a write that fails shows in the stream's state right after it.
    checkState();
    if (!m_failed)
        return;
    m_reported = true;
    throw OutputError(m_code, kOutputSubject);
}

} // namespace veltrano::cli
