/*
 * Builds trees of fake MP3 files from fixed lists of artists and titles, and later checks a
 * converted copy of such a tree against the record kept while building it. makeCorpus lays out the
 * directories first, then makes each file in memory (audio, then the tags its kind calls for),
 * writes it and stores its name, texts and size in the Corpus. countConverted takes that same
 * Corpus and looks for the new names or the appended blocks under another root. One seeded
 * generator feeds all the choices in a fixed sequence, so adding, dropping or reordering a draw
 * changes the files after it. Expected names and fields come from the same helpers on both sides,
 * renamedName and putField.
 */
#include "corpus.h"

#include "engine/tag_codec.h"

#include <cstdlib>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>

namespace veltrano::bench {

namespace {

// Layout of an ID3v1 block: three bytes of "TAG", then the title at 3 and, 30 bytes on, the artist
// at 33. makeCorpus writes by these numbers and countConverted reads by them.
constexpr std::size_t kBlockSize = 128;
constexpr std::size_t kTextWidth = 30;
constexpr std::size_t kTitleOffset = 3;
constexpr std::size_t kArtistOffset = 33;

// splitmix64: small, fast and the same everywhere, unlike the standard distributions.
class Random {
public:
    // The seed is the whole state, so two generators with the same seed give the same sequence;
    // any seed works, zero included.
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        // The state moves by an odd constant and wraps modulo 2^64, so it takes every 64-bit value
        // before it repeats. The lines after it only scramble a copy and leave the state alone.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1, and n must not be zero. The remainder favours small values by a trace,
    // which does not matter for the small ranges used here.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t m_state;
};

// Plain ASCII, with spaces, UTF-8 Cyrillic, Latin-1 bytes (not valid UTF-8).
constexpr std::array<std::string_view, 16> kArtists = {
    "Band",
    "The Band",
    "Daft Punk",
    "Queen",
    "Led Zeppelin",
    "Massive Attack",
    "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE" /* Кино */,
    "\xD0\x90\xD0\xBA\xD0\xB2\xD0\xB0\xD1\x80\xD0\xB8\xD1\x83\xD0\xBC" /* Аквариум */,
    "\xD0\x94\xD0\x94\xD0\xA2" /* ДДТ */,
    "\xD0\xA1\xD0\xBF\xD0\xBB\xD0\xB8\xD0\xBD \xD0\xB8 \xD0\xBA\xD0\xBE" /* Сплин и ко */,
    "Bj\xF6rk",
    "Mot\xF6rhead",
    "Sigur R\xF3s",
    "Caf\xE9 Tacvba",
    "Bl\xFCmchen",
    "Kraftwerk",
};
// makeCorpus appends a space and six digits, so a title may take at most 30 - 7 = 23 bytes,
// counted in bytes and not letters. The longest here, the Cyrillic one of two words, has 12 + 1 +
// 10 = 23 and just fits.
constexpr std::array<std::string_view, 14> kTitles = {
    "Song",
    "My Song",
    "Kashmir",
    "Around the World",
    "Ace of Spades",
    "Teardrop",
    "Autobahn",
    "\xD0\x97\xD0\xB2\xD0\xB5\xD0\xB7\xD0\xB4\xD0\xB0" /* Звезда */,
    "\xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0 \xD0\xBA\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB8"
    /* Группа крови */,
    "\xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C" /* Ночь */,
    "J\xF3ga",
    "Hopp\xEDpolla",
    "Boomerang",
    "Caf\xE9",
};

// Reads errno for the message, so it is meant to follow directly on the system call that failed.
[[noreturn]] void fail(const std::string& what, const std::string& path)
{
    throw std::runtime_error(what + " '" + path + "': " + std::strerror(errno));
}

std::string joined(const std::string& root, const std::string& relative)
{
    return relative.empty() ? root : root + "/" + relative;
}

// O_EXCL makes an existing name an error, so two files built with the same name in one directory
// stop the bench instead of one replacing the other.
void writeWhole(const std::string& path, const std::vector<unsigned char>& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("create", path);
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put != static_cast<ssize_t>(bytes.size())) {
        ::close(fd);
        fail("write", path);
    }
    // Some file systems report a failed write only at close, so its result counts as well.
    if (::close(fd) != 0)
        fail("close", path);
}

// Writes exactly 30 bytes at the given place: longer text is cut, shorter text is filled up with
// zeros, and text of full width gets no terminator.
void putField(unsigned char* at, std::string_view text)
{
    std::memset(at, 0, kTextWidth);
    std::memcpy(at, text.data(), std::min(text.size(), kTextWidth));
}

std::vector<unsigned char> fakeAudio(Random& random)
{
    // From 2048 to 6143 bytes. The lower bound also guarantees that makeCorpus can index 128 bytes
    // back from the end.
    std::vector<unsigned char> bytes(2048 + random.below(4096));
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        const std::uint64_t word = random.next();
        // The last word is cut when the length is no multiple of 8, which keeps the copy inside
        // the buffer.
        std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(8, bytes.size() - i));
    }
    // An MPEG-1 layer III frame header, as a real file would start.
    const unsigned char header[] = {0xFF, 0xFB, 0x90, 0x64};
    std::memcpy(bytes.data(), header, sizeof header);
    return bytes;
}

