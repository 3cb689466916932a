// The search primitives (first, middle and last byte tests with skip tables, then a full compare) and
// Find.
#include "ui/text_view/text_search.h"

#include <string.h>

#include "ui/text_view/text_view_model.h"

// Folds only ASCII 'A'-'Z'; every other byte, UTF-8 included, passes unchanged. The no-case search
// folds only the text, so it relies on the pattern already holding no upper-case letter.
static inline u8 Lower(u8 byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<u8>(byte + 32) : byte; }
static inline u8 Same(u8 byte) { return byte; }

// For "abc" (n = 3): forward_skip['a'] = 2, ['b'] = 1, and every other byte gives 3;
// backward_skip['c'] = 2, ['b'] = 1, and 'a' gives 3. Every entry is at least 1, so both searches
// always advance.
void TextSearchPatternInit(TextSearchPattern* pattern, const char* bytes, i32 length) {
    pattern->bytes = reinterpret_cast<const u8*>(bytes);
    pattern->length = length;
    for (i32 i = 0; i < 256; i++) {
        pattern->forward_skip[i] = length;
        pattern->backward_skip[i] = length;
    }
    // The last byte is left out, and a repeated byte keeps its rightmost, smallest skip because
    // later i overwrite earlier ones.
    for (i32 i = 0; i + 1 < length; i++) pattern->forward_skip[pattern->bytes[i]] = length - 1 - i;
    // Counting down lets a repeated byte keep its leftmost, smallest index. Byte 0 is left out so
    // that no entry is 0.
    for (i32 i = length - 1; i >= 1; i--) pattern->backward_skip[pattern->bytes[i]] = i;
}

// Smart case: only ASCII capitals force an exact match, so "foo" finds "Foo" but "Foo" does not
// find "foo".
bool TextSearchIsCaseSensitive(const char* pattern, i32 length) {
    for (i32 i = 0; i < length; i++) {
        if (pattern[i] >= 'A' && pattern[i] <= 'Z') return true;
    }
    return false;
}

// Clamps [first, last] to the starts at which a whole pattern fits; false when none is left.
static bool ClampStarts(i64 text_length, i32 n, i64* first, i64* last) {
    if (*first < 0) *first = 0;
    // With text_length 10 and n 3, the last start is 7. If the text is shorter than the pattern,
    // last goes negative and the range is empty.
    if (*last > text_length - n) *last = text_length - n;
    return n > 0 && *first <= *last;
}

template <u8 (*Fold)(u8)>
static const char* SearchForward(const TextSearchPattern* pattern, const char* text, i64 text_length, i64 first,
                                 i64 last) {
    const i32 n = pattern->length;
    if (!ClampStarts(text_length, n, &first, &last)) return nullptr;
    const u8* t = reinterpret_cast<const u8*>(text);
    const u8* p = pattern->bytes;
    // A one-byte pattern has no skip to gain from, so it is scanned byte by byte.
    if (n == 1) {
        for (i64 i = first; i <= last; i++) {
            if (Fold(t[i]) == p[0]) return text + i;
        }
        return nullptr;
    }
    const i32 middle = n / 2;
    for (i64 i = first; i <= last;) {
        // The first, middle and last bytes are tested before the full compare, which rejects most
        // windows cheaply.
        if (Fold(t[i]) == p[0] && Fold(t[i + middle]) == p[middle] && Fold(t[i + n - 1]) == p[n - 1]) {
            i32 k = 1;
            while (k < n - 1 && Fold(t[i + k]) == p[k]) k++;
            // Bytes 0 and n - 1 are already known to match, so k reaching n - 1 means the whole
            // window matches. For n = 2 there is no interior, and k = 1 passes at once.
            if (k >= n - 1) return text + i;
        }
        // Horspool shift on the window's last byte. For "abc", a last byte 'b' moves the window by
        // 1, which lines up the pattern's 'b' with it.
        i += pattern->forward_skip[Fold(t[i + n - 1])];
    }
    return nullptr;
}

