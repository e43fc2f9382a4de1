// Files made by another tagger (mutagen) with ID3v2 tags of both versions, alone or beside an
// ID3v1 block, an APEv2 tag or a Lyrics3 block: the command line writes and reads them, mutagen
// reads back what it wrote, and every byte outside the tags written stays as it was.

#include "cli/command_line.h"
#include "cli_program.h"
#include "engine/id3v2_tag.h"
#include "engine/platform/filesystem.h"
#include "fixture.h"
#include "id3v2_fixture.h"
#include "mutagen.h"
#include "platform/test_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltrano::test {
namespace {

// make.py PATH VERSION EXTRAS [ARTIST [TITLE]]: a file of some audio bytes with an ID3v2 tag of
// VERSION (artist
// in ISO-8859-1, title in UTF-16, album in ISO-8859-1, a comment and a picture), then what
// EXTRAS (comma-separated) names: ape (an APEv2 tag), lyrics3 (a Lyrics3v2 block), v1 (an
// ID3v1 block, written by mutagen last), nopad (a tag without padding, which new text outgrows).
const char* const kMake = R"(
from mutagen.apev2 import APEv2
from mutagen.id3 import ID3, TPE1, TIT2, TALB, COMM, APIC
path, version, extras = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(',')
with open(path, 'wb') as f:
    f.write(b'\xff\xfb\x90\x00' + bytes((0xA0 + i % 7) for i in range(600)))
if 'ape' in extras:
    ape = APEv2()
    ape['Title'] = 'ape title'
    ape.save(path)
if 'lyrics3' in extras:
    body = b'IND0000210LYR00011hello world'
    with open(path, 'ab') as f:
        f.write(b'LYRICSBEGIN' + body + b'%06dLYRICS200' % (11 + len(body)))
tag = ID3()
tag.add(TPE1(encoding=0, text=sys.argv[4] if len(sys.argv) > 4 else 'Old Artist'))
tag.add(TIT2(encoding=1, text=sys.argv[5] if len(sys.argv) > 5 else 'Old Title'))
tag.add(TALB(encoding=0, text='Album'))
tag.add(COMM(encoding=1, lang='eng', desc='', text='a comment'))
tag.add(APIC(encoding=0, mime='image/png', type=3, desc='', data=bytes(range(256)) * 4))
tag.save(path, v2_version=version, v1=2 if 'v1' in extras else 0,
         padding=(lambda info: 0) if 'nopad' in extras else None)
)";

// read.py PATH: what mutagen reads of the ID3v2 tag, then the APEv2 title and the ID3v1 block's
// artist and title (in cp1251) where the file has them, one "key=value" a line.
const char* const kRead = R"(
from mutagen.apev2 import APEv2
from mutagen.id3 import ID3
path = sys.argv[1]
tag = ID3(path, load_v1=False)
print('version=%d.%d' % tag.version[:2])
for key in ('TPE1', 'TIT2', 'TALB'):
    print('%s=%s encoding %d' % (key, tag[key].text[0], tag[key].encoding))
print('COMM=%s' % tag['COMM::eng'].text[0])
print('APIC=%d' % len(tag['APIC:'].data))
try:
    print('APE=%s' % APEv2(path)['Title'])
except Exception:
    pass
data = open(path, 'rb').read()
if data[-128:-125] == b'TAG':
    print('v1=%s/%s' % (data[-95:-65].rstrip(b'\0').decode('cp1251'),
                        data[-125:-95].rstrip(b'\0').decode('cp1251')))
)";

// read-new.py PATH: the version of the ID3v2 tag and its artist and title, "key=value" a line.
const char* const kReadNew = R"(
from mutagen.id3 import ID3
tag = ID3(sys.argv[1], load_v1=False)
print('version=%d.%d' % tag.version[:2])
for key in ('TPE1', 'TIT2'):
    print('%s=%s encoding %d' % (key, tag[key].text[0], tag[key].encoding))
)";

std::string_view asText(const Bytes& bytes, std::size_t offset, std::size_t n)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()) + offset,
                            std::min(n, bytes.size() - offset));
}