// The fields follow each other without gaps: 3 + 30 = 33, 33 + 30 = 63 for the album, 93 for the
// four-digit year, 97 for the comment, and 127 for the single genre byte that ends the block.
std::vector<unsigned char> tagBlock(std::string_view artist, std::string_view title)
{
    std::vector<unsigned char> block(kBlockSize, 0);
    std::memcpy(block.data(), "TAG", 3);
    putField(block.data() + kTitleOffset, title);
    putField(block.data() + kArtistOffset, artist);
    putField(block.data() + 63, "Bench Album");
    std::memcpy(block.data() + 93, "1999", 4);
    putField(block.data() + 97, "made for the bench");
    block[127] = 12;
    return block;
}

// The text as the bench's code page reads it, in UTF-8.
std::string decodedText(const std::string& text)
{
    // Built on the first call and shared by all later ones, since the function runs several times
    // for each file.
    static const CodePageCodec codec(kBenchTagEncoding, TagTextMode::UserCodePage);
    const auto decoded = codec.decode(text);
    // The texts are constants of this program, so one that does not decode is a programming error,
    // hence logic_error rather than runtime_error.
    if (!decoded)
        throw std::logic_error("corpus text that is no " + std::string(kBenchTagEncoding) +
                               " text: " + text);
    return *decoded;
}

// UTF-8 (valid, as decodedText gives it) to UTF-16LE after a byte order mark.
std::string utf16WithBom(std::string_view text)
{
    std::string out = "\xFF\xFE";
    // Emits the low byte first, as the FF FE mark announces.
    const auto unit = [&out](std::uint32_t value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>(value >> 8);
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte alone decides the length and nothing checks that the following bytes
        // exist, so the input must be valid UTF-8. For D0 97 the length is 2, the code starts as
        // 0x10 and becomes 0x10 << 6 | 0x17 = 0x417, written as 17 04.
        const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        std::uint32_t code = length == 1   ? byte
                             : length == 2 ? byte & 0x1Fu
                             : length == 3 ? byte & 0x0Fu
                                           : byte & 0x07u;
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        i += length;
        // Codes beyond 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
        // gives D83D from the upper ten bits and DE00 from the lower ten.
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
    }
    return out;
}

// The 4 size bytes of an ID3v2 header or v2.4 frame: 7 bits each.
void putSynchsafe(unsigned char* at, std::size_t size)
{
    // The highest group comes first and the top bit of each byte stays clear; only sizes below
    // 2^28 fit.
    for (int k = 0; k < 4; ++k)
        at[k] = static_cast<unsigned char>((size >> (7 * (3 - k))) & 0x7F);
}

// A frame is ten header bytes (id, size, two flag bytes left zero) and the body, and the size
// counts the body alone. The id must have four characters. The versions differ in how they write
// the size: a body of 300 bytes is 00 00 01 2C in v2.3 but 00 00 02 2C in v2.4.
void appendFrame(std::vector<unsigned char>& tag, int version, std::string_view id,
                 std::string_view body)
{
    unsigned char header[10] = {};
    std::memcpy(header, id.data(), 4);
    if (version == 4)
        putSynchsafe(header + 4, body.size());
    else
        for (int k = 0; k < 4; ++k)
            header[4 + k] = static_cast<unsigned char>(body.size() >> (8 * (3 - k)));
    tag.insert(tag.end(), header, header + sizeof header);
    tag.insert(tag.end(), body.begin(), body.end());
}

