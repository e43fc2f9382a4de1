/*
 * Times contenders on throwaway copies of a corpus and prints their medians and ratios. run()
 * makes a copy, lets one contender convert it, checks the result with countConverted, removes the
 * copy and only then records the time. print() works from the timings that run() returned and from
 * the corpora's file counts. Those timings point into the harness's own list of contenders, so all
 * add() calls belong before run(), and the harness must live until printing is done.
 */
#include "harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <sys/xattr.h>
#include <unistd.h>

namespace veltrano::bench {

namespace {

// The format must hold exactly one conversion for a double; results beyond 63 characters are cut.
std::string formatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Puts the process's current directory back after a contender moved it.
class CurrentDirectoryGuard {
public:
    // Holds the directory by descriptor and not by path, so the way back works even if the
    // directory is renamed meanwhile. If it cannot be opened, nothing is restored.
    CurrentDirectoryGuard() : m_fd(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~CurrentDirectoryGuard()
    {
        if (m_fd >= 0) {
            // Only reported, not raised: the destructor may be running because the contender
            // threw, and a second exception would end the program.
            if (::fchdir(m_fd) != 0)
                std::perror("restore the current directory");
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time.
    CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
    CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

private:
    int m_fd;
};

} // namespace

const char* directionName(Direction direction)
{
    return direction == Direction::TagToName ? "tag to name" : "name to tag";
}

// Sorts a copy, because print() lists the runs in the order they happened. For an even count it
// takes the mean of the middle two: 1.0, 3.0, 1.1 and 1.2 give 1.15. Without runs it returns 0,
// which print() takes as nothing to compare with.
double Timing::median() const
{
    if (seconds.empty())
        return 0;
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

Harness::Harness(HarnessOptions options, const Corpus& tagged, const Corpus& untagged)
    : m_options(std::move(options)), m_tagged(tagged), m_untagged(untagged)
{
}

void Harness::add(Contender contender)
{
    // May move the stored contenders, which leaves the pointers in timings from an earlier run()
    // dangling.
    m_contenders.push_back(std::move(contender));
}

const Corpus& Harness::corpusFor(Direction direction) const
{
    return direction == Direction::TagToName ? m_tagged : m_untagged;
}

std::vector<Timing> Harness::run(std::ostream& progress)
{
    std::vector<Timing> timings(m_contenders.size());
    for (std::size_t i = 0; i < m_contenders.size(); ++i)
        timings[i].contender = &m_contenders[i];

    // The share shows the parent of scratch, so only the last part of the path is appended:
    // scratch /tmp/b1 with share /mnt/s gives /mnt/s/b1. Scratch must not end in a slash, or
    // filename() is empty.
    const std::string onShare =
        m_options.share.empty()
            ? std::string()
            : m_options.share + "/" + std::filesystem::path(m_options.scratch).filename().string();
    std::size_t runs = 0;
    for (std::size_t round = 0; round < m_options.repeats; ++round) {
        for (const Direction direction : {Direction::TagToName, Direction::NameToTag}) {
            std::vector<std::size_t> order;
            for (std::size_t i = 0; i < m_contenders.size(); ++i)
                if (m_contenders[i].direction == direction)
                    order.push_back(i);
            // Also keeps the remainder below from dividing by zero.
            if (order.empty())
                continue;
            // With contenders A, B and C, round 0 runs A B C, round 1 B C A and round 2 C A B, so
            // no one always profits or suffers from its place in the order.
            std::rotate(order.begin(),
                        order.begin() + static_cast<std::ptrdiff_t>(round % order.size()),
                        order.end());

            const Corpus& corpus = corpusFor(direction);
            for (const std::size_t index : order) {
                const Contender& contender = m_contenders[index];
                // A name of its own for each copy, so that no name the share's client still
                // caches from an earlier copy is met.
                const std::string name = "/run" + std::to_string(++runs);
                const std::string copy = m_options.scratch + name;
                const std::string runAt = onShare.empty() ? copy : onShare + name;
                copyTree(corpus.root, copy);
                ::sync();
                std::string why;
                // Has to come after the copy is synced, since the kernel drops only clean pages
                // and would keep those still waiting to be written.
                if (m_options.cold && !dropCaches(&why))
                    throw std::runtime_error("cannot drop the page cache: " + why);
                // Read before the clock starts, and again after it stops, so that reading the
                // counters costs the contender no time.
                const auto callsBefore = onShare.empty() ? std::map<std::string, double>()
                                                         : readShareCalls(m_options.share);
                double seconds = 0;
                {
                    // Lives in its own block so that the directory is back before the copy is
                    // checked and removed, while the time is taken before the guard runs.
                    CurrentDirectoryGuard guard;
                    const auto start = std::chrono::steady_clock::now();
                    contender.run(runAt);
                    seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
                }
                // The counters run on from earlier work, so only the difference belongs to this
                // run: 40000 more calls over 20000 files add 2.0. print() later divides the sum by
                // the number of runs.
                if (!onShare.empty())
                    for (const auto& [kind, count] : readShareCalls(m_options.share))
                        timings[index].callsPerFile[kind] +=
                            (count - callsBefore.at(kind)) /
                            static_cast<double>(corpus.files.size());
                std::string report;
                const std::size_t converted = countConverted(corpus, copy, &report);
                // One wrong result ends the whole benchmark, before its time is recorded and with
                // the copy still in scratch.
                if (converted != corpus.files.size())
                    throw std::runtime_error(contender.name + " (" + directionName(direction) +
                                             ") converted " + std::to_string(converted) + " of " +
                                             std::to_string(corpus.files.size()) + " files:\n" +
                                             report);
                removeTree(copy);
                timings[index].seconds.push_back(seconds);
                progress << "  round " << round + 1 << ", " << directionName(direction) << ", "
                         << contender.name << ": " << formatted("%.3f s", seconds) << std::endl;
            }
        }
    }
    return timings;
}

bool Harness::print(const std::vector<Timing>& timings, std::ostream& out) const
{
    bool met = true;
    for (const Direction direction : {Direction::TagToName, Direction::NameToTag}) {
        // A direction nobody runs in prints nothing, not even its heading.
        if (std::none_of(timings.begin(), timings.end(), [direction](const Timing& timing) {
                return timing.contender->direction == direction;
            }))
            continue;
        const std::size_t files = corpusFor(direction).files.size();
        out << directionName(direction) << " (" << files << " files, median of "
            << m_options.repeats << "):\n";
        for (const Timing& timing : timings) {
            const Contender& contender = *timing.contender;
            if (contender.direction != direction)
                continue;
            const double median = timing.median();
            out << "  " << contender.name;
            for (std::size_t pad = contender.name.size(); pad < 16; ++pad)
                out << ' ';
            // Seconds become microseconds per file: a median of 0.5 s over 20000 files is 25 us.
            out << formatted("%8.3f s", median)
                << formatted("  %6.2f us/file",
                             files == 0 ? 0 : median * 1e6 / static_cast<double>(files))
                << "  runs";
            for (const double s : timing.seconds)
                out << formatted(" %.3f", s);
            std::vector<std::pair<std::string, double>> comparisons = contender.alsoCompareTo;
            // The main comparison goes in front so that it is printed first.
            if (!contender.compareTo.empty())
                comparisons.insert(comparisons.begin(), {contender.compareTo, contender.target});
            for (const auto& [name, target] : comparisons) {
                // A lambda cannot capture a structured binding before C++20, so the name gets a
                // plain reference.
                const std::string& otherName = name;
                const auto other =
                    std::find_if(timings.begin(), timings.end(), [&](const Timing& t) {
                        return t.contender->direction == direction &&
                               t.contender->name == otherName;
                    });
                // A contender that was not added, or has no time, drops the ratio silently and
                // does not count as a missed target.
                if (other == timings.end() || other->median() <= 0)
                    continue;
                const double ratio = median / other->median();
                out << "\n    " << contender.name << "/" << name << " = "
                    << formatted("%.2f", ratio);
                if (target <= 0)
                    continue;
                // Compares the unrounded ratio, so 1.304 against 1.30 is printed as 1.30 and still
                // missed. One miss makes the final result false for good.
                const bool within = ratio <= target;
                met = met && within;
                out << " (target <= " << formatted("%.2f", target) << ": "
                    << (within ? "met" : "MISSED") << ")";
            }
            if (!timing.callsPerFile.empty()) {
                out << "\n    calls per file at the share:";
                double total = 0;
                for (const auto& [kind, sum] : timing.callsPerFile) {
                    const double perFile = sum / static_cast<double>(timing.seconds.size());
                    total += perFile;
                    // Smaller values would show as 0.00; they are left out of the list but still
                    // count in the total.
                    if (perFile >= 0.005)
                        out << " " << kind << formatted(" %.2f", perFile);
                }
                out << formatted(", all %.2f", total);
            }
            out << "\n";
        }
    }
    return met;
}

bool dropCaches(std::string* why)
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    // The message is taken from errno before close, which could overwrite it.
    if (fd < 0 || ::write(fd, "3", 1) != 1) {
        *why = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

std::map<std::string, double> readShareCalls(const std::string& share)
{
    char text[4096];
    // The value comes without a terminating zero, so the text is built from the returned length. A
    // value larger than the buffer is an error, not a cut result.
    const ssize_t length = ::getxattr(share.c_str(), "user.veltrano.calls", text, sizeof text);
    if (length < 0)
        throw std::runtime_error("cannot read the calls at the share " + share + ": " +
                                 std::strerror(errno));
    std::map<std::string, double> calls;
    std::istringstream lines(std::string(text, static_cast<std::size_t>(length)));
    std::string kind;
    double count = 0;
    // Stops at the first pair that does not parse; if a kind occurs twice, the last count stands.
    while (lines >> kind >> count)
        calls[kind] = count;
    return calls;
}

void copyTree(const std::string& from, const std::string& to)
{
    // No overwrite option is set, so a file already present at the target raises instead of being
    // replaced.
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

void removeTree(const std::string& path)
{
    // A path that does not exist is no error here; other failures raise.
    std::filesystem::remove_all(path);
}

} // namespace veltrano::bench
