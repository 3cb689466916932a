// Find and the search primitives against a naive reference over random texts, and the cases that
// mark the edges of wrap-around and smart case.
#include <string.h>

#include <random>
#include <string>

#include "text_view_fixture.h"
#include "ui/text_view/text_search.h"

namespace {

// Only ASCII A to Z fold; every other byte, the line feed included, compares as it is.
char Fold(char c, bool no_case) { return no_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool MatchesAt(const std::string& text, const std::string& pattern, i64 start, bool no_case) {
    // A negative start or a pattern reaching past the end never matches, so callers may pass any
    // range and rely on this check for the bounds.
    if (start < 0 || start + static_cast<i64>(pattern.size()) > static_cast<i64>(text.size())) return false;
    for (size_t k = 0; k < pattern.size(); k++) {
        if (Fold(text[start + k], no_case) != Fold(pattern[k], no_case)) return false;
    }
    return true;
}

// The reference: the lowest (forward) or highest start in [first, last] that matches; -1 when none.
i64 Naive(const std::string& text, const std::string& pattern, i64 first, i64 last, bool forward, bool no_case) {
    if (forward) {
        for (i64 i = first; i <= last; i++) if (MatchesAt(text, pattern, i, no_case)) return i;
    } else {
        for (i64 i = last; i >= first; i--) if (MatchesAt(text, pattern, i, no_case)) return i;
    }
    return -1;
}

std::string RandomText(std::mt19937& rng, size_t length, const char* alphabet) {
    std::string s;
    size_t n = strlen(alphabet);
    for (size_t i = 0; i < length; i++) s += alphabet[rng() % n];
    return s;
}

TEST(TextSearch, PrimitivesAgreeWithANaiveSearchOverRandomTexts) {
    // A fixed seed makes a failing round reproduce with the same text, pattern and range.
    std::mt19937 rng(2024);
    const char* alphabets[] = {"ab", "abcA", "aAbB\n", "xyzXYZ_0"};
    for (int round = 0; round < 3000; round++) {
        const char* alphabet = alphabets[round % 4];
        std::string text = RandomText(rng, 1 + rng() % 60, alphabet);
        std::string pattern = RandomText(rng, 1 + rng() % 5, alphabet);
        // The mode switches every four rounds, so each of the four alphabets is searched both with
        // and without case.
        bool no_case = (round / 4) % 2 == 1;
        if (no_case) {
            // No-case rounds hand the primitives a lower-case pattern; the reference folds both
            // sides, so its answer does not depend on this.
            for (char& c : pattern) c = Fold(c, true);
        }
        TextSearchPattern prepared;
        TextSearchPatternInit(&prepared, pattern.data(), static_cast<i32>(pattern.size()));
        i64 length = static_cast<i64>(text.size());
        // first spans -1 to size and last lies up to size + 1 beyond it; with size 10, first can
        // be -1 and last 20, so both a negative start and an end past the text are tried.
        i64 first = static_cast<i64>(rng() % (text.size() + 2)) - 1;
        i64 last = first + static_cast<i64>(rng() % (text.size() + 2));
        for (bool forward : {true, false}) {
            const char* found;
            if (forward) {
                found = no_case ? TextSearchForwardNoCase(&prepared, text.data(), length, first, last)
                                : TextSearchForward(&prepared, text.data(), length, first, last);
            } else {
                found = no_case ? TextSearchBackwardNoCase(&prepared, text.data(), length, first, last)
                                : TextSearchBackward(&prepared, text.data(), length, first, last);
            }
            i64 got = found ? found - text.data() : -1;
            // Only the negative start needs clamping for the reference: a start too late to fit
            // the pattern fails in MatchesAt.
            i64 clamped_first = first < 0 ? 0 : first;
            i64 expected = Naive(text, pattern, clamped_first, last, forward, no_case);
            ASSERT_EQ(expected, got) << "text '" << text << "' pattern '" << pattern << "' [" << first << ", "
                                     << last << "] " << (forward ? "forward" : "backward")
                                     << (no_case ? " no case" : "");
        }
    }
}

// Where Find must land: the reference rules of wrap-around applied to offsets.
i64 ReferenceFind(const std::string& text, const std::string& pattern, i64 cursor, bool forward) {
    const i64 n = static_cast<i64>(pattern.size());
    const i64 length = static_cast<i64>(text.size());
    if (n == 0 || n > length) return -1;
    bool no_case = true;
    // Smart case: a single upper-case letter in the pattern makes the search exact.
    for (char c : pattern) if (c >= 'A' && c <= 'Z') no_case = false;
    // A cursor past the last byte acts as if on the last byte.
    i64 c = cursor > length - 1 ? length - 1 : cursor;
    if (forward) {
        // The search starts after the cursor, so a match at the cursor is reached only by
        // wrapping; in "abab" with "ab" and cursor 0 it finds 2.
        i64 at = Naive(text, pattern, c + 1, length - n, true, no_case);
        return at >= 0 ? at : Naive(text, pattern, 0, length - n, true, no_case);
    }
    // The last occurrence whose last byte is at or before c and that does not start at c.
    for (i64 i = length - n; i >= 0; i--) {
        // In "abab" with "ab" and cursor 2, start 2 is skipped for being at the cursor, and start
        // 0 ends at byte 1, so 0 is chosen.
        if (i + n - 1 <= c && i != c && MatchesAt(text, pattern, i, no_case)) return i;
    }
    // Nothing before the cursor: wrap to the last occurrence in the text.
    return Naive(text, pattern, 0, length - n, false, no_case);
}

TEST(TextViewFind, FindAgreesWithTheWrapAroundRulesOverRandomTexts) {
    std::mt19937 rng(77);
    for (int round = 0; round < 1500; round++) {
        std::string text = RandomText(rng, 1 + rng() % 50, "abAB\n");
        std::string pattern = RandomText(rng, 1 + rng() % 3, "abAB");
        ScopedTextView view(text);
        i64 cursor_offset = static_cast<i64>(rng() % text.size());
        TextPosition cursor = TextViewPositionOfOffset(&view.view, cursor_offset);
        for (bool forward : {true, false}) {
            // Both directions start from the same cursor with an empty selection, since the
            // forward search moves them.
            view.view.cursor = cursor;
            view.view.selection_start = view.view.selection_end = cursor;
            i64 expected = ReferenceFind(text, pattern, cursor_offset, forward);
            bool found = TextViewFind(&view.view, pattern.c_str(), forward);
            ASSERT_EQ(expected >= 0, found) << text << " / " << pattern;
            if (!found) {
                // A miss leaves the cursor where it was.
                EXPECT_POS(cursor, view.view.cursor);
                continue;
            }
            TextPosition at = TextViewPositionOfOffset(&view.view, expected);
            ASSERT_EQ(PositionText(at), PositionText(view.view.cursor))
                << "text '" << text << "' pattern '" << pattern << "' cursor " << cursor_offset
                << (forward ? " forward" : " backward");
            EXPECT_POS(at, view.view.selection_start);
            // The patterns hold no line feed, so a match ends on its own line at its column plus
            // the pattern's length.
            EXPECT_POS(Pos(at.line, at.column + static_cast<i32>(pattern.size())), view.view.selection_end);
        }
    }
}

TEST(TextViewFind, SmartCaseWrapAroundAndTheEdgesOfTheText) {
    ScopedTextView text("foo Foo\nFOO foo\n");
    // 'Foo' holds an upper-case letter: exact.
    text.view.cursor = Pos(0, 0);
    ASSERT_TRUE(TextViewFind(&text.view, "Foo", true));
    EXPECT_POS(Pos(0, 4), text.view.cursor);
    // The text is "foo Foo\nFOO foo\n", with matches at bytes 0, 4, 8 and 12; only byte 4 matches
    // exactly, so wrapping lands on it again.
    ASSERT_TRUE(TextViewFind(&text.view, "Foo", true));  // the only one: found again after wrapping
    EXPECT_POS(Pos(0, 4), text.view.cursor);
    // 'foo' finds every case.
    ASSERT_TRUE(TextViewFind(&text.view, "foo", true));
    EXPECT_POS(Pos(1, 0), text.view.cursor);
    ASSERT_TRUE(TextViewFind(&text.view, "foo", true));
    EXPECT_POS(Pos(1, 4), text.view.cursor);
    ASSERT_TRUE(TextViewFind(&text.view, "foo", true));
    // After byte 12 nothing follows, so the search wraps to byte 0.
    EXPECT_POS(Pos(0, 0), text.view.cursor);
    EXPECT_EQ(1, text.view.ensure_visible_pending);
    EXPECT_EQ(1, text.view.ensure_visible_centred);
    // Find Previous from the start finds the last occurrence; from later it finds one at byte 0.
    text.view.cursor = Pos(0, 0);
    // From byte 0 no match ends at or before the cursor, so the search wraps to the last one at
    // byte 12.
    ASSERT_TRUE(TextViewFind(&text.view, "foo", false));
    EXPECT_POS(Pos(1, 4), text.view.cursor);
    text.view.cursor = Pos(0, 5);
    ASSERT_TRUE(TextViewFind(&text.view, "foo", false));
    // From byte 5 the match at 4 ends after the cursor, so the one at 0 is taken.
    EXPECT_POS(Pos(0, 0), text.view.cursor);
    // Nothing found, an empty pattern and a pattern longer than the text change nothing.
    text.view.cursor = Pos(1, 2);
    // A selection is set first so the checks below show that misses keep it.
    TextViewSetSelection(&text.view, Pos(1, 1), Pos(1, 2), kSelectionNormal);
    EXPECT_FALSE(TextViewFind(&text.view, "bar", true));
    EXPECT_FALSE(TextViewFind(&text.view, "", true));
    // The pattern is one byte longer than the 16-byte text.
    EXPECT_FALSE(TextViewFind(&text.view, "foo Foo\nFOO foo\n!", false));
    EXPECT_POS(Pos(1, 2), text.view.cursor);
    EXPECT_POS(Pos(1, 1), text.view.selection_start);
}

TEST(TextViewFind, OffsetsCountFromAfterTheByteOrderMark) {
    // The prefix of 3 bytes skips the byte order mark, so offset 0 is the first 'a'.
    ScopedTextView text("\xEF\xBB\xBF" "ab\nab", 3);
    text.view.cursor = Pos(1, 1);
    // The cursor is at offset 4 and no match starts after it, so the search wraps to offset 0.
    ASSERT_TRUE(TextViewFind(&text.view, "ab", true));
    EXPECT_POS(Pos(0, 0), text.view.cursor);
    // The pattern's first byte lies only in the skipped prefix, so it matches nowhere.
    EXPECT_FALSE(TextViewFind(&text.view, "\xBF" "ab", true));  // the mark is not text
}

}  // namespace
