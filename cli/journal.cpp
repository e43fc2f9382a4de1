/*
 * Turns batches of journal entries into lines of text on disk and reads them back, checking them
 * on the way. After a header line, each batch is a "batch N" line, one line per entry, and a
 * commit line with the entry count and a checksum. JournalWriter appends and syncs the batches in
 * order; SharedJournal lets several threads submit batches to one writer and share its syncs.
 * Reading first checks the whole text and keeps only offsets into it, then parses the entries. A
 * batch cut off at the end of the text is tolerated and reported as a torn tail, while damage
 * elsewhere raises MalformedJournal.
 */
#include "cli/journal.h"
#include "cli/file_reading.h"

#include "engine/conversions.h"
#include "engine/io_error.h"
#include "engine/text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace veltrano::cli {

namespace {

// Must hold no newline: journalHeader and checkStart each add it.
constexpr std::string_view kHeader = "veltrano-journal 2";
// Recognised only to be refused with a message of its own. It is as long as kHeader, so the few
// bytes readJournalText has checked first are enough to tell the two apart.
constexpr std::string_view kFirstHeader = "veltrano-journal 1";

// Appends size bytes at data as lowercase hex digits, or "-" for none.
void appendHex(std::string& out, const void* data, std::size_t size)
{
    // An empty field must still be a word of its line: fromHex refuses an empty word and reads "-"
    // back as the empty string.
    if (size == 0)
        out += '-';
    else
        veltrano::appendHex(out, std::string_view(static_cast<const char*>(data), size));
}

void appendHex(std::string& out, const std::string& text)
{
    appendHex(out, text.data(), text.size());
}

void appendHex(std::string& out, const Id3v1Bytes& block)
{
    appendHex(out, block.data(), block.size());
}

// value as 16 hex digits, most significant first.
std::string hex16(std::uint64_t value)
{
    // Filled from the last byte back, so the result does not depend on the machine's byte order:
    // 0x1234 gives "0000000000001234". The width is fixed because the readers accept exactly 16
    // digits.
    char bytes[8];
    for (int i = 7; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<char>(value & 0xFF);
    std::string hex;
    veltrano::appendHex(hex, std::string_view(bytes, sizeof bytes));
    return hex;
}

// Appends the three names of a rename or placeholder record after its word.
void appendNames(std::string& out, const char* word, const std::string& directory,
                 const std::string& from, const std::string& to)
{
    // word brings its own trailing space. The names go in as hex, so a space or newline in a file
    // name cannot split the record.
    out += word;
    appendHex(out, directory);
    out += ' ';
    appendHex(out, from);
    out += ' ';
    appendHex(out, to);
}

// Appends the record line of entry, its newline included.
void appendRecordLine(std::string& out, const JournalEntry& entry)
{
    // Five words, the last being node:size:fingerprint:kind, which identityFromText takes apart.
    // parseRecord tells records apart by first word and word count, so a change to a line's layout
    // here needs the same change there.
    if (const auto* rename = std::get_if<JournalRename>(&entry)) {
        appendNames(out, "rename ", rename->directory, rename->from, rename->to);
        out += ' ';
        out += std::to_string(rename->file.node);
        out += ':';
        out += std::to_string(rename->file.size);
        out += ':';
        out += hex16(rename->file.fingerprint);
        out += rename->file.link ? ":link\n" : ":file\n";
    } else if (const auto* placeholder = std::get_if<JournalPlaceholder>(&entry)) {
        appendNames(out, "placeholder ", placeholder->directory, placeholder->from,
                    placeholder->to);
        out += '\n';
    } else if (const auto* id3v2 = std::get_if<JournalId3v2Write>(&entry)) {
        // The short form has five words: word, path, size, fingerprint, old tag. The replaced form
        // has nine, with the new size after the old one and the two ends and the beside name last.
        out += id3v2->replaced ? "id3v2-replaced " : "id3v2 ";
        appendHex(out, id3v2->path);
        out += ' ';
        out += std::to_string(id3v2->size);
        if (id3v2->replaced) {
            out += ' ';
            out += std::to_string(id3v2->newSize);
        }
        out += ' ';
        out += hex16(id3v2->fingerprint);
        out += ' ';
        appendHex(out, id3v2->oldTag);
        if (id3v2->replaced) {
            out += ' ';
            appendHex(out, id3v2->oldEnd);
            out += ' ';
            appendHex(out, id3v2->newEnd);
            out += ' ';
            appendHex(out, id3v2->beside);
        }
        out += '\n';
    } else {
        // std::get throws for any other alternative, so a new kind of entry needs a branch of its
        // own above this one.
        const auto& tag = std::get<JournalTagWrite>(entry);
        out += "tag ";
        appendHex(out, tag.path);
        out += ' ';
        out += std::to_string(tag.oldSize);
        out += tag.append ? " append " : " rewrite ";
        appendHex(out, tag.newBlock);
        // Only a rewrite has an old block to put back, which makes its line six words instead of
        // five.
        if (!tag.append) {
            out += ' ';
            appendHex(out, tag.oldBlock);
        }
        out += '\n';
    }
}

// --- reading ---

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Uppercase digits are refused too, as appendHex is documented to write lowercase.
    return -1;
}

// The bytes that hex stands for, or nothing when it is malformed: "4a6f" gives the two bytes 0x4a
// 0x6f, "-" gives an empty string, and "4a6", an empty word or "4A" give nothing.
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
    // Checked before the copy, which would otherwise run past block's end or leave part of it
    // unset. "-" decodes to no bytes and is refused here as well.
    if (!bytes || bytes->size() != id3v1::kBlockSize)
        return std::nullopt;
    Id3v1Bytes block;
    std::copy(bytes->begin(), bytes->end(), block.begin());
    return block;
}

