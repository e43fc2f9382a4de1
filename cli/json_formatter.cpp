/*
 * Turns each event of a run or an undo into text for output, nearly all as one JSON object per
 * event. JsonFormatter::format hands the event to JsonForm, whose overload for that type builds an
 * object, adding texts through addJsonText or withJsonTexts, and passes it to line, which dumps it
 * for the Output stream. The first key ("change", "problem", "undo" or "summary") tells a reader
 * which kind of object it has. No state is kept between events, so calls may come in any order.
 * Keys come out in the order they are added, since Json is an ordered_json.
 */
#include "cli/events.h"

#include "cli/output.h"
#include "engine/io_error.h"

namespace veltrano::cli {

namespace {

using Json = nlohmann::ordered_json;

// An indent of -1 keeps the dump on one line, as newlines inside strings are escaped, so one
// object is one line. Without the replace handler, dump would throw on bytes that are not UTF-8.
FormattedEvent line(const Json& object)
{
    // Bytes that are not UTF-8 become U+FFFD here; addJsonText put their exact form beside them.
    return {FormattedEvent::Stream::Output,
            object.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

const char* renameStatus(RenameEvent::Outcome outcome)
{
    // There is no default, so a compiler that checks enum switches can point out a new outcome
    // that has no text here. Renamed leaves the switch for the return below it.
    switch (outcome) {
    case RenameEvent::Outcome::Renamed:
        break;
    case RenameEvent::Outcome::TargetExists:
        return "target-exists";
    case RenameEvent::Outcome::TakenInRun:
        return "taken-in-run";
    case RenameEvent::Outcome::Failed:
        return "failed";
    }
    return "ok";
}

const char* skipReason(PassedOverReason reason)
{
    // CannotOpen leaves the switch and gets the text after it, as would a value outside the
    // enumerators.
    switch (reason) {
    case PassedOverReason::SymbolicLink:
        return "symbolic-link";
    case PassedOverReason::CannotOpen:
        break;
    case PassedOverReason::NotRegularFile:
        return "not-regular-file";
    case PassedOverReason::WouldStopRun:
        return "would-stop-run";
    case PassedOverReason::Fifo:
        return "fifo";
    case PassedOverReason::Socket:
        return "socket";
    case PassedOverReason::Device:
        return "device";
    case PassedOverReason::NameOutsideFormat:
        return "name-outside-format";
    case PassedOverReason::OnlyId3v2Tag:
        return "only-id3v2-tag";
    case PassedOverReason::Id3v2NotWritable:
        return "id3v2-not-writable";
    case PassedOverReason::Id3v2OtherNames:
        return "id3v2-other-names";
    case PassedOverReason::Id3v2OwnerNotKept:
        return "id3v2-owner-not-kept";
    }
    return "cannot-open";
}

Json tagFields(const std::string& artist, const std::string& title)
{
    Json object = Json::object();
    addJsonText(object, "artist", artist);
    addJsonText(object, "title", title);
    return object;
}

// album and year as texts, track as a number (null where the block holds none).
void addFormatField(Json& object, FormatField field, const std::string& text)
{
    const std::string key(fieldName(field));
    // The empty test must come before std::stoul, which throws on a text without digits. A track
    // "7" becomes the number 7 and an empty one null, while an empty album or year stays a text.
    if (field != FormatField::Track)
        addJsonText(object, key, text);
    else if (text.empty())
        object[key] = nullptr;
    else
        object[key] = std::stoul(text);
}

// The visitor for std::visit: it needs an overload for every type an Event can hold, so adding an
// event type without one stops the build.
struct JsonForm {
    FormattedEvent operator()(const RenameEvent& e) const
    {
        // The double braces make an object of one pair; a single pair of braces would make an
        // array of two strings.
        Json object = {{"change", "rename"}};
        addJsonText(object, "directory", e.directory);
        addJsonText(object, "from", e.from);
        addJsonText(object, "to", e.to);
        object["status"] = renameStatus(e.outcome);
        if (e.outcome == RenameEvent::Outcome::Failed)
            object["error"] = osErrorText(e.osError);
        return line(object);
    }

    FormattedEvent operator()(const TagWriteEvent& e) const
    {
        Json object = {{"change", "tag"}};
        addJsonText(object, "path", e.path);
        Json before = tagFields(e.oldArtist, e.oldTitle);
        Json after = tagFields(e.newArtist, e.newTitle);
        // Both sides get the same fields in the same order, so a reader can compare "old" and
        // "new" key by key.
        for (const TagWriteEvent::Field& field : e.more) {
            addFormatField(before, field.field, field.oldText);
            addFormatField(after, field.field, field.newText);
        }
        // An append gives mode "append" with "old" null, a rewrite gives the former fields. When
        // the block is left alone, "mode" is null and there is no "old" key, yet "new" is still
        // written.
        if (e.id3v1) {
            object["mode"] = e.append ? "append" : "rewrite";
            if (e.append)
                object["old"] = nullptr;
            else
                object["old"] = std::move(before);
        } else {
            object["mode"] = nullptr; // the ID3v1 block is left as it is
        }
        object["new"] = std::move(after);
        if (!e.note.empty())
            addJsonText(object, "note", e.note);
        if (e.id3v2) {
            const TagWriteEvent::Id3v2& tag = *e.id3v2;
            Json was = tagFields(tag.oldArtist, tag.oldTitle);
            Json now = tagFields(tag.newArtist, tag.newTitle);
            for (const TagWriteEvent::Field& field : tag.more) {
                addFormatField(was, field.field, field.oldText);
                addFormatField(now, field.field, field.newText);
            }
            Json written = {{"written", tag.written}};
            // As the block's modes: the tag rewritten in its place, or the file written anew
            // beside its name with a tag that grew or was made where there was none.
            if (tag.written)
                written["mode"] = tag.created ? "create" : tag.beside ? "grow" : "in-place";
            // "old" depends on created alone, and "new" on written alone. A tag that exists but
            // was not written thus gives "written" false and "old", with neither "mode" nor "new".
            if (tag.created)
                written["old"] = nullptr;
            else
                written["old"] = std::move(was);
            if (tag.written)
                written["new"] = std::move(now);
            object["id3v2"] = std::move(written);
        }
        return line(object);
    }

    FormattedEvent operator()(const SkipEvent& e) const
    {
        Json object = {{"change", "skip"}};
        addJsonText(object, "path", e.path);
        object["reason"] = skipReason(e.reason);
        // The system's error text is left out for symbolic links and special files even when
        // osError is set, since the reason already says why they were skipped.
        if (e.osError != 0 && e.reason != PassedOverReason::SymbolicLink &&
            !isSpecialFile(e.reason))
            object["error"] = osErrorText(e.osError);
        return line(object);
    }

    FormattedEvent operator()(const RefusedNameEvent& e) const
    {
        return line(withJsonTexts(
            {{"change", "skip"}},
            {{"path", e.path}, {"reason", "name-refused"}, {"name", e.name}, {"rule", e.rule}}));
    }

    FormattedEvent operator()(const MissingFieldsEvent& e) const
    {
        Json object = withJsonTexts({{"change", "skip"}}, {{"path", e.path}});
        object["reason"] = "fields-missing";
        // Starting from an explicit array makes an empty list come out as [] and not null.
        Json fields = Json::array();
        for (const FormatField field : e.fields)
            fields.push_back(std::string(fieldName(field)));
        object["fields"] = std::move(fields);
        return line(object);
    }

    FormattedEvent operator()(const ChangedSincePlanningEvent& e) const
    {
        return line(withJsonTexts({{"problem", "changed-since-planning"}}, {{"path", e.path}}));
    }

    FormattedEvent operator()(const UnconvertibleEvent& e) const
    {
        return line(
            withJsonTexts({{"problem", "encoding"}}, {{"path", e.path}, {"message", e.message}}));
    }

    FormattedEvent operator()(const EntryErrorEvent& e) const
    {
        Json object =
            withJsonTexts({{"problem", "error"}}, {{"path", e.path}, {"message", e.message}});
        // An osError of 0 means there is no system error to name, so the message stands alone.
        if (e.osError != 0)
            object["error"] = osErrorText(e.osError);
        return line(object);
    }

    // It concerns no one file, and may be that standard output itself failed.
    FormattedEvent operator()(const RunErrorEvent& e) const
    {
        // The one overload whose text is not JSON: it bypasses line and goes to the Note stream,
        // which keeps plain text out of the objects on Output.
        return {FormattedEvent::Stream::Note, escapedText(e.message)};
    }

    FormattedEvent operator()(const RunSummaryEvent& e) const
    {
        // interrupted is a number, reduced here to true for anything but 0.
        return line({{"summary",
                      {{"dry_run", e.dryRun},
                       {"finished", e.finished},
                       {"renamed", e.renamed},
                       {"tagged", e.tagged},
                       {"unchanged", e.unchanged},
                       {"collisions", e.collisions},
                       {"errors", e.errors},
                       {"names_refused", e.refusedNames},
                       {"id3v2_not_written", e.id3v2NotWritten},
                       {"interrupted", e.interrupted != 0}}}});
    }

    FormattedEvent operator()(const UndoRenameEvent& e) const
    {
        Json object =
            withJsonTexts({{"undo", "rename"}},
                          {{"directory", e.directory}, {"name", e.name}, {"restored", e.restored}});
        object["second_name_removed"] = e.secondNameRemoved;
        return line(object);
    }

    FormattedEvent operator()(const UndoPlaceholderEvent& e) const
    {
        return line(withJsonTexts({{"undo", "placeholder"}}, {{"path", e.path}}));
    }

    FormattedEvent operator()(const UndoTagEvent& e) const
    {
        // "mode" is given for both kinds: an ID3v2 undo with append unset reads "undo" "id3v2",
        // "mode" "rewrite".
        return line(withJsonTexts(
            {{"undo", e.id3v2 ? "id3v2" : "tag"}, {"mode", e.append ? "append" : "rewrite"}},
            {{"path", e.path}}));
    }

    FormattedEvent operator()(const UndoProblemEvent& e) const
    {
        const char* kind = e.kind == UndoProblemEvent::Kind::Refused ? "refused" : "error";
        return line(withJsonTexts({{"problem", kind}}, {{"path", e.path}, {"message", e.message}}));
    }

    FormattedEvent operator()(const UndoSummaryEvent& e) const
    {
        // Shares the "summary" key with a run's summary; the keys inside, such as "undone" against
        // "renamed", tell the two apart.
        return line({{"summary",
                      {{"dry_run", e.dryRun},
                       {"undone", e.undone},
                       {"not_needed", e.notNeeded},
                       {"refused", e.refused},
                       {"errors", e.errors}}}});
    }
};

} // namespace

FormattedEvent JsonFormatter::format(const Event& event) const
{
    return std::visit(JsonForm{}, event);
}

} // namespace veltrano::cli
