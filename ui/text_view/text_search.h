#pragma once
// Searching the view's text: a pattern with its skip tables, the four search primitives and Find with
// smart case and wrap-around.
#include "session/views/text_view.h"

// The longest pattern the find field holds (255 bytes and a NUL).
constexpr i32 kFindPatternSize = 256;

// A pattern prepared for searching. Without case the pattern must hold no upper-case ASCII letter
// (smart case only searches without case then).
struct TextSearchPattern {
    const u8* bytes;
    i32 length;
    i32 forward_skip[256];   // entry[pattern byte i] = n - 1 - i for i = 0 .. n - 2; n elsewhere
    i32 backward_skip[256];  // entry[pattern byte i] = i for i = n - 1 down to 1; n elsewhere
};

// Builds the skip tables of a pattern of length >= 1 (the bytes must outlive the record).
void TextSearchPatternInit(TextSearchPattern* pattern, const char* bytes, i32 length);

// The occurrence with the lowest start in [first, last] (start offsets into text, whose length is
// text_length), or null. Starts past text_length - n are never candidates.
const char* TextSearchForward(const TextSearchPattern* pattern, const char* text, i64 text_length, i64 first,
                              i64 last);
const char* TextSearchForwardNoCase(const TextSearchPattern* pattern, const char* text, i64 text_length,
                                    i64 first, i64 last);
// The occurrence with the highest start in [first, last], or null.
const char* TextSearchBackward(const TextSearchPattern* pattern, const char* text, i64 text_length, i64 first,
                               i64 last);
const char* TextSearchBackwardNoCase(const TextSearchPattern* pattern, const char* text, i64 text_length,
                                     i64 first, i64 last);

// True when the pattern holds a byte 'A'-'Z' and so must match exactly.
bool TextSearchIsCaseSensitive(const char* pattern, i32 length);

// Moves the cursor and the selection to the next (forward) or previous occurrence of the pattern,
// wrapping around the text, and asks the next render to centre it; false, with nothing changed, when
// the pattern is empty, longer than the text or nowhere in it.
bool TextViewFind(TextView* view, const char* pattern, bool forward);
