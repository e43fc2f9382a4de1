// Each event of a run or an undo, as the text and the JSON formatter write it.

#include "cli/events.h"
#include "cli/output.h"
#include "engine/io_error.h"
#include "fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace veltrano::test {
namespace {

using namespace cli;

// The event of a name-to-tag write of the ID3v2 tag alone: the line tells that tag's new text.
TagWriteEvent id3v2Alone(const TagWriteEvent::Id3v2& tag)
{
    // The values are positional. The last false says that no ID3v1 block is written, which makes
    // the JSON "mode" null and leaves out the outer "old". The new artist, new title and further
    // fields are copied from the ID3v2 part, because the outer "new" object must repeat them.
    return TagWriteEvent{"/m/a.mp3",   false, "",       "",  tag.newArtist,
                         tag.newTitle, "",    tag.more, tag, false};
}

// Each row is checked in two ways. Its expected JSON is first looked up in the manual page, key by
// key, and then both formatters are run on the event and compared with the row. Since the
// formatter must return exactly the JSON that was looked up, a new or renamed key fails here until
// the row and the manual both have it.
TEST(CliFormatters, EachEventHasOneTextFormAndOneJsonForm)
{
    // Paths are given whole ("/m/a.mp3") but for the directory and name of a rename, which the
    // formatter joins with the OS's separator (escaped, where it is "\\"); errors are the OS's
    // texts.
    const std::string sep = kPathSeparator == '/' ? "/" : "\\\\";
    // The wording of system errors differs between platforms, so the expected texts are built at
    // run time from the same error numbers that the events carry.
    const std::string denied = osErrorText(EACCES);
    const std::string readOnly = osErrorText(EROFS);
    // Output is the stream of report lines. In the JSON column it also decides whether the text is
    // parsed and looked up in the manual.
    constexpr auto kLine = FormattedEvent::Stream::Output;
    // Note is the stream for messages meant for a person, such as problems and the summary in text
    // form.
    constexpr auto kNote = FormattedEvent::Stream::Note;
    // Rows are positional, and numbers are chosen so that a mix-up shows. The summary of the run
    // cut short counts 1, 2, 3, 4, 5 and 6 in its six counters, so swapping two of them would
    // change both texts. The undo summary does the same with 4, 3, 2 and 1.
    const struct {
        // Shown by SCOPED_TRACE when a check of this row fails, so it should tell the row from its
        // neighbours.
        const char* name;
        // Rows hold different event types in the one Event type, which both formatters accept. An
        // error number of 0 stands where there is no system error to report. The symbolic link row
        // carries ELOOP, yet neither form prints it, because the reason already says what is
        // wrong.
        Event event;
        // The stream is stored once per formatter because the two can differ for one event. A
        // refused undo is a Note as text but an Output line as JSON, so a program reading the JSON
        // report does not miss it, while a run error is a Note in both.
        FormattedEvent::Stream textStream;
        // Control characters and bytes that are not valid text appear as \x and two hex digits, so
        // a tab becomes \x09 and FF becomes \xff. The bytes C2 9B are valid UTF-8 for a control
        // character and are escaped too. This keeps a file name from breaking the line or sending
        // commands to the terminal. A field without a value is shown as '', as in track ''.
        std::string text;
        FormattedEvent::Stream jsonStream;
        // JSON has its own rules for the same values. A byte that is not UTF-8 becomes U+FFFD, the
        // bytes EF BF BD, and the exact name follows in hex: "a\xff.mp3" gives from_bytes
        // 61ff2e6d7033. The track is a number, and null where there is none, while an empty year
        // stays "". The tag that did not exist before is "old":null. For a run error this column
        // holds plain text and not an object.
        std::string json;
    } cases[] = {
        {"rename taken in the run, from a name that is not UTF-8",
         RenameEvent{"/m", "a\xff.mp3", "A - B.mp3", RenameEvent::Outcome::TakenInRun, 0}, kLine,
         "rename '/m" + sep +
             "a\\xff.mp3' -> 'A - B.mp3' [collision: an earlier file of this run gets that "
             "name; keeps its name]",
         kLine,
         R"({"change":"rename","directory":"/m","from":"a)"
         "\xef\xbf\xbd"
         R"(.mp3","from_bytes":"61ff2e6d7033","to":"A - B.mp3","status":"taken-in-run"})"},
        {"rename failed", RenameEvent{"/m", "a.mp3", "b.mp3", RenameEvent::Outcome::Failed, EACCES},
         kLine, "rename '/m" + sep + "a.mp3' -> 'b.mp3' [failed: " + denied + "; keeps its name]",
         kLine,
         R"({"change":"rename","directory":"/m","from":"a.mp3","to":"b.mp3","status":"failed","error":")" +
             denied + R"("})"},
        {"tag appended", TagWriteEvent{"/m/a.mp3", true, "", "", "A\tB", "T", "", {}, {}, true},
         kLine, "tag '/m/a.mp3': no tag -> artist 'A\\x09B' title 'T' (appended)", kLine,
         R"({"change":"tag","path":"/m/a.mp3","mode":"append","old":null,"new":{"artist":"A\tB","title":"T"}})"},
        {"tag appended, an ID3v2 tag left as it is",
         TagWriteEvent{"/m/a.mp3",
                       true,
                       "",
                       "",
                       "A",
                       "T",
                       "",
                       {},
                       {{false, "Old", "Song", {}, {}, {}}},
                       true},
         kLine,
         "tag '/m/a.mp3': no tag -> artist 'A' title 'T' (appended) [its ID3v2 tag, not written, "
         "is what players show: artist 'Old' title 'Song']",
         kLine,
         R"({"change":"tag","path":"/m/a.mp3","mode":"append","old":null,"new":{"artist":"A","title":"T"},"id3v2":{"written":false,"old":{"artist":"Old","title":"Song"}}})"},
        {"both tags rewritten",
         TagWriteEvent{"/m/a.mp3",
                       false,
                       "O1",
                       "S1",
                       "A",
                       "T",
                       "",
                       {},
                       {{true, "O2", "S2", "A", "T", {}}},
                       true},
         kLine,
         "tag '/m/a.mp3': artist 'O1' title 'S1' -> artist 'A' title 'T' (rewritten); ID3v2 "
         "artist 'O2' title 'S2' -> artist 'A' title 'T' (rewritten in place)",
         kLine,
         R"({"change":"tag","path":"/m/a.mp3","mode":"rewrite","old":{"artist":"O1","title":"S1"},"new":{"artist":"A","title":"T"},"id3v2":{"written":true,"mode":"in-place","old":{"artist":"O2","title":"S2"},"new":{"artist":"A","title":"T"}}})"},
        {"ID3v2 alone rewritten by a name format with a track",
         TagWriteEvent{"/m/a.mp3",
                       false,
                       "",
                       "",
                       "A",
                       "T",
                       "",
                       {{FormatField::Track, "", "7"}},
                       {{true, "O", "S", "A", "T", {{FormatField::Track, "", "7"}}}},
                       false},
         kLine,
         "tag '/m/a.mp3': ID3v2 artist 'O' title 'S' track '' -> artist 'A' title 'T' track '7' "
         "(rewritten in place)",
         kLine,
         R"({"change":"tag","path":"/m/a.mp3","mode":null,"new":{"artist":"A","title":"T","track":7},"id3v2":{"written":true,"mode":"in-place","old":{"artist":"O","title":"S","track":null},"new":{"artist":"A","title":"T","track":7}}})"},
        {"ID3v2 alone grown, the file written anew",
         id3v2Alone({true, "O", "S", "A", "T", {}, true}), kLine,
         "tag '/m/a.mp3': ID3v2 artist 'O' title 'S' -> artist 'A' title 'T' (grown, the file "
         "written anew)",
         kLine,
         R"({"change":"tag","path":"/m/a.mp3","mode":null,"new":{"artist":"A","title":"T"},"id3v2":{"written":true,"mode":"grow","old":{"artist":"O","title":"S"},"new":{"artist":"A","title":"T"}}})"},
        {"ID3v2 tag made where there was none",
         id3v2Alone({true, "", "", "A", "T", {}, true, true}), kLine,
         "tag '/m/a.mp3': ID3v2 no tag -> artist 'A' title 'T' (created, the file written anew)",
         kLine,
         R"({"change":"tag","path":"/m/a.mp3","mode":null,"new":{"artist":"A","title":"T"},"id3v2":{"written":true,"mode":"create","old":null,"new":{"artist":"A","title":"T"}}})"},
        {"skip of a file with an ID3v2 tag alone",
         SkipEvent{"/m/a.mp3", PassedOverReason::OnlyId3v2Tag, 0}, kLine,
         "skip '/m/a.mp3' [no ID3v1 tag, only an ID3v2 tag, which --tags v1 does not read; keeps "
         "its name]",
         kLine, R"({"change":"skip","path":"/m/a.mp3","reason":"only-id3v2-tag"})"},
        {"tag rewritten by a name format, with its album, year and track",
         TagWriteEvent{"/m/a.mp3",
                       false,
                       "A",
                       "T",
                       "A",
                       "New",
                       "",
                       {{FormatField::Album, "Old", "Album"},
                        {FormatField::Year, "", "1999"},
                        {FormatField::Track, "", "7"}},
                       {},
                       true},
         kLine,
         "tag '/m/a.mp3': artist 'A' title 'T' album 'Old' year '' track '' -> artist 'A' title "
         "'New' album 'Album' year '1999' track '7' (rewritten)",
         kLine,
         R"({"change":"tag","path":"/m/a.mp3","mode":"rewrite","old":{"artist":"A","title":"T","album":"Old","year":"","track":null},"new":{"artist":"A","title":"New","album":"Album","year":"1999","track":7}})"},
        {"skip of a name that does not fit the name format",
         SkipEvent{"/m/a.mp3", PassedOverReason::NameOutsideFormat, 0}, kLine,
         "skip '/m/a.mp3' [the name does not fit the format; the tag is left as it is]", kLine,
         R"({"change":"skip","path":"/m/a.mp3","reason":"name-outside-format"})"},
        {"skip of a tag without fields the name format names",
         MissingFieldsEvent{"/m/a.mp3", {FormatField::Artist, FormatField::Track}}, kLine,
         "skip '/m/a.mp3' [the tag has no artist, no track, which the format names; keeps its "
         "name]",
         kLine,
         R"({"change":"skip","path":"/m/a.mp3","reason":"fields-missing","fields":["artist","track"]})"},
        {"skip of a file the real run would stop at",
         SkipEvent{"/m/a.mp3", PassedOverReason::WouldStopRun, EROFS}, kLine,
         "skip '/m/a.mp3' [would stop the run: cannot open for writing: " + readOnly + "]", kLine,
         R"({"change":"skip","path":"/m/a.mp3","reason":"would-stop-run","error":")" + readOnly +
             R"("})"},
        {"skip of a symbolic link", SkipEvent{"/m/l.mp3", PassedOverReason::SymbolicLink, ELOOP},
         kLine, "skip '/m/l.mp3' [a symbolic link, not written]", kLine,
         R"({"change":"skip","path":"/m/l.mp3","reason":"symbolic-link"})"},
        {"changed since planning", ChangedSincePlanningEvent{"/m/a.mp3"}, kNote,
         "'/m/a.mp3': changed since it was planned (another program wrote to it); left alone",
         kLine, R"({"problem":"changed-since-planning","path":"/m/a.mp3"})"},
        {"run error", RunErrorEvent{"disk on fire"}, kNote, "disk on fire", kNote, "disk on fire"},
        {"run error naming a hostile file, escaped in either form",
         RunErrorEvent{"open '/m/\x1b]0;x\x07\n\xc2\x9b.mp3': Permission denied"}, kNote,
         "open '/m/\\x1b]0;x\\x07\\x0a\\xc2\\x9b.mp3': Permission denied", kNote,
         "open '/m/\\x1b]0;x\\x07\\x0a\\xc2\\x9b.mp3': Permission denied"},
        {"name the run will not build",
         RefusedNameEvent{"/m/a.mp3", "AC/DC-TNT.mp3", "a file name cannot hold '/'"}, kLine,
         "skip '/m/a.mp3' [the tag gives the name 'AC/DC-TNT.mp3': a file name cannot hold '/'; "
         "keeps its name]",
         kLine,
         R"({"change":"skip","path":"/m/a.mp3","reason":"name-refused","name":"AC/DC-TNT.mp3","rule":"a file name cannot hold '/'"})"},
        {"entry a kept-going run could not get through, its message escaped",
         EntryErrorEvent{"/m/a\x01.mp3", "open '/m/a\x01.mp3': Permission denied", EACCES}, kLine,
         "error '/m/a\\x01.mp3' [open '/m/a\\x01.mp3': Permission denied; the run goes on]", kLine,
         R"({"problem":"error","path":"/m/a\u0001.mp3","message":"open '/m/a\u0001.mp3': Permission denied","error":")" +
             denied + R"("})"},
        {"summary of a run cut short", RunSummaryEvent{true, false, 1, 2, 3, 4, 5, 6, 0, 0}, kNote,
         "dry run, nothing changed: would rename 1, would tag 2, unchanged 3, collisions 4, errors "
         "5, names refused 6 (the run was cut short)",
         kLine,
         R"({"summary":{"dry_run":true,"finished":false,"renamed":1,"tagged":2,"unchanged":3,"collisions":4,"errors":5,"names_refused":6,"id3v2_not_written":0,"interrupted":false}})"},
        {"summary counting ID3v2 tags not written",
         RunSummaryEvent{false, true, 0, 2, 0, 0, 0, 0, 0, 2}, kNote,
         "renamed 0, tagged 2, unchanged 0, collisions 0, errors 0, names refused 0, ID3v2 tags "
         "not written 2 (players show their old text)",
         kLine,
         R"({"summary":{"dry_run":false,"finished":true,"renamed":0,"tagged":2,"unchanged":0,"collisions":0,"errors":0,"names_refused":0,"id3v2_not_written":2,"interrupted":false}})"},
        {"undo of a rename cut short", UndoRenameEvent{"/m", "b.mp3", "a.mp3", true}, kLine,
         "undo rename '/m" + sep + "b.mp3' -> 'a.mp3' (a second name of the file, removed)", kLine,
         R"({"undo":"rename","directory":"/m","name":"b.mp3","restored":"a.mp3","second_name_removed":true})"},
        {"undo of a placeholder", UndoPlaceholderEvent{"/m/b.mp3"}, kLine,
         "undo placeholder '/m/b.mp3' removed", kLine,
         R"({"undo":"placeholder","path":"/m/b.mp3"})"},
        {"undo of a rewritten tag", UndoTagEvent{"/m/a.mp3", false}, kLine,
         "undo tag '/m/a.mp3': old tag put back", kLine,
         R"({"undo":"tag","mode":"rewrite","path":"/m/a.mp3"})"},
        {"undo refused", UndoProblemEvent{UndoProblemEvent::Kind::Refused, "/m/a.mp3", "gone"},
         kNote, "refused: gone", kLine,
         R"({"problem":"refused","path":"/m/a.mp3","message":"gone"})"},
        {"undo failed", UndoProblemEvent{UndoProblemEvent::Kind::Error, "/m/a.mp3", "no disk"},
         kNote, "no disk", kLine, R"({"problem":"error","path":"/m/a.mp3","message":"no disk"})"},
        {"undo summary", UndoSummaryEvent{false, 4, 3, 2, 1}, kNote,
         "undone 4, not needed 3, refused 2, errors 1", kLine,
         R"({"summary":{"dry_run":false,"undone":4,"not_needed":3,"refused":2,"errors":1}})"},
    };
    // The manual page documents every kind of object and every key of it, as "\fBkey\fR".
    std::ifstream manualFile(VELTRANO_MANUAL_SOURCE);
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration. Stream buffer iterators copy the file with its spaces and line
    // breaks, which formatted reading would drop.
    const std::string manual((std::istreambuf_iterator<char>(manualFile)),
                             std::istreambuf_iterator<char>());
    // A manual that could not be opened gives an empty string, so this stops the test with one
    // clear failure instead of one for each key.
    ASSERT_NE(manual.find("[JSON OUTPUT]"), std::string::npos);
    // The term is taken by value because it is edited into the manual's spelling before the
    // search.
    const auto inManual = [&](std::string term) {
        // The manual writes a hyphen as "\-", so changed-since-planning is looked up as
        // changed\-since\-planning. Inserting the backslash at position at moves the hyphen to at
        // + 1, and the search has to go on from at + 2 or it would find the same hyphen again
        // without end.
        for (std::size_t at = term.find('-'); at != std::string::npos; at = term.find('-', at + 2))
            term.insert(at, "\\");
        // The font marks on both sides make this a match of the whole term, so "name" is not found
        // inside "names_refused".
        return manual.find("\\fB" + term + "\\fR") != std::string::npos;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows whose JSON form is a Note hold plain text, which the parser would reject with an
        // exception.
        if (c.jsonStream == kLine) {
            // ordered_json keeps the keys as they were written. The default json type sorts them,
            // and {"problem":...,"path":...,"message":...} would then begin with "message".
            const nlohmann::ordered_json object = nlohmann::ordered_json::parse(c.json);
            // The first key tells what kind of object this is, so a row's JSON must start with
            // "change", "problem", "undo" or "summary".
            const auto kind = object.begin();
            // When the first value is a string, key and value are looked up together with their
            // quotes, as in "change":"rename". A summary's value is an object, so only its key is
            // looked up.
            EXPECT_TRUE(kind->is_string() ? inManual("\"" + kind.key() + "\":\"" +
                                                     kind->get<std::string>() + "\"")
                                          : inManual("\"" + kind.key() + "\""))
                << kind.key();
            // The lambda calls itself by name for nested objects, which needs a declared type:
            // with auto it could not be used inside its own initialiser.
            std::function<void(const nlohmann::ordered_json&)> keysOf =
                [&](const nlohmann::ordered_json& part) {
                    for (auto key = part.begin(); key != part.end(); ++key) {
                        // The first key has been looked up above in its quoted form. Keys with
                        // "_bytes", such as from_bytes, are not looked up one by one.
                        if (key.key() != kind.key() &&
                            key.key().find("_bytes") == std::string::npos) {
                            EXPECT_TRUE(inManual(key.key())) << key.key();
                        }
                        // This reaches the keys inside "summary", "id3v2", "old" and "new". An
                        // "old" that is null is passed over, and so is the "fields" array, which
                        // holds strings and no keys.
                        if (key->is_object())
                            keysOf(*key);
                    }
                };
            keysOf(object);
        }
        // A new formatter is made for each event, so no row depends on what was formatted before
        // it.
        const FormattedEvent text = TextFormatter().format(c.event);
        EXPECT_EQ(text.stream, c.textStream);
        EXPECT_EQ(text.text, c.text);
        const FormattedEvent json = JsonFormatter().format(c.event);
        EXPECT_EQ(json.stream, c.jsonStream);
        // Whole strings are compared and not parsed objects, so the order of the keys, the missing
        // spaces and the form of the escapes are part of what is tested.
        EXPECT_EQ(json.text, c.json);
    }
}

} // namespace
} // namespace veltrano::test
