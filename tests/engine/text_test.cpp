/*
 * Checks the engine's text helpers byte by byte: cutting to a limit must not split a complete
 * UTF-8 character, yet malformed bytes are cut like plain ones.
 */
#include "engine/text.h"

#include <gtest/gtest.h>

namespace veltrano {
namespace {

TEST(CutUtf8, NeverEndsInsideAWellFormedCharacter)
{
    static const struct {
        const char* name;
        std::string text;
        // Counted in bytes, not characters: limit 4 falls inside the three-byte character after
        // "ab", so the expected result backs up to 2 bytes.
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {"short text stays", "abc", 30, "abc"},
        {"ascii cut at the limit", "abcdef", 4, "abcd"},
        {"cut between characters", "\xD0\x90\xD0\x91", 2, "\xD0\x90"},
        {"two-byte character split", "a\xD0\x90", 2, "a"},
        {"three-byte character split after one", "ab\xE2\x82\xAC", 3, "ab"},
        {"three-byte character split after two", "ab\xE2\x82\xAC", 4, "ab"},
        {"four-byte character split", "\xF0\x9F\x8E\xB5x", 3, ""},
        {"stray continuation bytes cut as they stand", "ab\x80\x80\x80\x80", 4, "ab\x80\x80"},
        {"lead byte without its continuation cut as it stands", "ab\xD0z", 3, "ab\xD0"},
        {"truncated character at the very end cut as it stands", "ab\xE2\x82", 3, "ab\xE2"},
        {"latin-1 bytes cut as they stand", "caf\xE9s", 4, "caf\xE9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cutUtf8(c.text, c.limit), c.expected) << c.name;
}

TEST(TextHelpers, TrimOnlyTrailingSpaces)
{
    // The tab ends the trimming, so the space before it stays.
    EXPECT_EQ(withoutTrailingSpaces("  Song \t  "), "  Song \t");
    EXPECT_EQ(withoutTrailingSpaces("     "), "");
    // Replaced one for one: six characters in, six out, with the double space not merged.
    EXPECT_EQ(withReplaced("a b  c", ' ', '_'), "a_b__c");
}

} // namespace
} // namespace veltrano