// The whole of text as a number, or nothing. from_chars stops at the first character that is no
// digit, so the end is compared: "12x" would otherwise read as 12. A value too large for Number is
// refused; leading zeros are accepted.
template <typename Number> std::optional<Number> number(std::string_view text, int base = 10)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Splits at each single space, so doubled spaces give an empty word between them. The result has
// at least one word, even for an empty line, which is why callers may look at w[0] unchecked. The
// words are views into line.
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

std::optional<FileIdentity> identityFromText(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto colon = text.find(':', start);
        // At the last part colon is npos, and the huge count makes substr run to the end of text.
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    if (parts.size() != 4 || parts[2].size() != 16 || (parts[3] != "file" && parts[3] != "link"))
        return std::nullopt;
    const auto node = number<std::uint64_t>(parts[0]);
    const auto size = number<std::uint64_t>(parts[1]);
    const auto fingerprint = number<std::uint64_t>(parts[2], 16);
    // from_chars takes uppercase hex digits as well, but hex16 writes lowercase, so a fingerprint
    // with "ABCDEF" in it was not written by this code.
    if (!node || !size || !fingerprint ||
        parts[2].find_first_of("ABCDEF+-") != std::string_view::npos)
        return std::nullopt;
    return FileIdentity{
        .node = *node, .size = *size, .fingerprint = *fingerprint, .link = parts[3] == "link"};
}

