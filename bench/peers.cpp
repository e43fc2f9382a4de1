/*
 * Runs other MP3 tools over copies of the bench corpora and times them. installedPeers looks for
 * each program and wraps those it finds in a Peer, whose closure builds the command line.
 * timePeers calls that closure on a fresh copy, stops the clock, then has countRenamedAway or
 * countTagged judge the copy, depending on the direction. That count settles the outcome: zero
 * raises, and fewer than the corpus holds is kept as a shortfall. installedPeers has to come
 * first, as it also writes the format file that mp3rename runs with.
 */
#include "peers.h"

#include "support/programs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace veltrano::bench {

namespace {

// An empty relative path stands for the corpus root and gives root itself, with no slash added.
std::string joined(const std::string& root, const std::string& relative)
{
    return relative.empty() ? root : root + "/" + relative;
}

// kid3-cli's own quoting of a command argument.
std::string kid3Quoted(const std::string& text)
{
    std::string quoted = "'";
    // Quotes and backslashes get a backslash in front, so that a name cannot end the quoted
    // argument early: it's becomes 'it\'s'.
    for (const char c : text) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// One process does the whole corpus: each directory adds four commands, each as "-c" and its text,
// to a single command line. Three directories make 1 + 3 * 8 = 25 entries in argv.
void runKid3(const Corpus& corpus, const std::string& root, const std::string& command,
             const std::string& scratch, const std::string& home)
{
    ProgramRun run;
    run.argv = {"kid3-cli"};
    // The order counts: cd enters the directory, select all marks its files, the command works on
    // those, and save writes the result before the next cd. The plain literals are made
    // std::string because the loop deduces one element type from the braces.
    for (const std::string& directory : corpus.directories)
        for (const std::string& c :
             {"cd " + kid3Quoted(joined(root, directory)), std::string("select all"),
              command + " '%{artist}-%{title}' 1", std::string("save")})
            run.argv.insert(run.argv.end(), {"-c", c});
    // XDG_CONFIG_HOME is set beside HOME because it takes precedence over $HOME/.config where it
    // is set. The offscreen platform lets Qt start without a display.
    run.env = {
        {"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"QT_QPA_PLATFORM", "offscreen"}};
    run.log = scratch + "/kid3.log";
    runLogged(run);
}

bool isMp3(const std::string& name)
{
    // Only the part from the last dot counts, so "a.b.mp3" passes and "a.Mp3" does not. The npos
    // test must come first, as substr(npos) would throw.
    const auto dot = name.rfind('.');
    return dot != std::string::npos && (name.substr(dot) == ".mp3" || name.substr(dot) == ".MP3");
}

// One directory after another, from inside it, with the names as a shell's *.mp3 would give
// them: mp3rename mistakes paths that hold spaces.
void runMp3rename(const Corpus& corpus, const std::string& root, const std::string& scratch,
                  const std::string& home)
{
    for (const std::string& directory : corpus.directories) {
        ProgramRun run;
        run.argv = {"mp3rename"};
        run.env = {{"HOME", home}};
        run.log = scratch + "/mp3rename.log";
        run.cwd = joined(root, directory);
        for (const auto& entry : fs::directory_iterator(run.cwd)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && isMp3(name))
                run.argv.push_back(name);
        }
        // argv[0] is the program, so a size of 1 means that the directory holds no MP3 file
        // itself, only subdirectories perhaps, and there is nothing to run.
        if (run.argv.size() > 1)
            runLogged(run);
    }
}

// Every file renamed away from its corpus name, none lost: the peers' own idea of the new name
// (decoded text, kept extension) is theirs to choose.
std::size_t countRenamedAway(const Corpus& corpus, const std::string& root, std::string* report)
{
    std::size_t mp3Files = 0;
    std::size_t leftOver = 0;
    for (const std::string& directory : corpus.directories)
        for (const auto& entry : fs::directory_iterator(joined(root, directory)))
            if (entry.is_regular_file()) {
                // Counts regular files whatever their extension, since a peer may have changed it.
                ++mp3Files;
                // rfind with position 0 can match only at the start, which makes this a prefix
                // test. A new name that itself began with "track_" would count as not renamed.
                if (entry.path().filename().string().rfind("track_", 0) == 0) {
                    if (++leftOver <= 5)
                        *report += "not renamed: " + entry.path().string() + "\n";
                }
            }
    if (mp3Files != corpus.files.size())
        *report += std::to_string(mp3Files) + " files found of " +
                   std::to_string(corpus.files.size()) + "\n";
    // A wrong total gives 0 however many names changed, and timePeers raises on that. Of 100
    // files, 3 with their old names give 97; 99 files found give 0.
    return mp3Files == corpus.files.size() ? mp3Files - leftOver : 0;
}

// Every file grown by one block that starts with the marker.
std::size_t countTagged(const Corpus& corpus, const std::string& root, std::string* report)
{
    std::size_t tagged = 0;
    for (const CorpusFile& file : corpus.files) {
        const std::string path = joined(root, file.directory) + "/" + file.name;
        struct stat st {};
        char marker[3] = {};
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // The order of the tests matters: fstat needs the open descriptor, and the offset st_size
        // - 128 is known to be the old end of the file only once the size has matched. A file of
        // 4096 bytes must now have 4224, with the marker at offset 4096.
        const bool ok = fd >= 0 && ::fstat(fd, &st) == 0 &&
                        static_cast<std::uint64_t>(st.st_size) == file.size + 128 &&
                        ::pread(fd, marker, 3, st.st_size - 128) == 3 &&
                        std::memcmp(marker, "TAG", 3) == 0;
        if (fd >= 0)
            ::close(fd);
        // The 400 is a length in characters tested before appending, so the last line may run past
        // it. The count goes on when the report is full.
        if (ok)
            ++tagged;
        else if (report->size() < 400)
            *report += "no block appended: " + path + "\n";
    }
    return tagged;
}

} // namespace

// The closures hold their own copies of scratch and home, as they run after this function has
// returned. Names are appended to *missing, which is not cleared first.
std::vector<Peer> installedPeers(const std::string& scratch, const std::string& home,
                                 std::vector<std::string>* missing)
{
    std::vector<Peer> peers;
    if (programInPath("kid3-cli")) {
        peers.push_back({"kid3-cli", Direction::TagToName,
                         [scratch, home](const Corpus& corpus, const std::string& root) {
                             runKid3(corpus, root, "fromtag", scratch, home);
                         }});
        peers.push_back({"kid3-cli", Direction::NameToTag,
                         [scratch, home](const Corpus& corpus, const std::string& root) {
                             runKid3(corpus, root, "totag", scratch, home);
                         }});
    } else {
        missing->push_back("kid3-cli");
    }
    if (programInPath("eyeD3")) {
        peers.push_back({"eyeD3", Direction::TagToName,
                         [scratch, home](const Corpus&, const std::string& root) {
                             // eyeD3 walks the tree from root by itself (-r), so the corpus and
                             // its list of directories are not needed here.
                             ProgramRun run;
                             run.argv = {"eyeD3",    "--no-config",    "-Q", "-r", "-1",
                                         "--rename", "$artist-$title", root};
                             run.env = {{"HOME", home}};
                             run.log = scratch + "/eyeD3.log";
                             runLogged(run);
                         }});
    } else {
        missing->push_back("eyeD3 (package eyed3)");
    }
    if (programInPath("mp3rename")) {
        // mp3rename keeps its name format in ~/.mp3rename; set it once in the scratch home.
        std::ofstream(home + "/.mp3rename") << "&a-&t";
        // The same home must reach the program as HOME, or it would not find the format written
        // above.
        peers.push_back({"mp3rename", Direction::TagToName,
                         [scratch, home](const Corpus& corpus, const std::string& root) {
                             runMp3rename(corpus, root, scratch, home);
                         }});
    } else {
        missing->push_back("mp3rename");
    }
    return peers;
}

double PeerTiming::median() const
{
    // Sorts a copy, so seconds keeps the order of the rounds. An odd count gives the middle value,
    // an even one the mean of the middle two: 1, 2, 4, 5 gives 3. No rounds give 0.
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty())
        return 0;
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

std::vector<PeerTiming> timePeers(const std::vector<Peer>& peers, const Corpus& tagged,
                                  const Corpus& untagged, const std::string& scratch,
                                  std::size_t repeats, std::ostream& progress)
{
    std::vector<PeerTiming> timings;
    const std::string copy = scratch + "/peer-run";
    for (const Peer& peer : peers) {
        PeerTiming timing;
        // Points into the caller's vector, so peers must outlive the returned timings and must not
        // be reallocated meanwhile.
        timing.peer = &peer;
        const Corpus& corpus = peer.direction == Direction::TagToName ? tagged : untagged;
        for (std::size_t round = 0; round < repeats; ++round) {
            // Copying and syncing come before the clock starts, so that writing out the fresh copy
            // is not charged to the peer.
            copyTree(corpus.root, copy);
            ::sync();
            const auto start = std::chrono::steady_clock::now();
            peer.run(corpus, copy);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::string report;
            const std::size_t done = peer.direction == Direction::TagToName
                                         ? countRenamedAway(corpus, copy, &report)
                                         : countTagged(corpus, copy, &report);
            if (done == 0)
                throw std::runtime_error(peer.name + " (" + directionName(peer.direction) +
                                         ") converted none of the files:\n" + report);
            // These fields are overwritten in each round and so describe the last one, while
            // seconds gains an entry per round.
            timing.converted = done;
            timing.corpusFiles = corpus.files.size();
            timing.shortfall = done == corpus.files.size() ? std::string() : report;
            // The next round copies to the same path, so this copy has to go first. Removal is not
            // timed.
            removeTree(copy);
            timing.seconds.push_back(seconds);
            char text[32];
            std::snprintf(text, sizeof text, "%.3f s", seconds);
            progress << "  round " << round + 1 << ", " << directionName(peer.direction) << ", "
                     << peer.name << ": " << text << std::endl;
        }
        timings.push_back(std::move(timing));
    }
    return timings;
}

} // namespace veltrano::bench
