#pragma once
// Small text and number helpers used everywhere.
#include "foundation/types.h"

// Copies src into dst; when it does not fit, keeps what fits and ends it in "...".
void str_copy_ellipsis(char* dst, u64 cap, const char* src);
// '0'-'9', 'a'-'f', 'A'-'F' give their value; anything else gives 0.
int hex_digit_value(char c);
// The longest prefix of the first length bytes of a UTF-8 text that has at most max bytes and does not
// end inside a character.
u64 utf8_fit_length(const char* text, u64 length, u64 max);
// True when the length bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF) without a zero byte: a text that names a file as it was sent.
bool utf8_is_whole_text(const char* text, u64 length);

inline i32 min_i32(i32 a, i32 b) { return a < b ? a : b; }
inline i32 clamp_i32(i32 v, i32 lo, i32 hi) { return v < lo ? lo : min_i32(v, hi); }