// The inverse of appendRecordLine, for a line without its newline. A line with an unknown first
// word, or a word too many or too few, matches no branch and gives nothing.
std::optional<JournalEntry> parseRecord(std::string_view line)
{
    const auto w = words(line);
    if ((w.size() == 5 && w[0] == "rename") || (w.size() == 4 && w[0] == "placeholder")) {
        auto directory = fromHex(w[1]);
        auto from = fromHex(w[2]);
        auto to = fromHex(w[3]);
        // An empty directory is accepted, but an empty file name is not.
        if (!directory || !from || !to || from->empty() || to->empty())
            return std::nullopt;
        if (w[0] == "placeholder")
            return JournalPlaceholder{std::move(*directory), std::move(*from), std::move(*to)};
        const auto file = identityFromText(w[4]);
        if (!file)
            return std::nullopt;
        return JournalRename{std::move(*directory), std::move(*from), std::move(*to), *file};
    }
    const bool append = w.size() == 5 && w[0] == "tag" && w[3] == "append";
    const bool rewrite = w.size() == 6 && w[0] == "tag" && w[3] == "rewrite";
    if (append || rewrite) {
        auto path = fromHex(w[1]);
        const auto size = number<std::uint64_t>(w[2]);
        const auto newBlock = blockFromHex(w[4]);
        // An append record carries no old block; the empty one only fills the field.
        const auto oldBlock = rewrite ? blockFromHex(w[5]) : Id3v1Bytes{};
        if (!path || path->empty() || !size || *size < id3v1::kBlockSize || !newBlock || !oldBlock)
            return std::nullopt;
        return JournalTagWrite{std::move(*path), *size, append, *newBlock, *oldBlock};
    }
    const bool replaced = w.size() == 9 && w[0] == "id3v2-replaced";
    if ((w.size() == 5 && w[0] == "id3v2") || replaced) {
        // Shifts the indexes of the fields both forms share: the fingerprint is w[3] in the short
        // form and w[4] in the replaced one, the old tag w[4] or w[5].
        const std::size_t more = replaced ? 1 : 0; // the new size comes after the old one
        auto path = fromHex(w[1]);
        const auto size = number<std::uint64_t>(w[2]);
        // In the short form the file keeps its size, so the new size is the old one.
        const auto newSize = replaced ? number<std::uint64_t>(w[3]) : size;
        const std::string_view print = w[3 + more];
        const auto fingerprint =
            print.size() == 16 && print.find_first_of("ABCDEF+-") == std::string_view::npos
                ? number<std::uint64_t>(print, 16)
                : std::nullopt;
        auto oldTag = fromHex(w[4 + more]);
        auto oldEnd = replaced ? fromHex(w[6]) : std::string();
        auto newEnd = replaced ? fromHex(w[7]) : std::string();
        auto beside = replaced ? fromHex(w[8]) : std::string();
        // An end is either absent or exactly one ID3v1 block long.
        const auto endSize = [](const std::optional<std::string>& end) {
            return end && (end->empty() || end->size() == id3v1::kBlockSize);
        };
        // The optionals are tested before they are dereferenced, so the order matters. Only a
        // replaced record may lack an old tag, and it needs a beside name that isBesideName
        // accepts. An old end without a new one is refused, and so are saved parts larger than the
        // file size they belong to.
        if (!path || path->empty() || !size || !newSize || !fingerprint || !oldTag ||
            (oldTag->empty() && !replaced) || !endSize(oldEnd) || !endSize(newEnd) ||
            (newEnd->empty() && !oldEnd->empty()) || oldTag->size() + oldEnd->size() > *size ||
            newEnd->size() > *newSize || !beside || (replaced && !isBesideName(*beside)))
            return std::nullopt;
        return JournalId3v2Write{
            std::move(*path),  *size,    *fingerprint,       std::move(*oldTag),
            replaced,          *newSize, std::move(*oldEnd), std::move(*newEnd),
            std::move(*beside)};
    }
    return std::nullopt;
}