// The names in directory, sorted.
std::vector<std::string> filesIn(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string lineWith(const std::string& text, const std::string& key)
{
    for (const std::string& line : linesOf(text))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return "(none)";
}

class Id3v2Peers : public ::testing::Test {
protected:
    // Runs mutagen's script; fails the test where mutagen cannot be run, except under Wine,
    // which runs no Python of the build machine's: the test is skipped there.
    std::optional<std::string> mutagen(const char* script, const std::vector<std::string>& args)
    {
        std::string whyNot;
        auto out = runMutagen(script, args, &whyNot);
        if (!out && !wineCannot("run Python with mutagen"))
            ADD_FAILURE() << whyNot;
        return out;
    }

    const std::vector<std::string> m_options = {"--separator",     "-",
                                                "--overwrite-tag", "--no-underscores-to-spaces",
                                                "--tag-encoding",  "cp1251"};
    TempDir m_dir;
    EngineStateGuard m_state;
    WorkingDirectoryGuard m_workingDirectory;
};

TEST_F(Id3v2Peers, NameToTagWritesWhatMutagenReadsAndNothingElse)
{
    static const struct {
        const char* name;
        unsigned version;
        const char* extras;
        const char* tags;
        const char* encoding; // of the frames written, as mutagen numbers them
    } cases[] = {
        {"2.3 alone", 3, "", "v2", "1"},
        {"2.4 alone", 4, "", "v2", "3"},
        {"2.3 and ID3v1", 3, "v1", "v2,v1", "1"},
        {"2.4, APEv2 and ID3v1", 4, "ape,v1", "v2,v1", "3"},
        {"2.3, Lyrics3 and ID3v1", 3, "lyrics3,v1", "v2,v1", "1"},
        {"2.4 and APEv2, ID3v2 alone written", 4, "ape", "v2", "3"},
        {"2.3 without padding, Lyrics3 and ID3v1: grown", 3, "nopad,lyrics3,v1", "v2,v1", "1"},
        {"2.4 without padding and APEv2, ID3v2 alone: grown", 4, "nopad,ape", "v2", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string path = dir.file("Кино-Звезда.mp3");
        const bool grows = std::string(c.extras).find("nopad") != std::string::npos;
        // One-letter text outgrows a tag without padding.
        if (!mutagen(kMake, joined({path, std::to_string(c.version), c.extras},
                                   grows ? std::vector<std::string>{"A", "T"}
                                         : std::vector<std::string>{})))
            GTEST_SKIP();
        std::filesystem::permissions(path, std::filesystem::perms(0640));
        const Bytes before = readBytes(path);
        const auto location = locateId3v2(asText(before, 0, 10));
        ASSERT_TRUE(location);
        const std::string journal = dir.file("run.journal");
        const CliResult run =
            runInProcess(joined({"name-to-tag", "--tags", c.tags, "--journal", journal},
                                joined(m_options, {dir.path()})));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(grows ? "(grown, the file written anew)" : "(rewritten in place)"),
                  std::string::npos)
            << run.out;

        const auto read = mutagen(kRead, {path});
        ASSERT_TRUE(read);
        EXPECT_EQ(lineWith(*read, "version"), "2." + std::to_string(c.version));
        EXPECT_EQ(lineWith(*read, "TPE1"), std::string("Кино encoding ") + c.encoding);
        EXPECT_EQ(lineWith(*read, "TIT2"), std::string("Звезда encoding ") + c.encoding);
        EXPECT_EQ(lineWith(*read, "TALB"), "Album encoding 0");
        EXPECT_EQ(lineWith(*read, "COMM"), "a comment");
        EXPECT_EQ(lineWith(*read, "APIC"), "1024");
        const std::string extras = c.extras;
        if (extras.find("ape") != std::string::npos) {
            EXPECT_EQ(lineWith(*read, "APE"), "ape title");
        }
        const bool v1 = std::string(c.tags).find("v1") != std::string::npos;
        EXPECT_EQ(lineWith(*read, "v1"), v1 ? "Кино/Звезда" : "(none)");

        // Nothing changed between the ID3v2 tag and the ID3v1 block (nor after the tag, where
        // the block is not written); in place, the size stays. A file written anew keeps the
        // permission bits, and no file is left beside it.
        const Bytes after = readBytes(path);
        const auto written = locateId3v2(asText(after, 0, 10));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->end == location->end, !grows);
        ASSERT_EQ(after.size(), before.size() - location->end + written->end);
        const std::size_t end = before.size() - (v1 ? id3v1::kBlockSize : 0);
        EXPECT_EQ(slice(after, written->end, end - location->end),
                  slice(before, location->end, end - location->end));
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
        EXPECT_EQ(filesIn(dir.path()),
                  (std::vector<std::string>{"run.journal", "Кино-Звезда.mp3"}));

        const CliResult undo = runInProcess({"undo", journal});
        EXPECT_EQ(undo.status, 0) << undo.err;
        EXPECT_EQ(readBytes(path), before) << "undo gives back every byte";
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    }
}

