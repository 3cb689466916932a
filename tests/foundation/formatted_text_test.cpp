#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/formatted_text.h"

namespace {

// The program's callers hand on their own argument lists; this gives format_text_whole_v one.
__attribute__((format(printf, 3, 4))) bool format_text_whole(FormattedTextUse use, void* user, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool done = format_text_whole_v(use, user, format, args);
    va_end(args);
    return done;
}

struct Seen {
    std::vector<std::string> texts;
    std::vector<u64> lengths;
};

void Keep(const char* text, u64 length, void* user) {
    Seen* seen = static_cast<Seen*>(user);
    seen->texts.push_back(text);
    seen->lengths.push_back(length);
}

// Texts around the stack buffer's size come whole, NUL-terminated where the length says, and once.
TEST(FormatTextWhole, ShortAndLongTextsComeWholeOnce) {
    const u64 sizes[] = {0, 1, kFormattedTextStackBytes - 1, kFormattedTextStackBytes, kFormattedTextStackBytes + 1,
                         5 * kFormattedTextStackBytes + 3};
    for (u64 size : sizes) {
        SCOPED_TRACE(size);
        std::string middle(size > 2 ? size - 2 : 0, 'm');
        std::string expected = size >= 2 ? "<" + middle + ">" : std::string(size, 'x');
        Seen seen;
        bool done = size >= 2 ? format_text_whole(Keep, &seen, "<%s>", middle.c_str())
                              : format_text_whole(Keep, &seen, "%s", expected.c_str());
        ASSERT_TRUE(done);
        ASSERT_EQ(seen.texts.size(), 1u);
        EXPECT_EQ(seen.lengths[0], expected.size());
        EXPECT_EQ(seen.texts[0], expected);  // the copy stops at the NUL: none early, one at the end
    }
}

// The arguments are used twice for a long text: numbers and texts after the long part survive it.
TEST(FormatTextWhole, ArgumentsAfterALongTextSurviveTheSecondPass) {
    std::string path(3000, 'p');
    Seen seen;
    ASSERT_TRUE(format_text_whole(Keep, &seen, "%s:%d %s %llx", path.c_str(), 42, "tail", 0xABCDull));
    ASSERT_EQ(seen.texts.size(), 1u);
    EXPECT_EQ(seen.texts[0], path + ":42 tail abcd");
}

}  // namespace