// The ID3v2 tag the index'th file of an id3v2 corpus starts with (see corpus.h).
std::vector<unsigned char> id3v2Tag(const CorpusFile& file, std::size_t index, Random& random)
{
    const std::size_t variant = index % 3;
    const int version = variant == 1 ? 4 : 3;
    // Text frames start with a byte naming their encoding: 1 for UTF-16 with a byte order mark, 3
    // for UTF-8, 0 for ISO-8859-1.
    const auto text = [variant](const std::string& value) {
        switch (variant) {
        case 0:
            return "\x01" + utf16WithBom(decodedText(value));
        case 1:
            return "\x03" + decodedText(value);
        default:
            // Built by count, because a "\0" literal would be taken as an empty C string and the
            // encoding byte would be lost.
            return std::string(1, '\0') + value;
        }
    };
    // Room for the tag header, which is filled in last, once the total size is known.
    std::vector<unsigned char> tag(10, 0);
    appendFrame(tag, version, "TIT2", text(file.title));
    appendFrame(tag, version, "TPE1", text(file.artist));
    appendFrame(tag, version, "TALB", text("Bench Album"));
    appendFrame(tag, version, "TRCK", text(std::to_string(index % 12 + 1) + "/12"));
    // v2.4 replaced the year frame TYER by TDRC, so each version gets the one its readers look
    // for.
    appendFrame(tag, version, version == 4 ? "TDRC" : "TYER", text("1999"));
    // Four and three share no factor, so pictures fall on all three text variants in turn: files
    // 0, 4 and 8 have variants 0, 1 and 2.
    if (index % 4 == 0) {
        // ISO-8859-1, "image/jpeg", a front cover, no description, then a JPEG's first bytes.
        constexpr std::string_view kPictureStart("\x00image/jpeg\x00\x03\x00\xFF\xD8\xFF\xE0", 18);
        std::string picture(kPictureStart);
        picture.resize(picture.size() + 2048 + random.below(4096));
        for (std::size_t k = kPictureStart.size(); k < picture.size(); ++k)
            picture[k] = static_cast<char>(random.next());
        appendFrame(tag, version, "APIC", picture);
    }
    tag.resize(tag.size() + 256 + random.below(1024), 0); // padding
    std::memcpy(tag.data(), "ID3", 3);
    tag[3] = static_cast<unsigned char>(version);
    // The size in the header counts frames and padding but not the ten header bytes themselves.
    putSynchsafe(tag.data() + 6, tag.size() - 10);
    return tag;
}

// The entries "." and ".." stay in the list; the caller only looks up file names in it, so they do
// no harm.
std::vector<std::string> listNames(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        fail("list", path);
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// Keeps the first five problems and drops the rest, so a run that failed on every file still gives
// a short message. A null report turns it off.
void note(std::string* report, std::size_t& problems, const std::string& text)
{
    if (report != nullptr && ++problems <= 5)
        *report += text + "\n";
}

} // namespace

void useBenchTagEncoding()
{
    ::setenv("VELTRANO_TAG_ENCODING", kBenchTagEncoding, 1);
}

// The ending is lower case even for a file made as ".MP3". An artist stored as "Bj\xF6rk" comes
// out with the UTF-8 bytes of its letters, whichever bytes the tag holds.
std::string renamedName(const CorpusFile& file)
{
    return decodedText(file.artist) + "-" + decodedText(file.title) + ".mp3";
}

