#pragma once

// The timing harness shared by every benchmark of the tool: contenders that convert a tree in
// one direction, each timed on its own fresh copy of the corpus, in alternating order, several
// times; the median is reported with its ratio to a chosen other contender.
//
// Adding a contender (a front end, another program): give it a name, a direction and a
// function that converts the tree at the root it is given and raises on failure, then add() it
// before run(). Its result is checked with countConverted like every other's, so a contender
// that does nothing or half the job cannot post a time. By default its ratio is taken to
// "minimal" with the target 1.3; set compareTo and target for another comparison.

#include "corpus.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace veltrano::bench {

enum class Direction { TagToName, NameToTag };
const char* directionName(Direction direction);

struct Contender {
    std::string name;
    Direction direction = Direction::TagToName;
    // Converts every file of the tree at root (absolute). The process's current directory is
    // restored after it. Raises on failure.
    std::function<void(const std::string& root)> run;
    std::string compareTo = "minimal"; // contender of the same direction; "" for no ratio
    double target = 1.3; // the ratio this contender should stay within; 0 for none (shown alone)
    // Further ratios, each to another contender of the same direction, with its target.
    std::vector<std::pair<std::string, double>> alsoCompareTo;
};

struct HarnessOptions {
    std::size_t repeats = 5;
    std::string scratch; // an existing directory for the copies (one at a time)
    // The page cache is dropped before every run (after the copy is synced), so that each run
    // reads its files from the disk, as a collection's first run does. Needs root.
    bool cold = false;
    // A mount that shows the directory holding scratch (its parent) through a network share
    // (bench/run --share), or "" for none. Each copy is still made, checked and removed in
    // scratch itself; the contender runs on it as seen through the share, and the share's calls
    // are counted around the run (see readShareCalls).
    std::string share;
};

// The share's calls so far, by kind, as its root's extended attribute "user.veltrano.calls"
// holds them ("kind count" lines). Raises std::runtime_error when it cannot be read.
std::map<std::string, double> readShareCalls(const std::string& share);

// Syncs and drops the page cache, dentries and inodes. On failure (not root) returns false and
// sets *why.
bool dropCaches(std::string* why);

struct Timing {
    const Contender* contender = nullptr;
    std::vector<double> seconds;
    std::map<std::string, double> callsPerFile; // on a share: summed over the runs, by kind
    double median() const;
};

class Harness {
public:
    // tagged and untagged must outlive the harness; their roots are copied, never changed.
    Harness(HarnessOptions options, const Corpus& tagged, const Corpus& untagged);

    void add(Contender contender);

    // Runs each contender options.repeats times. A round runs every contender of a direction
    // once, in an order that rotates from round to round; before each run its corpus is copied
    // to a fresh directory and synced, outside the timing, so every contender starts from the
    // same warm caches and clean disk. Raises std::runtime_error when a result is wrong.
    std::vector<Timing> run(std::ostream& progress);

    // Prints one line per contender: median, per file, every run, and the ratio with its
    // verdict, a direction without contenders left out. Returns false when some ratio misses
    // its target.
    bool print(const std::vector<Timing>& timings, std::ostream& out) const;

private:
    const Corpus& corpusFor(Direction direction) const;

    HarnessOptions m_options;
    const Corpus& m_tagged;
    const Corpus& m_untagged;
    std::vector<Contender> m_contenders;
};

// Copies the tree at from to to (which must not exist), bytes and names as they are.
void copyTree(const std::string& from, const std::string& to);
void removeTree(const std::string& path);

} // namespace veltrano::bench
