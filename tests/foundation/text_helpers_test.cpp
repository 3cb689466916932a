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

TEST(Clamp, OneLineHelpers) {
    EXPECT_EQ(clamp_i32(-5, 0, 10), 0);
    EXPECT_EQ(clamp_i32(15, 0, 10), 10);
    EXPECT_EQ(clamp_i32(7, 0, 10), 7);
    EXPECT_EQ(min_i32(-1, 2), -1);
    EXPECT_EQ(max_i32(-1, 2), 2);
    EXPECT_EQ(max_f32(1.5f, -2.0f), 1.5f);
    EXPECT_EQ(max_f32(-2.0f, 1.5f), 1.5f);
}

} // namespace
