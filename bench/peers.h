#pragma once

// Other programs that do the bench's job, where Debian's packages are installed: kid3-cli
// (fromtag / totag, one directory after another in one process), eyeD3 (--rename, recursive;
// tag to name only) and mp3rename (tag to name only; no recursive mode either, so run in one
// directory after another). They decode ID3v1 as Latin-1 and keep or change extensions in their own
// ways, so their result is checked loosely (every file renamed away from its corpus name, or
// grown by one ID3v1 block) instead of byte for byte, and they are timed outside the harness,
// under the same conditions: a fresh synced copy of the same corpus for every run.

#include "support/corpus.h"
#include "support/harness.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace veltrano::bench {

struct Peer {
    std::string name;
    Direction direction;
    // Converts the copy of corpus at root; raises on failure.
    std::function<void(const Corpus& corpus, const std::string& root)> run;
};

// The peers whose programs are installed; the missing ones are named in *missing.
// home: a scratch directory given to them as HOME, so that no user configuration is read or
// written.
std::vector<Peer> installedPeers(const std::string& scratch, const std::string& home,
                                 std::vector<std::string>* missing);

struct PeerTiming {
    const Peer* peer = nullptr;
    std::vector<double> seconds;
    std::size_t converted = 0; // files done in the last run, of corpusFiles
    std::size_t corpusFiles = 0;
    std::string shortfall; // what was left undone, when something was
    double median() const;
};

// Times each peer repeats times on fresh copies. A peer that leaves files undone (kid3-cli
// cannot open names that are not UTF-8) is timed all the same, its shortfall noted: its time is
// then a lower bound. Raises when a peer fails or converts nothing.
std::vector<PeerTiming> timePeers(const std::vector<Peer>& peers, const Corpus& tagged,
                                  const Corpus& untagged, const std::string& scratch,
                                  std::size_t repeats, std::ostream& progress);

} // namespace veltrano::bench
