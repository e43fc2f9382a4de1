#pragma once

// The undo journal: what undoing each change of a run needs, written to the disk before the
// change is made.
//
// Format: line-based text, every byte string in lower-case hex ("-" for an empty one).
//
//   veltrano-journal 2
//   batch <n>
//   rename <directory> <old name> <new name> <inode>:<size>:<fingerprint>:<file|link>
//   tag <path> <old size> append <new block>
//   tag <path> <old size> rewrite <new block> <old block>
//   placeholder <directory> <old name> <new name>
//   id3v2 <path> <size> <fingerprint> <old tag>
//   id3v2-replaced <path> <old size> <new size> <fingerprint> <old tag> <old end> <new end>
//     <beside name>
//   commit <n> <records> <checksum>
//
// A rename records the identity of what it renames (see FileIdentity: decimal inode and size,
// the fingerprint in 16 hex digits, "link" for a symbolic link renamed itself). A tag write
// records the file's size before it, the whole block it wrote (the file's last 128 bytes after
// it) and, for a rewrite, the block it replaced. A placeholder record is written on its own,
// in a batch of its own, just before a rename on a file system that cannot rename without
// replacing creates an empty file under the new name to hold it; it names that rename.
// An id3v2 record is an ID3v2 tag rewritten in its place: the file's size (which the write
// keeps), the FNV-1a fingerprint (16 hex digits) of the tag written, which is as long as the old
// one, and the old tag's bytes, the file's first bytes before the write. The ID3v1 part of the
// same plan, if any, is a tag record of its own, after it. An id3v2-replaced record is an ID3v2
// tag that did not fit in place (or was made for a file that had none: old tag empty), the file
// written anew beside its name and renamed over it, its ID3v1 block with it: the sizes before
// and after, the fingerprint of the tag written (the new file's first bytes), the old tag, and
// the file's last bytes before and after that the ID3v1 write changed (the old block and the
// new one for a rewrite, none and the new one for an append, none and none without one); every
// byte between the tag and those is the same before and after; and the name the new file was
// written under beside the old one (see besideName), which a run killed before its rename leaves.
// (The record is one line; it is shown on two here.)
// Batches are numbered 1, 2, ... in order. A batch is written and synced in one go, and only
// then are its changes made, so every change that reached the disk is described by a whole
// batch. <records> counts the batch's record lines and checksums are FNV-1a (64 bits, 16 hex
// digits); a batch's is taken over the bytes from the start of the "batch" line to the end of the
// last record line. A last batch without a complete commit line (one ended by its newline) is torn
// (the run was killed while writing it, so none of its changes was made) and is ignored; anything
// else that does not parse or check out, a complete commit line included, makes the whole journal
// malformed. A journal is never larger than kMaxJournalSize.

#include "cli/append_only_file.h"
#include "engine/id3v1_block.h"
#include "engine/platform/filesystem.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace veltrano::cli {

// The largest journal written or read: 1 GiB. A record takes some 700 bytes for a path of
// 100 bytes (a rewrite, the largest), so this holds well over a million changes; a run that
// would need more ends with an error before the change that does not fit.
inline constexpr std::uint64_t kMaxJournalSize = std::uint64_t{1} << 30;

struct JournalRename {
    std::string directory; // without a trailing separator
    std::string from;
    std::string to;
    FileIdentity file; // the file renamed; its volume is not written (read back as 0)
    bool operator==(const JournalRename&) const = default;
};

struct JournalTagWrite {
    std::string path;
    std::uint64_t oldSize = 0;
    bool append = false;
    Id3v1Bytes newBlock{}; // the file's last 128 bytes after the change
    Id3v1Bytes oldBlock{}; // a rewrite's: the file's last 128 bytes before it
    bool operator==(const JournalTagWrite&) const = default;
};

// An empty file about to be created as directory/to, to hold that name for the rename of
// directory/from.
struct JournalPlaceholder {
    std::string directory;
    std::string from;
    std::string to;
    bool operator==(const JournalPlaceholder&) const = default;
};

struct JournalId3v2Write {
    std::string path;
    std::uint64_t size = 0;        // the file's before the write (and after, written in place)
    std::uint64_t fingerprint = 0; // fnv1a of the tag written
    std::string oldTag;            // the file's first bytes before the write
    // id3v2-replaced: the file was written anew beside its name and renamed over it.
    bool replaced = false;
    std::uint64_t newSize = 0; // the file's after the write
    std::string oldEnd = {};   // its last bytes before: the ID3v1 block rewritten, or none
    std::string newEnd = {};   // its last bytes after: the ID3v1 block written, or none
    std::string beside = {};   // the name the new file had beside it until it was renamed
    bool operator==(const JournalId3v2Write&) const = default;
};

using JournalEntry =
    std::variant<JournalRename, JournalTagWrite, JournalPlaceholder, JournalId3v2Write>;