// The journal's text cut into lines; a last line without its newline is kept apart.
class Lines {
public:
    // Keeps only a view: text must outlive the object and the lines it returns. Positions are
    // offsets into text.
    explicit Lines(std::string_view text) : m_text(text) {}
    // Stays false before an unterminated last line, although next() returns nothing there. That is
    // how checkJournal still enters parseBatch for a torn end and notices it.
    bool atEnd() const { return m_position >= m_text.size(); }
    std::size_t position() const { return m_position; }
    // How many lines next() has returned, which is the number, from 1, of the latest one.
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

// What a batch at the lines' position is.
struct Batch {
    // Incomplete is a torn end, which checkJournal accepts after dropping the batch; Damaged makes
    // it raise.
    enum class State { Whole, Incomplete, Damaged } state = State::Whole;
    // Where the records lie in the text and how many there are, not the entries themselves.
    JournalRecords records;  // Whole
    std::size_t badLine = 0; // Damaged: the line at fault
    std::string why;         // Damaged
};

// True when a complete commit line or a "batch" line numbered after sequence follows: then the
// batch was written in full, and what does not parse in it is damage rather than a torn end.
bool completeBatchFollows(std::string_view rest, std::uint64_t sequence)
{
    Lines lines(rest);
    while (const auto line = lines.next()) {
        const auto w = words(*line);
        if (w[0] == "commit")
            return true;
        if (w.size() == 2 && w[0] == "batch") {
            const auto n = number<std::uint64_t>(w[1]);
            // Strictly greater: while batch 3 is being read, "batch 4" shows that writing went on
            // past it, and another "batch 3" shows nothing.
            if (n && *n > sequence)
                return true;
        }
    }
    return false;
}

// Reads batch number sequence, which must start at the lines' position in text. On Whole the lines
// stand just after its commit line, ready for the next batch; on the other states their position
// is of no further use.
Batch parseBatch(Lines& lines, std::string_view text, std::uint64_t sequence)
{
    const std::size_t start = lines.position();
    const auto notParsing = [&](std::size_t line, std::string why) {
        Batch batch;
        // The line at fault has already been consumed, so the search covers only what comes after
        // it.
        batch.state = completeBatchFollows(text.substr(lines.position()), sequence)
                          ? Batch::State::Damaged
                          : Batch::State::Incomplete;
        batch.badLine = line;
        batch.why = std::move(why);
        return batch;
    };
    const auto header = lines.next();
    if (!header)
        return {Batch::State::Incomplete, {}, 0, {}};
    if (*header != "batch " + std::to_string(sequence))
        return notParsing(lines.lineNumber(), "no \"batch " + std::to_string(sequence) + "\" line");
    Batch batch;
    // The record range starts after the "batch" line and ends before the commit line, while the
    // checksum runs from start and so covers the "batch" line too, just as makeBatch computes it.
    batch.records.begin = lines.position();
    while (true) {
        const std::size_t recordStart = lines.position();
        const auto line = lines.next();
        if (!line)
            return {Batch::State::Incomplete, {}, 0, {}};
        const auto w = words(*line);
        if (w[0] == "commit") {
            // A complete commit line was written with the whole batch before it.
            const auto checksum = fnv1a(text.substr(start, recordStart - start));
            std::string why;
            // The number of words is tested first, since the later tests index w[2] and w[3]. The
            // sequence is compared as text, so "03" does not pass for 3.
            if (w.size() != 4 || w[1] != std::to_string(sequence))
                why = "its commit line does not parse";
            else if (number<std::uint64_t>(w[2]) != batch.records.count)
                why = "its commit line counts other records than it holds";
            else if (w[3].size() != 16 || number<std::uint64_t>(w[3], 16) != checksum)
                why = "its checksum does not match";
            if (!why.empty())
                return {Batch::State::Damaged, {}, lines.lineNumber(), std::move(why)};
            batch.records.end = recordStart;
            return batch;
        }
        // Parsed here to be checked only: the entries are read again when they are needed, so
        // that no journal is ever held as more than its text.
        if (!parseRecord(*line))
            return notParsing(lines.lineNumber(), "a record does not parse");
        ++batch.records.count;
    }
}

// Raises MalformedJournal unless start (a journal's first bytes, perhaps all of it) begins a
// journal of this format.
void checkStart(std::string_view start, const std::string& path)
{
    const std::string header = std::string(kHeader) + "\n";
    // Only as much as both have is compared, so a start cut short within the header passes, and so
    // does an empty one. checkJournal deals with such a text before it gets here.
    const std::size_t n = std::min(start.size(), header.size());
    if (start.substr(0, n) == std::string_view(header).substr(0, n))
        return;
    if (start.substr(0, kFirstHeader.size() + 1) == std::string(kFirstHeader) + "\n")
        throw MalformedJournal("'" + path +
                               "' was written by an earlier version of veltrano, whose journals "
                               "this version cannot undo");
    throw MalformedJournal("'" + path + "' is not a veltrano journal (its first line is not \"" +
                           std::string(kHeader) + "\")");
}

} // namespace

std::string journalHeader()
{
    return std::string(kHeader) + "\n";
}

namespace {

// Replaces batch with the text of batch number sequence, keeping its buffer.
void makeBatch(std::string& batch, std::uint64_t sequence, const std::vector<JournalEntry>& entries)
{
    batch.clear();
    batch += "batch ";
    batch += std::to_string(sequence);
    batch += '\n';
    for (const JournalEntry& entry : entries)
        appendRecordLine(batch, entry);
    // Taken before the commit line is appended, so it covers the "batch" line and every record
    // with its newline. Batch 3 with two entries then ends in "commit 3 2 " and 16 hex digits.
    const std::uint64_t checksum = fnv1a(batch);
    batch += "commit " + std::to_string(sequence) + " " + std::to_string(entries.size()) + " " +
             hex16(checksum) + "\n";
}

} // namespace

// The same text that JournalWriter::write puts in the file for this sequence, as both use
// makeBatch.
std::string journalBatch(std::uint64_t sequence, const std::vector<JournalEntry>& entries)
{
    std::string batch;
    makeBatch(batch, sequence, entries);
    return batch;
}

