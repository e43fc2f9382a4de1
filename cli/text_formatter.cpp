/*
 * Words the events of a run and of an undo for a person to read, one piece of text for each event.
 * format hands the event to the overload of Text for its kind, which builds the text and returns
 * it through line or note. What happened to a single file mostly goes to the output stream, while
 * summaries, run errors and undo problems go to the notes. Nothing is kept between events, so the
 * order of the lines is the order of the calls.
 */
#include "cli/events.h"

#include "cli/output.h"
#include "engine/io_error.h"
#include "path_separator.h"

#include <sstream>

namespace veltrano::cli {

namespace {

FormattedEvent line(std::string text)
{
    return {FormattedEvent::Stream::Output, std::move(text)};
}

FormattedEvent note(std::string text)
{
    return {FormattedEvent::Stream::Note, std::move(text)};
}

// std::visit needs a call operator that fits each kind of event, so a new kind has to get its
// overload here before the program builds.
struct Text {
    FormattedEvent operator()(const RenameEvent& e) const
    {
        // The new name stands without its directory, because a rename stays within it.
        std::string text = "rename " + quotedText(e.directory + kPathSeparator + e.from) + " -> " +
                           quotedText(e.to);
        // A rename that went through gets no remark. In the other outcomes the arrow shows the
        // name that was planned, and the remark says that the file does not have it.
        switch (e.outcome) {
        case RenameEvent::Outcome::Renamed:
            break;
        case RenameEvent::Outcome::TargetExists:
            text += " [collision: a file of that name exists; keeps its name]";
            break;
        case RenameEvent::Outcome::TakenInRun:
            text += " [collision: an earlier file of this run gets that name; keeps its name]";
            break;
        case RenameEvent::Outcome::Failed:
            text += " [failed: " + osErrorText(e.osError) + "; keeps its name]";
            break;
        }
        return line(std::move(text));
    }

    FormattedEvent operator()(const TagWriteEvent& e) const
    {
        // A tag's artist, title and the fields the format names, before (old) or after.
        const auto fields = [](const std::string& artist, const std::string& title,
                               const std::vector<TagWriteEvent::Field>& more, bool old) {
            std::string text = "artist " + quotedText(artist) + " title " + quotedText(title);
            for (const TagWriteEvent::Field& field : more)
                text.append(1, ' ')
                    .append(fieldName(field.field))
                    .append(1, ' ')
                    .append(quotedText(old ? field.oldText : field.newText));
            return text;
        };
        // The text grows in order: the ID3v1 part, the ID3v2 part, the note, then the remark on an
        // ID3v2 tag left unwritten. Either tag part may be absent.
        std::string text = "tag " + quotedText(e.path) + ": ";
        if (e.id3v1) {
            // An appended tag has no old fields to show, so its line reads "no tag -> artist ...
            // title ... (appended)".
            text += e.append ? "no tag" : fields(e.oldArtist, e.oldTitle, e.more, true);
            text += " -> " + fields(e.newArtist, e.newTitle, e.more, false) +
                    (e.append ? " (appended)" : " (rewritten)");
        }
        // An ID3v2 tag can be present in the event and yet not written; that case is left to the
        // last remark below.
        if (e.id3v2 && e.id3v2->written) {
            const TagWriteEvent::Id3v2& tag = *e.id3v2;
            // The semicolon is needed only when an ID3v1 part stands before this one.
            text += e.id3v1 ? "; ID3v2 " : "ID3v2 ";
            if (tag.created)
                text += "no tag";
            else
                text += fields(tag.oldArtist, tag.oldTitle, tag.more, true);
            // created is tested before beside, so a new tag is called created whatever beside
            // says.
            text += " -> " + fields(tag.newArtist, tag.newTitle, tag.more, false) +
                    (tag.created  ? " (created, the file written anew)"
                     : tag.beside ? " (grown, the file written anew)"
                                  : " (rewritten in place)");
        }
        if (!e.note.empty())
            text += " [" + e.note + "]";
        // Shows the old texts, since these stay in the file, and only artist and title, without
        // the further fields of the format.
        if (e.id3v2 && !e.id3v2->written)
            text += " [its ID3v2 tag, not written, is what players show: " +
                    fields(e.id3v2->oldArtist, e.id3v2->oldTitle, {}, true) + "]";
        return line(std::move(text));
    }

    FormattedEvent operator()(const SkipEvent& e) const
    {
        // An error number of 0 means that none was recorded. Only the reasons about opening a file
        // use this text.
        const std::string error =
            e.osError != 0 ? osErrorText(e.osError) : std::string("unknown error");
        std::string why;
        // The end of each reason tells what is left alone: the name where the tag was to give it,
        // the tag where the name was. A reason without a case here would print empty brackets.
        switch (e.reason) {
        case PassedOverReason::SymbolicLink:
            why = "a symbolic link, not written";
            break;
        case PassedOverReason::CannotOpen:
            why = "cannot be opened: " + error + "; keeps its name";
            break;
        case PassedOverReason::NotRegularFile:
            why = "not a regular file; keeps its name";
            break;
        case PassedOverReason::WouldStopRun:
            why = "would stop the run: cannot open for writing: " + error;
            break;
        // The three kinds differ only in the word that specialFileKind gives.
        case PassedOverReason::Fifo:
        case PassedOverReason::Socket:
        case PassedOverReason::Device:
            why = std::string(specialFileKind(e.reason)) + ", not a regular file; not opened";
            break;
        case PassedOverReason::NameOutsideFormat:
            why = "the name does not fit the format; the tag is left as it is";
            break;
        case PassedOverReason::OnlyId3v2Tag:
            why = "no ID3v1 tag, only an ID3v2 tag, which --tags v1 does not read; keeps its name";
            break;
        case PassedOverReason::Id3v2NotWritable:
            why = "its ID3v2 tag cannot be rewritten (version 2.2, or cut short); not written";
            break;
        case PassedOverReason::Id3v2OtherNames:
            why = "its new ID3v2 tag does not fit in place, and the file written anew would lose "
                  "its other names (hard links); not written";
            break;
        case PassedOverReason::Id3v2OwnerNotKept:
            why = "its new ID3v2 tag does not fit in place, and the file written anew could not "
                  "keep its owner and group; not written";
            break;
        }
        return line("skip " + quotedText(e.path) + " [" + why + "]");
    }