template <u8 (*Fold)(u8)>
static const char* SearchBackward(const TextSearchPattern* pattern, const char* text, i64 text_length, i64 first,
                                  i64 last) {
    const i32 n = pattern->length;
    if (!ClampStarts(text_length, n, &first, &last)) return nullptr;
    const u8* t = reinterpret_cast<const u8*>(text);
    const u8* p = pattern->bytes;
    if (n == 1) {
        for (i64 i = last; i >= first; i--) {
            if (Fold(t[i]) == p[0]) return text + i;
        }
        return nullptr;
    }
    const i32 middle = n / 2;
    // j is the window's last byte.
    for (i64 j = last + n - 1; j - (n - 1) >= first;) {
        i64 start = j - (n - 1);
        // Mirrors the forward test: t[j - middle] lines up with pattern index n - 1 - middle.
        if (Fold(t[j]) == p[n - 1] && Fold(t[j - middle]) == p[n - middle - 1] && Fold(t[start]) == p[0]) {
            i32 k = n - 2;
            while (k > 0 && Fold(t[start + k]) == p[k]) k--;
            if (k <= 0) return text + start;
        }
        // Shifts left so that the rightmost pattern copy of the window's first byte lines up with
        // it. A byte not in the pattern moves the window a whole length.
        j -= pattern->backward_skip[Fold(t[start])];
    }
    return nullptr;
}

const char* TextSearchForward(const TextSearchPattern* pattern, const char* text, i64 text_length, i64 first,
                              i64 last) {
    return SearchForward<Same>(pattern, text, text_length, first, last);
}
const char* TextSearchForwardNoCase(const TextSearchPattern* pattern, const char* text, i64 text_length,
                                    i64 first, i64 last) {
    return SearchForward<Lower>(pattern, text, text_length, first, last);
}
const char* TextSearchBackward(const TextSearchPattern* pattern, const char* text, i64 text_length, i64 first,
                               i64 last) {
    return SearchBackward<Same>(pattern, text, text_length, first, last);
}
const char* TextSearchBackwardNoCase(const TextSearchPattern* pattern, const char* text, i64 text_length,
                                     i64 first, i64 last) {
    return SearchBackward<Lower>(pattern, text, text_length, first, last);
}

bool TextViewFind(TextView* view, const char* pattern, bool forward) {
    if (!pattern || view->line_count <= 0) return false;
    size_t pattern_length = strlen(pattern);
    i64 text_length = view->text_length;
    if (pattern_length == 0 || static_cast<i64>(pattern_length) > text_length) return false;
    const i32 n = static_cast<i32>(pattern_length);
    const char* text = TextViewTextBegin(view);
    i64 c = TextViewOffsetOf(view, view->cursor);
    // A cursor at the very end is clamped to the last byte, so the range arithmetic below stays
    // inside the text.
    if (c > text_length - 1) c = text_length - 1;

    TextSearchPattern prepared;
    TextSearchPatternInit(&prepared, pattern, n);
    bool exact = TextSearchIsCaseSensitive(pattern, n);
    const char* found;
    if (forward) {
        auto search = exact ? TextSearchForward : TextSearchForwardNoCase;
        // Starting at c + 1 makes repeated Finds step past the current match. The second call
        // wraps over the whole text, so a lone match is found again.
        found = search(&prepared, text, text_length, c + 1, text_length - n);
        if (!found) found = search(&prepared, text, text_length, 0, text_length - n);
    } else {
        auto search = exact ? TextSearchBackward : TextSearchBackwardNoCase;
        // Ends at or before c, and does not start at c.
        i64 last = c - n + 1;
        if (last > c - 1) last = c - 1;
        found = search(&prepared, text, text_length, 0, last);
        if (!found) found = search(&prepared, text, text_length, 0, text_length - n);
    }
    if (!found) return false;

    TextPosition at = TextViewPositionOfOffset(view, found - text);
    view->cursor = at;
    // The selection spans n columns from the match start on its line, so a selection made by Find
    // exactly covers the pattern.
    TextViewSetSelection(view, at, TextPosition{at.line, at.column + n}, kSelectionNormal);
    // The scroll is left to the next render; Find itself never scrolls.
    view->ensure_visible_pending = 1;
    view->ensure_visible_centred = 1;
    return true;
}