JournalWriter::JournalWriter(const std::string& path, FileSystem& fs) : m_file(path, "journal", fs)
{
    // The destructor does not run when a constructor throws, so a file whose header could not be
    // written has to be discarded here.
    try {
        m_file.append(journalHeader());
        // The header counts towards kMaxJournalSize, because the reader measures the whole file.
        m_size = journalHeader().size();
    } catch (...) {
        m_file.discard();
        throw;
    }
}

// The background task uses this object's members, so it must have ended before they are destroyed.
// Its error is dropped, as a destructor must not throw.
JournalWriter::~JournalWriter()
{
    try {
        awaitSync();
    } catch (...) {
        // Nobody waited for it because the run ended with an error of its own first; the batch
        // it was to write has not been carried out.
    }
}

// Returns only once the batch is written and synced. An error of the preceding background batch is
// raised first, and then nothing of entries is written.
void JournalWriter::commit(const std::vector<JournalEntry>& entries)
{
    awaitSync();
    write(entries);
    m_file.sync();
}

void JournalWriter::commitInBackground(std::vector<JournalEntry> entries)
{
    // A batch goes after the one before it has reached the disk, so that the journal's batches
    // are written and synced in their order.
    awaitSync();
    // Shared with the task rather than moved into it: when std::async cannot start a thread, the
    // handler below still needs the entries.
    const auto batch = std::make_shared<const std::vector<JournalEntry>>(std::move(entries));
    try {
        // The task changes m_batch, m_size and m_batches without a lock. That works because every
        // method that writes calls awaitSync first, so two writes do not overlap. What the task
        // throws is kept in m_sync and does not reach the handler below.
        m_sync = std::async(std::launch::async, [this, batch] {
            write(*batch);
            m_file.sync();
        });
    } catch (const std::system_error&) {
        // No thread to be had (the process's limit): the batch is written and synced here.
        commit(*batch);
    }
}

// Waits for the background batch, if there is one, and raises its error. get() leaves m_sync
// invalid, so an error is raised once and a further call returns at once.
void JournalWriter::awaitSync()
{
    if (m_sync.valid())
        m_sync.get();
}

// One sync serves all the batches, yet each keeps its own number and commit line, so if writing
// stops partway the batches already complete can still be read.
void JournalWriter::commitAll(const std::vector<std::vector<JournalEntry>>& batches)
{
    awaitSync();
    for (const auto& entries : batches)
        write(entries);
    m_file.sync();
}

// Only queues the batch and returns the ticket to await. Ticket and queue change under one lock,
// so the queue is in ticket order.
std::uint64_t SharedJournal::submit(std::vector<JournalEntry> entries)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting.push_back(std::move(entries));
    return ++m_submittedTicket;
}

// Returns once the batch of this ticket is synced, or raises the error that stopped the writing.
// Say one thread is syncing up to ticket 3 while 4, 5 and 6 wait: the first of them to wake writes
// all three and sets m_syncedTicket to 6, and the other two return without touching the disk.
void SharedJournal::await(std::uint64_t ticket)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_syncedTicket < ticket) {
        // Looked at only for tickets not yet synced, so batches that reached the disk before the
        // failure still succeed. It is not cleared here: later waiters get the same error.
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (m_writing) {
            // Waking proves nothing about this ticket, so the loop tests everything again.
            m_synced.wait(lock);
            continue;
        }
        // This thread writes and syncs what waits, its own batch and the others' alike.
        m_writing = true;
        const std::vector<std::vector<JournalEntry>> batches = std::move(m_waiting);
        m_waiting.clear();
        // Read under the same lock that took the queue, so it is the ticket of the last batch
        // taken. One submitted during the write gets a higher ticket and waits for the next round.
        const std::uint64_t upTo = m_submittedTicket;
        // Others can submit while the disk works; m_writing keeps them from using m_writer
        // meanwhile.
        lock.unlock();
        std::exception_ptr failure;
        try {
            m_writer.commitAll(batches);
        } catch (...) {
            // Held back until the lock is taken again and m_writing reset; if it escaped here, the
            // waiting threads would sleep on. The loop then raises it for this thread too.
            failure = std::current_exception();
        }
        lock.lock();
        m_writing = false;
        if (failure)
            m_failure = failure;
        else
            m_syncedTicket = upTo;
        // All of them, since each waits for its own ticket and one may have to write the batches
        // queued meanwhile.
        m_synced.notify_all();
    }
}

