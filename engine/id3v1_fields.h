#pragma once

// The fields a name format names, read from and written into an ID3v1 block.

#include "engine/id3v1_block.h"
#include "engine/name_format.h"
#include "engine/tag_fields.h"

#include <optional>
#include <string>

namespace veltrano {

class TagTextCodec;

// The fields of block that format names, as name text: through codec where one is given, else
// the bytes as they stand; {track} is the block's ID3v1.1 track, none where it holds none.
// Fields the format does not name stay empty (and are not read, so their bytes raise no
// complaint). Nothing when the codec cannot read one of them; it has been told, with path.
std::optional<TagFields> id3v1Fields(const Id3v1Block& block, const NameFormat& format,
                                     const TagTextCodec* codec, const std::string& path);

// Writes the fields of fields that format names into block (through codec where one is given)
// and signs it: with format's {track}, in the ID3v1.1 form with fields.track, else with the
// full signature (Id3v1Block::sign). Every other field keeps its bytes. Returns false, with the
// block partly written, when the codec cannot hold one of the texts; it has been told, with path.
bool writeId3v1Fields(Id3v1Block& block, const TagFields& fields, const NameFormat& format,
                      const TagTextCodec* codec, const std::string& path);

} // namespace veltrano
