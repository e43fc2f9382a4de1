// How the command line quotes names in its text output: one event stays on one line whatever a
// name holds, and every byte can be read back from the line.

#include "output.h"

#include <gtest/gtest.h>

namespace veltrano::cli {
namespace {

TEST(CliOutput, QuotedTextEscapesControlBytesAndBackslashesOnly)
{
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"", "''"},
        {"Band-Song.mp3", "'Band-Song.mp3'"},
        {"Li\nne", "'Li\\x0ane'"},
        {std::string("\0\x1f\x7f", 3), "'\\x00\\x1f\\x7f'"},
        {"AC\\DC", "'AC\\\\DC'"},
        {"\\", "'\\\\'"},
        {"it's", "'it's'"},                                        // quotes stay: no shell reads it
        {"\xD0\x97\xD0\xB2\xFF", "'\xD0\x97\xD0\xB2\xFF'"},         // bytes from 0x80 as they stand
        {"a\tb\\\x1b[0m", "'a\\x09b\\\\\\x1b[0m'"},                 // runs between escapes kept whole
    };
    for (const auto& c : cases)
        EXPECT_EQ(quotedText(c.text), c.quoted) << c.quoted;
}

} // namespace
} // namespace veltrano::cli
