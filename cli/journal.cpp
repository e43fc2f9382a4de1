#include "journal.h"

#include "platform/durable_file.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace veltrano::cli {

namespace {

constexpr std::string_view kHeader = "veltrano-journal 1";

std::uint64_t fnv1a(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string toHex(const void* data, std::size_t size)
{
    if (size == 0)
        return "-";
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string hex(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    return hex;
}

std::string toHex(const std::string& text)
{
    return toHex(text.data(), text.size());
}

std::string toHex(const Id3v1Bytes& block)
{
    return toHex(block.data(), block.size());
}

std::string hex16(std::uint64_t value)
{
    std::string hex(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        hex[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 0xF];
    return hex;
}

std::string recordLine(const JournalEntry& entry)
{
    if (const auto* rename = std::get_if<JournalRename>(&entry))
        return "rename " + toHex(rename->directory) + " " + toHex(rename->from) + " " +
               toHex(rename->to) + " " + std::to_string(rename->file.device) + ":" +
               std::to_string(rename->file.node) + ":" + std::to_string(rename->file.modified) +
               "\n";
    const auto& tag = std::get<JournalTagWrite>(entry);
    std::string line = "tag " + toHex(tag.path) + " " + std::to_string(tag.oldSize) +
                       (tag.append ? " append " : " rewrite ") + hex16(tag.newBlockChecksum);
    if (!tag.append)
        line += " " + toHex(tag.oldBlock);
    return line + "\n";
}

// --- reading ---

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> fromHex(std::string_view hex)
{
    if (hex == "-")
        return std::string();
    if (hex.empty() || hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<char>(high << 4 | low);
    }
    return bytes;
}

std::optional<Id3v1Bytes> blockFromHex(std::string_view hex)
{
    const auto bytes = fromHex(hex);
    if (!bytes || bytes->size() != id3v1::kBlockSize)
        return std::nullopt;
    Id3v1Bytes block;
    std::copy(bytes->begin(), bytes->end(), block.begin());
    return block;
}

template <typename Number> std::optional<Number> number(std::string_view text, int base = 10)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start <= line.size()) {
        const auto space = line.find(' ', start);
        const auto end = space == std::string_view::npos ? line.size() : space;
        result.push_back(line.substr(start, end - start));
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    return result;
}

std::optional<JournalEntry> parseRecord(std::string_view line)
{
    const auto w = words(line);
    if (w.size() == 5 && w[0] == "rename") {
        auto directory = fromHex(w[1]);
        auto from = fromHex(w[2]);
        auto to = fromHex(w[3]);
        const auto first = w[4].find(':');
        const auto second = first == std::string_view::npos ? first : w[4].find(':', first + 1);
        if (!directory || !from || !to || from->empty() || to->empty() ||
            second == std::string_view::npos)
            return std::nullopt;
        const auto device = number<std::uint64_t>(w[4].substr(0, first));
        const auto node = number<std::uint64_t>(w[4].substr(first + 1, second - first - 1));
        const auto modified = number<std::int64_t>(w[4].substr(second + 1));
        if (!device || !node || !modified)
            return std::nullopt;
        return JournalRename{std::move(*directory), std::move(*from), std::move(*to),
                             {*device, *node, *modified}};
    }
    const bool append = w.size() == 5 && w[0] == "tag" && w[3] == "append";
    const bool rewrite = w.size() == 6 && w[0] == "tag" && w[3] == "rewrite";
    if (append || rewrite) {
        auto path = fromHex(w[1]);
        const auto size = number<std::uint64_t>(w[2]);
        const auto checksum = w[4].size() == 16 ? number<std::uint64_t>(w[4], 16) : std::nullopt;
        const auto oldBlock = rewrite ? blockFromHex(w[5]) : Id3v1Bytes{};
        if (!path || path->empty() || !size || *size < id3v1::kBlockSize || !checksum || !oldBlock)
            return std::nullopt;
        return JournalTagWrite{std::move(*path), *size, append, *checksum, *oldBlock};
    }
    return std::nullopt;
}

// The journal's text cut into lines; a last line without its newline is kept apart.
class Lines {
public:
    explicit Lines(std::string_view text) : m_text(text) {}
    bool atEnd() const { return m_position >= m_text.size(); }
    std::size_t position() const { return m_position; }
    std::size_t lineNumber() const { return m_lineNumber; }
    // The next complete line, or nothing at the end or before an unterminated last line.
    std::optional<std::string_view> next()
    {
        const auto newline = m_text.find('\n', m_position);
        if (newline == std::string_view::npos)
            return std::nullopt;
        const auto line = m_text.substr(m_position, newline - m_position);
        m_position = newline + 1;
        ++m_lineNumber;
        return line;
    }

private:
    std::string_view m_text;
    std::size_t m_position = 0;
    std::size_t m_lineNumber = 0;
};

// One batch at the lines' position: its records, or nothing when it is not whole and valid.
std::optional<std::vector<JournalEntry>> parseBatch(Lines& lines, std::string_view text,
                                                    std::uint64_t sequence)
{
    const std::size_t start = lines.position();
    const auto header = lines.next();
    if (!header || *header != "batch " + std::to_string(sequence))
        return std::nullopt;
    std::vector<JournalEntry> entries;
    while (true) {
        const std::size_t recordStart = lines.position();
        const auto line = lines.next();
        if (!line)
            return std::nullopt;
        const auto w = words(*line);
        if (!w.empty() && w[0] == "commit") {
            const auto checksum = fnv1a(text.substr(start, recordStart - start));
            if (w.size() != 4 || w[1] != std::to_string(sequence) ||
                number<std::uint64_t>(w[2]) != entries.size() ||
                number<std::uint64_t>(w[3], 16) != checksum || w[3].size() != 16)
                return std::nullopt;
            return entries;
        }
        auto entry = parseRecord(*line);
        if (!entry)
            return std::nullopt;
        entries.push_back(std::move(*entry));
    }
}

// True when a "batch" line numbered after sequence follows: then the damage is not a torn end.
bool laterBatchFollows(std::string_view rest, std::uint64_t sequence)
{
    Lines lines(rest);
    while (const auto line = lines.next()) {
        const auto w = words(*line);
        if (w.size() == 2 && w[0] == "batch") {
            const auto n = number<std::uint64_t>(w[1]);
            if (n && *n > sequence)
                return true;
        }
    }
    return false;
}

} // namespace

std::uint64_t blockChecksum(const Id3v1Bytes& block)
{
    return fnv1a(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
}

std::string journalHeader()
{
    return std::string(kHeader) + "\n";
}

std::string journalBatch(std::uint64_t sequence, const std::vector<JournalEntry>& entries)
{
    std::string batch = "batch " + std::to_string(sequence) + "\n";
    for (const JournalEntry& entry : entries)
        batch += recordLine(entry);
    return batch + "commit " + std::to_string(sequence) + " " + std::to_string(entries.size()) +
           " " + hex16(fnv1a(batch)) + "\n";
}

JournalWriter::JournalWriter(const std::string& path) : m_file(path, "journal")
{
    try {
        m_file.append(journalHeader());
    } catch (...) {
        m_file.discard();
        throw;
    }
}

void JournalWriter::commit(const std::vector<JournalEntry>& entries)
{
    const std::uint64_t sequence = m_batches + 1;
    m_file.append(journalBatch(sequence, entries));
    m_batches = sequence;
}

JournalContents readJournal(const std::string& path)
{
    return parseJournal(readWholeFile(path), path);
}

JournalContents parseJournal(std::string_view text, const std::string& path)
{
    JournalContents contents;
    // A journal whose header never reached the disk whole: the run made no change.
    const std::string fullHeader = journalHeader();
    if (text.size() < fullHeader.size() && fullHeader.compare(0, text.size(), text) == 0) {
        contents.tornTail = true;
        return contents;
    }
    Lines lines(text);
    const auto header = lines.next();
    if (!header || *header != kHeader)
        throw MalformedJournal("'" + path +
                               "' is not a veltrano journal (its first line is not \"" +
                               std::string(kHeader) + "\")");
    for (std::uint64_t sequence = 1; !lines.atEnd(); ++sequence) {
        const std::size_t start = lines.position();
        const std::size_t firstLine = lines.lineNumber() + 1;
        auto batch = parseBatch(lines, text, sequence);
        if (!batch) {
            if (laterBatchFollows(text.substr(start), sequence))
                throw MalformedJournal("'" + path + "' is damaged: batch " +
                                       std::to_string(sequence) + " at line " +
                                       std::to_string(firstLine) + " does not parse");
            contents.tornTail = true;
            break;
        }
        for (auto& entry : *batch)
            contents.entries.push_back(std::move(entry));
    }
    return contents;
}

} // namespace veltrano::cli