void SharedJournal::Client::commit(const std::vector<JournalEntry>& entries)
{
    // Raises an earlier failure before anything new is queued.
    awaitSync();
    m_ticket = m_journal.submit(entries);
    awaitSync();
}

void SharedJournal::Client::commitInBackground(std::vector<JournalEntry> entries)
{
    // The batch is written with the others that wait when this thread or another one waits for
    // its sync: this thread goes on deciding meanwhile.
    awaitSync();
    // A client remembers one ticket only, so the wait above must come before this overwrites it.
    m_ticket = m_journal.submit(std::move(entries));
}

void SharedJournal::Client::awaitSync()
{
    // Zero means nothing was submitted yet. The ticket is not reset afterwards: awaiting one
    // already synced returns at once.
    if (m_ticket != 0)
        m_journal.await(m_ticket);
}

void JournalWriter::write(const std::vector<JournalEntry>& entries)
{
    const std::uint64_t sequence = m_batches + 1;
    makeBatch(m_batch, sequence, entries);
    // Tested before anything is written: readJournalText refuses a file beyond the same limit, so
    // a larger journal could not be read back.
    if (m_size + m_batch.size() > kMaxJournalSize)
        throw IoError(EFBIG, "write journal",
                      "it would grow beyond " + std::to_string(kMaxJournalSize) + " bytes");
    m_file.write(m_batch);
    // The counters move only after the write has returned, so a batch that was refused or failed
    // does not use up its number.
    m_size += m_batch.size();
    m_batches = sequence;
}

// The header is checked as soon as its bytes are read, so a large file that is no journal is
// refused without being read through.
std::string readJournalText(const std::string& path, FileSystem& fs)
{
    return readWholeFile(path, fs, kMaxJournalSize, journalHeader().size(),
                         [&path](std::string_view start) { checkStart(start, path); });
}

JournalContents readJournal(const std::string& path, FileSystem& fs)
{
    // The text is gone when this returns; the entries hold decoded strings of their own.
    return parseJournal(readJournalText(path, fs), path);
}

// Checks every batch and returns where the records lie. These are offsets into text, so the caller
// must keep it to read them with journalRecord.
CheckedJournal checkJournal(std::string_view text, const std::string& path)
{
    CheckedJournal checked;
    // A journal whose header never reached the disk whole: the run made no change.
    const std::string fullHeader = journalHeader();
    // An empty text counts as a header cut short as well.
    if (text.size() < fullHeader.size() && fullHeader.compare(0, text.size(), text) == 0) {
        checked.tornTail = true;
        return checked;
    }
    checkStart(text.substr(0, fullHeader.size()), path);
    Lines lines(text);
    lines.next();
    // Batches must be numbered from 1 without a gap, since each is compared with the number
    // expected next.
    for (std::uint64_t sequence = 1; !lines.atEnd(); ++sequence) {
        const std::size_t firstLine = lines.lineNumber() + 1;
        Batch batch = parseBatch(lines, text, sequence);
        if (batch.state == Batch::State::Damaged)
            throw MalformedJournal("'" + path + "' is damaged at line " +
                                   std::to_string(batch.badLine) + ", in batch " +
                                   std::to_string(sequence) + " (from line " +
                                   std::to_string(firstLine) + "): " + batch.why);
        if (batch.state == Batch::State::Incomplete) {
            // The batches before the torn one stay in the result.
            checked.tornTail = true;
            break;
        }
        // A batch without records is valid but has nothing to read back.
        if (batch.records.count > 0)
            checked.batches.push_back(batch.records);
    }
    return checked;
}

// For lines within the ranges checkJournal returned, which have parsed once already. The error
// names no file, as the path is not known here.
JournalEntry journalRecord(std::string_view line)
{
    auto entry = parseRecord(line);
    if (!entry)
        throw MalformedJournal("a record does not parse");
    return std::move(*entry);
}

JournalContents parseJournal(std::string_view text, const std::string& path)
{
    const CheckedJournal checked = checkJournal(text, path);
    JournalContents contents;
    contents.tornTail = checked.tornTail;
    for (const JournalRecords& batch : checked.batches) {
        // The range ends just before the commit line and so includes the last record's newline,
        // without which next() would leave that record out. Entries come out in the order they
        // were written.
        Lines lines(text.substr(batch.begin, batch.end - batch.begin));
        while (const auto line = lines.next())
            contents.entries.push_back(journalRecord(*line));
    }
    return contents;
}

} // namespace veltrano::cli