// --tags v2 gives a file without an ID3v2 tag a new one of version 2.3, written beside it; a
// file whose new tag does not fit in place is left as it is, with a skip line, where the file
// written anew would part it from its other names or lose its owner.
TEST_F(Id3v2Peers, TagThatDoesNotFitInPlaceIsWrittenBesideOrRefused)
{
    const std::string path = m_dir.file("Кино-Звезда.mp3");
    const Bytes audio = makeMp3(300, makeBlock("Old", "Band"));
    writeBytes(path, audio);
    const std::string journal = m_dir.file("run.journal");
    const CliResult run =
        runInProcess(joined({"name-to-tag", "--tags", "v2", "--journal", journal, "--json"},
                            joined(m_options, {m_dir.path()})));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(R"("id3v2":{"written":true,"mode":"create","old":null,"new")"),
              std::string::npos)
        << run.out;
    const Bytes after = readBytes(path);
    const auto made = locateId3v2(asText(after, 0, 10));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->version, id3v2::kNewVersion);
    EXPECT_EQ(slice(after, made->end, audio.size()), audio) << "the whole old file follows it";
    if (const auto read = mutagen(kReadNew, {path})) {
        EXPECT_EQ(lineWith(*read, "version"), "2.3");
        EXPECT_EQ(lineWith(*read, "TPE1"), "Кино encoding 1");
        EXPECT_EQ(lineWith(*read, "TIT2"), "Звезда encoding 1");
    }
    const CliResult undo = runInProcess({"undo", journal});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(readBytes(path), audio) << "undo takes the tag away again, byte for byte";

    // A second name of the file, and another user's file: left as they are.
    fileSystem().removeFile(path);
    const std::string tightPath = m_dir.file("Band-Longer title.mp3");
    const Bytes tight = makeId3v2Mp3(3, "A", "T", 0, 150);
    writeBytes(tightPath, tight);
    const std::string other = m_dir.file("second name.mp3");
    std::filesystem::create_hard_link(tightPath, other);
    CliResult refused = runInProcess(
        joined({"name-to-tag", "--tags", "v2", "--json"}, joined(m_options, {m_dir.path()})));
    EXPECT_NE(refused.out.find(R"("reason":"id3v2-other-names")"), std::string::npos)
        << refused.out << refused.err;
    EXPECT_EQ(readBytes(other), tight);
    std::filesystem::remove(other);

    std::string whyNot;
    const auto nobody = unprivilegedUser(&whyNot);
    if (!nobody)
        GTEST_SKIP() << whyNot;
    // Root may give a file any owner; the user who runs the program here may not.
    const Owner root = ownerOf(tightPath);
    std::filesystem::permissions(m_dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(tightPath, std::filesystem::perms(0666));
    const std::string failed = runAs(*nobody, [&] {
        const CliResult asNobody = runInProcess(
            joined({"name-to-tag", "--tags", "v2", "--json"}, joined(m_options, {m_dir.path()})));
        if (asNobody.out.find(R"("reason":"id3v2-owner-not-kept")") == std::string::npos)
            throw std::runtime_error(asNobody.out + asNobody.err);
    });
    EXPECT_EQ(failed, "");
    EXPECT_EQ(readBytes(tightPath), tight);
    EXPECT_EQ(ownerOf(tightPath), root);
}

TEST_F(Id3v2Peers, TagToNameReadsTheTagsAsked)
{
    const std::string both = m_dir.file("both.mp3");
    const std::string only = m_dir.file("only.mp3");
    // Artist in ISO-8859-1 that holds the code page's bytes, as Windows taggers wrote it.
    const std::string cp1251Artist = "\xca\xe8\xed\xee"; // "Кино"
    std::string latin1; // the same bytes as mutagen's text: each byte a code point
    for (unsigned char byte : cp1251Artist) {
        latin1 += static_cast<char>(0xC0 | byte >> 6);
        latin1 += static_cast<char>(0x80 | (byte & 0x3F));
    }
    if (!mutagen(kMake, {both, "3", "v1", latin1}) || !mutagen(kMake, {only, "4", "", latin1}))
        GTEST_SKIP();
    const std::vector<std::string> options = {
        "--artist",       "--title", "--no-spaces-to-underscores",
        "--tag-encoding", "cp1251",  "--dry-run"};
    const auto run = [&](const std::string& tags) {
        const CliResult result =
            runInProcess(joined({"tag-to-name", "--tags", tags}, joined(options, {m_dir.path()})));
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    };
    const std::string v1 = run("v1");
    // mutagen's ID3v1 block holds the ID3v2 text as it stands: the artist's bytes.
    EXPECT_NE(v1.find("both.mp3' -> 'Кино-Old Title.mp3'"), std::string::npos) << v1;
    EXPECT_NE(v1.find("skip '" + only + "' [no ID3v1 tag, only an ID3v2 tag"), std::string::npos)
        << v1;
    const std::string v2 = run("v2");
    EXPECT_NE(v2.find("both.mp3' -> 'Кино-Old Title.mp3'"), std::string::npos) << v2;
    EXPECT_NE(v2.find("only.mp3' -> 'Кино-Old Title.mp3'"), std::string::npos) << v2;
}

} // namespace
} // namespace veltrano::test