    FormattedEvent operator()(const RefusedNameEvent& e) const
    {
        // The refused name is quoted as a name, while the rule is a phrase within the sentence and
        // is only escaped.
        return line("skip " + quotedText(e.path) + " [the tag gives the name " +
                    quotedText(e.name) + ": " + escapedText(e.rule) + "; keeps its name]");
    }

    FormattedEvent operator()(const MissingFieldsEvent& e) const
    {
        std::string fields;
        // The text before the loop's result already ends in "no", so only later fields bring their
        // own: two fields A and B read "the tag has no A, no B, which the format names".
        for (std::size_t k = 0; k < e.fields.size(); ++k)
            fields += std::string(k == 0 ? "" : ", no ") + std::string(fieldName(e.fields[k]));
        return line("skip " + quotedText(e.path) + " [the tag has no " + fields +
                    ", which the format names; keeps its name]");
    }

    FormattedEvent operator()(const ChangedSincePlanningEvent& e) const
    {
        return note(quotedText(e.path) +
                    ": changed since it was planned (another program wrote to it); left alone");
    }

    FormattedEvent operator()(const UnconvertibleEvent& e) const
    {
        return note(quotedText(e.path) + ": " + e.message);
    }

    FormattedEvent operator()(const EntryErrorEvent& e) const
    {
        // Stays on the output stream, among the lines of the other entries, because the run goes
        // on after it.
        return line("error " + quotedText(e.path) + " [" + escapedText(e.message) +
                    "; the run goes on]");
    }

    FormattedEvent operator()(const RunErrorEvent& e) const { return note(escapedText(e.message)); }

    FormattedEvent operator()(const RunSummaryEvent& e) const
    {
        std::ostringstream text;
        // Both wordings list the same counts in the same order; only the verbs differ in a dry
        // run.
        text << (e.dryRun ? "dry run, nothing changed: would rename " : "renamed ") << e.renamed
             << (e.dryRun ? ", would tag " : ", tagged ") << e.tagged << ", unchanged "
             << e.unchanged << ", collisions " << e.collisions << ", errors " << e.errors
             << ", names refused " << e.refusedNames;
        if (e.id3v2NotWritten != 0)
            text << ", ID3v2 tags not written " << e.id3v2NotWritten
                 << " (players show their old text)";
        // An interrupt is looked at first, so it is named whatever finished says. Only a finished
        // run without one gets no ending.
        text << (e.interrupted != 0 ? " (interrupted: the run ended between two changes)"
                 : e.finished       ? ""
                                    : " (the run was cut short)");
        return note(text.str());
    }

    FormattedEvent operator()(const UndoRenameEvent& e) const
    {
        // name is the one the run gave and restored the one before it. When the file still had
        // both, the undo removed the newer name instead of renaming.
        return line("undo rename " + quotedText(e.directory + kPathSeparator + e.name) + " -> " +
                    quotedText(e.restored) +
                    (e.secondNameRemoved ? " (a second name of the file, removed)" : ""));
    }

    FormattedEvent operator()(const UndoPlaceholderEvent& e) const
    {
        return line("undo placeholder " + quotedText(e.path) + " removed");
    }

    FormattedEvent operator()(const UndoTagEvent& e) const
    {
        // The undo of an ID3v2 tag always sets append to false, so testing append first cannot
        // hide one.
        return line("undo tag " + quotedText(e.path) +
                    (e.append  ? ": appended tag cut off"
                     : e.id3v2 ? ": old ID3v2 tag put back"
                               : ": old tag put back"));
    }

    FormattedEvent operator()(const UndoProblemEvent& e) const
    {
        // The undo has already quoted or escaped the names in its messages, so they go out as they
        // are. Only a refusal gets a prefix, which sets it apart from an error.
        return note(e.kind == UndoProblemEvent::Kind::Refused ? "refused: " + e.message
                                                              : e.message);
    }

    FormattedEvent operator()(const UndoSummaryEvent& e) const
    {
        // The undo counts an entry as undone in a dry run too, so the same numbers serve both
        // wordings.
        return note(std::string(e.dryRun ? "dry run, nothing changed: would undo " : "undone ") +
                    std::to_string(e.undone) + ", not needed " + std::to_string(e.notNeeded) +
                    ", refused " + std::to_string(e.refused) + ", errors " +
                    std::to_string(e.errors));
    }
};

} // namespace

FormattedEvent TextFormatter::format(const Event& event) const
{
    return std::visit(Text{}, event);
}

} // namespace veltrano::cli
