#pragma once

// The undo journal: what undoing each change of a run needs, written to the disk before the
// change is made.
//
// Format: line-based text, every byte string in lower-case hex ("-" for an empty one).
//
//   veltrano-journal 1
//   batch <n>
//   rename <directory> <old name> <new name> <device>:<inode>:<modified>
//   tag <path> <old size> append <new block's checksum>
//   tag <path> <old size> rewrite <new block's checksum> <old last 128 bytes>
//   commit <n> <records> <checksum>
//
// A rename records the identity of the file it renames (decimal device and inode numbers and
// the modification time in nanoseconds, which tells a new file that got a freed inode). A
// tag write records the file's size before it and, for a rewrite, the block it replaces; the
// block written is known by its checksum only, enough for undo to see that it is still there.
// Batches are numbered 1, 2, ... in order. A batch is written and synced in one go, and only
// then are its changes made, so every change that reached the disk is described by a whole
// batch. <records> counts the batch's record lines and checksums are FNV-1a (64 bits, 16 hex
// digits); a batch's is taken over the bytes from the start of the "batch" line to the end of the
// last record line. A batch without a valid commit line that is the journal's last is torn (the run
// was killed while writing it, so none of its changes was made) and is ignored; anything else that
// does not parse makes the whole journal malformed.

#include "platform/durable_file.h"
#include "platform/file_identity.h"
#include "id3v1_block.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace veltrano::cli {

struct JournalRename {
    std::string directory; // without a trailing separator
    std::string from;
    std::string to;
    FileIdentity file; // the file renamed
    bool operator==(const JournalRename&) const = default;
};

struct JournalTagWrite {
    std::string path;
    std::uint64_t oldSize = 0;
    bool append = false;
    std::uint64_t newBlockChecksum = 0; // of the file's last 128 bytes after the change
    Id3v1Bytes oldBlock{};              // a rewrite's: the file's last 128 bytes before it
    bool operator==(const JournalTagWrite&) const = default;
};

// The checksum by which the journal knows a block.
std::uint64_t blockChecksum(const Id3v1Bytes& block);

using JournalEntry = std::variant<JournalRename, JournalTagWrite>;

// Raised for a file that is not a journal or is damaged other than at its end.
class MalformedJournal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A journal being written. The file is created new (an existing file is never replaced) and
// the directory entry synced, so the journal itself survives a power loss.
class JournalWriter {
public:
    // Raises IoError when the file exists or cannot be created.
    explicit JournalWriter(const std::string& path);

    // Appends one batch and syncs it to the disk. Raises IoError on failure.
    void commit(const std::vector<JournalEntry>& entries);

private:
    AppendOnlyFile m_file;
    std::uint64_t m_batches = 0;
};

struct JournalContents {
    std::vector<JournalEntry> entries; // in the order the changes were made
    bool tornTail = false;             // a last batch was incomplete and has been left out
};

// Reads and checks a whole journal. Raises IoError when it cannot be read and
// MalformedJournal when it is not a journal or is damaged before its last batch.
JournalContents readJournal(const std::string& path);

// The same for a journal's text; path only names it in messages.
JournalContents parseJournal(std::string_view text, const std::string& path);

// The text that JournalWriter writes: the first line of every journal, and one batch.
std::string journalHeader();
std::string journalBatch(std::uint64_t sequence, const std::vector<JournalEntry>& entries);

} // namespace veltrano::cli
