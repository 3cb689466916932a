#pragma once
// A printf-formatted text handed whole to its user: formatted into a stack buffer, and only when it is
// longer formatted once more into one heap buffer that holds it.
#include <stdarg.h>

#include "foundation/types.h"

// Bytes of the stack buffer; a longer text goes to the heap.
constexpr u64 kFormattedTextStackBytes = 1024;

// Receives the whole NUL-terminated text and its length (the buffer is gone after the call).
typedef void (*FormattedTextUse)(const char* text, u64 length, void* user);

// Formats (printf rules) and calls use once with the whole text; returns false, without calling it,
// when the format fails or the heap buffer cannot be had.
bool format_text_whole_v(FormattedTextUse use, void* user, const char* format, va_list args);
