#pragma once
// A bounded text being built in a caller-owned buffer: appends stop at the capacity, and nothing is
// NUL-terminated unless a routine says so.
#include <stdarg.h>

#include "foundation/types.h"

// Bytes of a text that need not be NUL-terminated.
struct TextSpan {
    const char* text;  // never null: "" when absent
    u64 length;
};

struct TextBuilder {
    char* buffer;
    u64 length;
    u64 capacity;
};

inline TextBuilder TextBuilderOn(char* buffer, u64 capacity) { return TextBuilder{buffer, 0, capacity}; }
// Appends the text's bytes while there is room.
void TextBuilderAppend(TextBuilder* builder, const char* text);
// Appends length bytes while there is room.
void TextBuilderAppendBytes(TextBuilder* builder, const char* bytes, u64 length);
// Appends the bytes only when all of them fit; returns whether they did.
bool TextBuilderAppendWhole(TextBuilder* builder, const char* bytes, u64 length);
void TextBuilderAppendChar(TextBuilder* builder, char c);
// Formats (printf rules) and appends what fits, never cut shorter than the room left; a format that
// fails adds nothing.
void TextBuilderPrintf(TextBuilder* builder, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TextBuilderVPrintf(TextBuilder* builder, const char* format, va_list args);
// Writes a NUL after the text (over its last byte when the buffer is full); the length stays.
void TextBuilderTerminate(TextBuilder* builder);
// The text as a C string: terminated as above.
const char* TextBuilderText(TextBuilder* builder);

// Formats into buffer (printf rules), NUL-terminated when capacity > 0; returns the bytes written
// before the NUL, never more than capacity - 1.
i32 FormatBounded(char* buffer, u64 capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
