#include <gtest/gtest.h>

#include "foundation/text_helpers.h"

namespace {

TEST(StrCopyEllipsis, FitsOrEndsInThreeDots) {
    struct Case { u64 cap; const char* src; const char* want; } cases[] = {
        {8, "abcdefgh", "abcd..."},
        {9, "abcdefgh", "abcdefgh"},
        {4, "abcdefgh", "..."},
        {5, "abcd", "abcd"},
        {3, "abcdef", "ab"}, // too small for the dots: plain truncation
        {1, "abc", ""},
    };
    for (const Case& c : cases) {
        char dst[16];
        memset(dst, 'X', sizeof(dst));
        str_copy_ellipsis(dst, c.cap, c.src);
        EXPECT_STREQ(dst, c.want) << c.cap << " " << c.src;
        EXPECT_EQ(dst[c.cap], 'X') << "wrote past cap " << c.cap;
    }
}

TEST(HexDigitValue, DigitsLettersAndEverythingElse) {
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(hex_digit_value(digits[i]), i);
        EXPECT_EQ(hex_digit_value(static_cast<char>(toupper(digits[i]))), i);
    }
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xff'}) EXPECT_EQ(hex_digit_value(c), 0) << c;
}

TEST(Utf8FitLength, CutsOnlyBetweenCharacters) {
    // "a", then U+00E9 (2 bytes), then U+20AC (3 bytes), then U+1F600 (4 bytes): 10 bytes.
    const char text[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    struct Case { u64 max; u64 want; } cases[] = {
        {10, 10}, {20, 10}, {9, 6}, {7, 6}, {6, 6}, {5, 3}, {4, 3}, {3, 3}, {2, 1}, {1, 1}, {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_fit_length(text, 10, c.max), c.want) << c.max;
    // Plain bytes are cut anywhere; a text shorter than the room is kept whole.
    EXPECT_EQ(utf8_fit_length("abcdef", 6, 4), 4u);
    EXPECT_EQ(utf8_fit_length("abc", 3, 100), 3u);
}

TEST(Utf8WholeText, AcceptsWellFormedTextOnly) {
    struct Case { const char* bytes; u64 length; bool whole; } cases[] = {
        {"", 0, true},
        {"Z:\\tmp\\a.kstr", 13, true},
        {"caf\xC3\xA9", 5, true},                  // two bytes
        {"\xE2\x82\xAC", 3, true},                 // three bytes
        {"\xF0\x9F\x98\x80", 4, true},             // four bytes
        {"\xF4\x8F\xBF\xBF", 4, true},             // U+10FFFF
        {"a\xFF", 2, false},                       // no such lead byte
        {"\x80", 1, false},                         // a continuation alone
        {"\xC3(", 2, false},                        // a lead without its continuation
        {"\xC3", 1, false},                         // cut short at the end
        {"\xE2\x82", 2, false},
        {"\xC0\xAF", 2, false},                     // overlong
        {"\xE0\x80\xAF", 3, false},
        {"\xED\xA0\x80", 3, false},                 // a surrogate
        {"\xF4\x90\x80\x80", 4, false},             // past U+10FFFF
        {"a\0b", 3, false},                        // a zero byte
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_is_whole_text(c.bytes, c.length), c.whole) << c.bytes;
}

TEST(Clamp, OneLineHelpers) {
    EXPECT_EQ(clamp_i32(-5, 0, 10), 0);
    EXPECT_EQ(clamp_i32(15, 0, 10), 10);
    EXPECT_EQ(clamp_i32(7, 0, 10), 7);
    EXPECT_EQ(min_i32(-1, 2), -1);
}

} // namespace