Corpus makeCorpus(const std::string& root, CorpusKind kind, const CorpusOptions& options)
{
    Corpus corpus;
    corpus.kind = kind;
    corpus.root = root;
    if (::mkdir(root.c_str(), 0755) != 0)
        fail("create directory", root);

    // Directory k's parent is (k - 1) / fan-out: a breadth-first tree, each directory holding
    // its share of files beside its subdirectories.
    const std::size_t perDirectory = std::max<std::size_t>(1, options.filesPerDirectory);
    const std::size_t fanOut = std::max<std::size_t>(1, options.subdirectoriesPerDirectory);
    // Rounded up, so 101 files at 50 each take three directories. The first is the root itself,
    // which is entered even when there are no files.
    const std::size_t directoryCount = (options.files + perDirectory - 1) / perDirectory;
    for (std::size_t k = 0; k < std::max<std::size_t>(1, directoryCount); ++k) {
        std::string relative;
        if (k > 0) {
            // With a fan-out of 4, directory 5 has parent (5 - 1) / 4 = 1 and becomes "d0001/Disc
            // 0005". The parent always has a lower number, so it already exists on disk. The
            // reference must not be used after the push_back below, which may move the strings.
            const std::string& parent = corpus.directories[(k - 1) / fanOut];
            char name[48];
            std::snprintf(name, sizeof name, "%s%04zu", k % 5 == 0 ? "Disc " : "d", k);
            relative = parent.empty() ? name : parent + "/" + name;
        }
        corpus.directories.push_back(relative);
        if (k > 0 && ::mkdir(joined(root, relative).c_str(), 0755) != 0)
            fail("create directory", joined(root, relative));
    }

    Random random(options.seed);
    corpus.files.reserve(options.files);
    for (std::size_t i = 0; i < options.files; ++i) {
        CorpusFile file;
        file.directory = corpus.directories[i / perDirectory];
        // Tagged and untagged corpora draw the same numbers per file, so with equal options they
        // share artists, titles and audio; the id3v2 kind draws more and drifts apart after its
        // first file.
        file.artist = std::string(kArtists[random.below(kArtists.size())]);
        char number[32];
        // The file's number makes each title unique, and with it every name built from artist and
        // title.
        std::snprintf(number, sizeof number, " %06zu", i);
        file.title = std::string(kTitles[random.below(kTitles.size())]) + number;
        const char* extension = i % 7 == 3 ? ".MP3" : ".mp3";
        if (kind != CorpusKind::Untagged) {
            char name[48];
            std::snprintf(name, sizeof name, "track_%06zu%s", i, extension);
            file.name = name;
        } else {
            file.name = file.artist + "-" + file.title + extension;
        }
        // putField would cut a longer text, and the renamed name or the expected block would then
        // no longer match the tag.
        if (file.artist.size() > kTextWidth || file.title.size() > kTextWidth)
            throw std::logic_error("corpus text longer than a tag field: " + file.title);

        std::vector<unsigned char> bytes = fakeAudio(random);
        if (kind == CorpusKind::Tagged) {
            const auto block = tagBlock(file.artist, file.title);
            bytes.insert(bytes.end(), block.begin(), block.end());
        } else {
            // This is where the "T" of a block would stand, so one zero byte is enough. It matters
            // for the id3v2 files too, as some of them get no block.
            bytes[bytes.size() - kBlockSize] = 0; // never a "TAG" by chance
        }
        if (kind == CorpusKind::Id3v2Tagged) {
            const auto tag = id3v2Tag(file, i, random);
            bytes.insert(bytes.begin(), tag.begin(), tag.end());
            // Switches in groups of three files so that each text variant occurs with and without
            // a block: files 0 to 5 get one, 6 to 8 do not, 9 to 14 do again.
            if (i / 3 % 3 != 2) {
                const auto block = tagBlock("Old Artist", "Old Title" + std::string(number));
                bytes.insert(bytes.end(), block.begin(), block.end());
            }
        }
        // Taken after all tags are in place, since countConverted expects an untagged file to grow
        // by one block from exactly this size.
        file.size = bytes.size();
        writeWhole(joined(root, file.directory) + "/" + file.name, bytes);
        corpus.files.push_back(std::move(file));
    }
    return corpus;
}

std::size_t countConverted(const Corpus& corpus, const std::string& root, std::string* report)
{
    std::size_t converted = 0;
    std::size_t problems = 0;
    if (corpus.kind != CorpusKind::Untagged) {
        std::unordered_map<std::string, std::vector<const CorpusFile*>> byDirectory;
        for (const CorpusFile& file : corpus.files)
            byDirectory[file.directory].push_back(&file);
        // Lists each directory once and looks the names up in a set, instead of asking the system
        // twice per file. A directory that cannot be listed raises; it is not counted as a
        // problem.
        for (const auto& [directory, files] : byDirectory) {
            const auto listed = listNames(joined(root, directory));
            const std::unordered_set<std::string> present(listed.begin(), listed.end());
            for (const CorpusFile* file : files) {
                // Both halves are needed: a program that copied to the new name and left the old
                // file behind has not renamed it.
                if (present.count(renamedName(*file)) != 0 && present.count(file->name) == 0)
                    ++converted;
                else
                    note(report, problems, "not renamed: " + joined(directory, file->name));
            }
        }
        return converted;
    }

    for (const CorpusFile& file : corpus.files) {
        const std::string path = joined(root, file.directory) + "/" + file.name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            note(report, problems, "cannot open: " + path);
            continue;
        }
        struct stat st {};
        unsigned char block[kBlockSize];
        // The tests run in this order because the size check guarantees that the offset is not
        // negative. The block is filled only when all of them hold, so grown has to be tested
        // before its bytes are compared.
        const bool grown =
            ::fstat(fd, &st) == 0 &&
            static_cast<std::uint64_t>(st.st_size) == file.size + kBlockSize &&
            ::pread(fd, block, kBlockSize, st.st_size - static_cast<off_t>(kBlockSize)) ==
                static_cast<ssize_t>(kBlockSize);
        ::close(fd);
        unsigned char title[kTextWidth];
        unsigned char artist[kTextWidth];
        // The expected fields are padded the same way as in a made block, so text padded with
        // spaces instead of zeros does not pass.
        putField(title, file.title);
        putField(artist, file.artist);
        if (grown && std::memcmp(block, "TAG", 3) == 0 &&
            std::memcmp(block + kTitleOffset, title, kTextWidth) == 0 &&
            std::memcmp(block + kArtistOffset, artist, kTextWidth) == 0)
            ++converted;
        else
            note(report, problems, "no block as expected: " + path);
    }
    return converted;
}

} // namespace veltrano::bench