// Raised for a file that is not a journal or is damaged other than at its end.
class MalformedJournal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a run's batches go: a journal's writer, or a way into one that several threads share.
// Each batch is appended whole and synced before its changes are made.
class JournalBatches {
public:
    virtual ~JournalBatches() = default;
    // Appends one batch and syncs it to the disk before returning. Raises IoError on failure.
    virtual void commit(const std::vector<JournalEntry>& entries) = 0;
    // Appends one batch and syncs it as commit does, maybe on another thread, so that the caller
    // may go on meanwhile; awaitSync waits for it. A failure of the write or the sync is raised
    // by awaitSync (or by the next commit).
    virtual void commitInBackground(std::vector<JournalEntry> entries) = 0;
    // Waits for the batch that commitInBackground started, if one is under way. Raises what
    // its write or sync raised.
    virtual void awaitSync() = 0;
};

// A journal being written. The file is created new (an existing file is never replaced) and
// the directory entry synced, so the journal itself survives a power loss.
class JournalWriter final : public JournalBatches {
public:
    // Raises IoError when the file exists or cannot be created.
    JournalWriter(const std::string& path, FileSystem& fs);

    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;
    // Waits for a sync still under way.
    ~JournalWriter() override;

    // As JournalBatches has them; commit raises IoError also (EFBIG) when the journal would grow
    // beyond kMaxJournalSize, and then nothing of the batch is written. commitInBackground syncs
    // on a thread of its own.
    void commit(const std::vector<JournalEntry>& entries) override;
    void commitInBackground(std::vector<JournalEntry> entries) override;
    void awaitSync() override;
    // Appends the batches, each whole and in their order, and syncs them together, once.
    // Raises as commit does; batches before the one that failed may have been written.
    void commitAll(const std::vector<std::vector<JournalEntry>>& batches);

private:
    void write(const std::vector<JournalEntry>& entries);

    AppendOnlyFile m_file;
    std::future<void> m_sync;
    std::string m_batch; // the text of the last batch, its buffer kept for the next
    std::uint64_t m_batches = 0;
    std::uint64_t m_size = 0;
};

// One journal written by several threads (the workers of a run over directories in parallel):
// each thread's batches go in whole, and the batches that wait together are written and synced
// together, by whichever of their threads comes first (group commit). A thread's batch has
// reached the disk when its commit or awaitSync returns. Once a write or sync has failed, every
// batch not synced before it raises that failure.
class SharedJournal {
public:
    explicit SharedJournal(JournalWriter& writer) : m_writer(writer) {}
    SharedJournal(const SharedJournal&) = delete;
    SharedJournal& operator=(const SharedJournal&) = delete;

    // One thread's way in: its own, used by that thread alone.
    class Client final : public JournalBatches {
    public:
        explicit Client(SharedJournal& journal) : m_journal(journal) {}
        void commit(const std::vector<JournalEntry>& entries) override;
        void commitInBackground(std::vector<JournalEntry> entries) override;
        void awaitSync() override;

    private:
        SharedJournal& m_journal;
        std::uint64_t m_ticket = 0; // of the last batch handed in; 0: none
    };

private:
    // Hands a batch in; returns its ticket, for await.
    std::uint64_t submit(std::vector<JournalEntry> entries);
    // Returns once the batch of ticket has been synced; raises a failure that came first.
    void await(std::uint64_t ticket);

    JournalWriter& m_writer;
    std::mutex m_mutex;
    std::condition_variable m_synced;
    std::vector<std::vector<JournalEntry>> m_waiting; // handed in, not written yet
    std::uint64_t m_submittedTicket = 0;              // the last ticket handed out
    std::uint64_t m_syncedTicket = 0;                 // every batch up to it has been synced
    bool m_writing = false;                           // a thread writes and syncs batches
    std::exception_ptr m_failure;
};

struct JournalContents {
    std::vector<JournalEntry> entries; // in the order the changes were made
    bool tornTail = false;             // a last batch was incomplete and has been left out
};

// Reads and checks a whole journal. Raises IoError when it cannot be read, is no regular file or
// is larger than kMaxJournalSize, and MalformedJournal when it is not a journal of this format
// (known by its first bytes, before the rest is read) or is damaged (see above).
JournalContents readJournal(const std::string& path, FileSystem& fs);

// The same for a journal's text; path only names it in messages.
JournalContents parseJournal(std::string_view text, const std::string& path);

// For a reader that keeps no more than a journal's text (a journal of short records takes many
// times its size as entries): the text read as readJournal reads it, then checked as it checks
// it, the entries left in the text and read one record line at a time.
std::string readJournalText(const std::string& path, FileSystem& fs);
// Where a whole batch's record lines are in the text: from begin up to end, each ended by its
// newline.
struct JournalRecords {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t count = 0;
};
struct CheckedJournal {
    std::vector<JournalRecords> batches; // the whole batches that hold records, in order
    bool tornTail = false;               // a last batch was incomplete and has been left out
};
// Raises MalformedJournal as parseJournal does.
CheckedJournal checkJournal(std::string_view text, const std::string& path);
// The entry of one record line (without its newline) of a batch checkJournal found whole.
JournalEntry journalRecord(std::string_view line);

// The text that JournalWriter writes: the first line of every journal, and one batch.
std::string journalHeader();
std::string journalBatch(std::uint64_t sequence, const std::vector<JournalEntry>& entries);

} // namespace veltrano::cli
