#pragma once

// The bench corpus: a deterministic tree of small fake MP3 files, the same bytes on every
// machine for the same options, and the check that a run over a copy of it did its job.
//
// Three kinds from one list of artists and titles:
//   tagged   - 'track_NNNNNN.mp3' (some '.MP3'), ending in an ID3v1 block; a tag-to-name run
//              renames every file to 'artist-title.mp3';
//   untagged - 'artist-title.mp3' (some '.MP3') without a block; a name-to-tag run with
//              separator '-' appends a 128-byte block to every file;
//   id3v2    - 'track_NNNNNN.mp3' (some '.MP3') starting with an ID3v2 tag of artist, title,
//              album, track and year, in turn v2.3 in UTF-16, v2.4 in UTF-8 and v2.3 in
//              ISO-8859-1 holding the code page's bytes (as many taggers wrote them), every
//              fourth with a picture of a few kilobytes, each with padding; two of three also
//              end in an ID3v1 block of other text ("Old Artist", "Old Title NNNNNN"), so that
//              a run that took the ID3v1 text is caught. A tag-to-name run that prefers ID3v2
//              renames every file to 'artist-title.mp3'.
// Artists and titles mix plain ASCII, spaces, UTF-8 Cyrillic and Latin-1 bytes; none holds
// '-', '/', '\', ':', a zero byte or a trailing space, and every built name is unique in its
// directory, so a correct run changes every file.

#include <cstdint>
#include <string>
#include <vector>

namespace veltrano::bench {

enum class CorpusKind { Tagged, Untagged, Id3v2Tagged };

struct CorpusOptions {
    std::size_t files = 20000;
    std::size_t filesPerDirectory = 50;
    std::size_t subdirectoriesPerDirectory = 4; // the tree's fan-out
    std::uint64_t seed = 1;
};

struct CorpusFile {
    std::string directory; // relative to the corpus root, "" for the root itself
    std::string name;      // the name the file is made with
    std::string artist;
    std::string title;
    std::uint64_t size = 0; // as made
};

struct Corpus {
    CorpusKind kind = CorpusKind::Tagged;
    std::string root;                     // absolute
    std::vector<std::string> directories; // relative, parents before children
    std::vector<CorpusFile> files;
};

// The code page the bench runs in, for the engine and the command line alike (set as
// VELTRANO_TAG_ENCODING by useBenchTagEncoding): the default of a C locale, so that the corpus's
// Latin-1 tags are this code page's and its UTF-8 tags stay UTF-8.
inline constexpr const char* kBenchTagEncoding = "cp1252";
// Puts kBenchTagEncoding in force for this process and the programs it starts.
void useBenchTagEncoding();

// The name a tag-to-name run with artist and title selected gives the file: its tag text as the
// user's code page codec (kBenchTagEncoding) reads it.
std::string renamedName(const CorpusFile& file);

// Makes the corpus in root (created; must not exist yet). Raises std::runtime_error on failure.
Corpus makeCorpus(const std::string& root, CorpusKind kind, const CorpusOptions& options);

// Checks a copy of corpus at root after one run in the corpus's direction: for a tagged or an
// id3v2 corpus every file must carry its renamed name (and no original name may be left); for an
// untagged one every file must have grown by 128 bytes ending in a block with its artist and title.
// Returns the number of files found as expected; problems are described in *report (the first
// few of them).
std::size_t countConverted(const Corpus& corpus, const std::string& root, std::string* report);

} // namespace veltrano::bench
