/*
 * Appends bytes, characters and printf output to a TextBuilder's caller-owned buffer, and adds the
 * NUL only when asked; FormatBounded wraps vsnprintf and returns a clamped count. All the appends
 * go through TextBuilderAppendBytes, which keeps length at or below capacity. So
 * TextBuilderTerminate can always write at length or, when the buffer is full, over the last byte.
 */
#include "ui/common/text_builder.h"

#include <stdio.h>
#include <string.h>

#include "foundation/formatted_text.h"

void TextBuilderAppendBytes(TextBuilder* builder, const char* bytes, u64 length) {
    // A full builder takes nothing, and the subtraction below cannot wrap.
    if (builder->length >= builder->capacity) return;
    u64 room = builder->capacity - builder->length;
    // Copies only what fits: with capacity 10 and length 8, appending 5 bytes copies 2 and leaves
    // length at 10.
    u64 n = length < room ? length : room;
    memcpy(builder->buffer + builder->length, bytes, n);
    builder->length += n;
}

void TextBuilderAppend(TextBuilder* builder, const char* text) { TextBuilderAppendBytes(builder, text, strlen(text)); }

bool TextBuilderAppendWhole(TextBuilder* builder, const char* bytes, u64 length) {
    // The first test keeps the subtraction from wrapping; either way a partial append never
    // happens.
    if (builder->length > builder->capacity || builder->capacity - builder->length < length) return false;
    memcpy(builder->buffer + builder->length, bytes, length);
    builder->length += length;
    return true;
}

void TextBuilderAppendChar(TextBuilder* builder, char c) { TextBuilderAppendBytes(builder, &c, 1); }

// Adapter for format_text_whole_v: each formatted piece goes through the bounded append.
static void AppendFormatted(const char* text, u64 length, void* user) {
    TextBuilderAppendBytes(static_cast<TextBuilder*>(user), text, length);
}

void TextBuilderVPrintf(TextBuilder* builder, const char* format, va_list args) {
    // Formatted whole, then appended as far as there is room.
    format_text_whole_v(AppendFormatted, builder, format, args);
}

void TextBuilderPrintf(TextBuilder* builder, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TextBuilderVPrintf(builder, format, args);
    va_end(args);
}

void TextBuilderTerminate(TextBuilder* builder) {
    if (builder->capacity == 0) return;
    // Capacity 8 and length 8 writes the NUL at index 7, over the last text byte; length itself is
    // left at 8.
    u64 at = builder->length < builder->capacity ? builder->length : builder->capacity - 1;
    builder->buffer[at] = 0;
}

const char* TextBuilderText(TextBuilder* builder) {
    TextBuilderTerminate(builder);
    return builder->buffer;
}

i32 FormatBounded(char* buffer, u64 capacity, const char* format, ...) {
    if (capacity == 0) return 0;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, capacity, format, args);
    va_end(args);
    // A formatting error leaves an empty string and returns 0.
    if (n < 0) {
        buffer[0] = 0;
        return 0;
    }
    // vsnprintf returns the full length even when it cuts: 20 needed with capacity 8 writes 7
    // bytes plus the NUL, so the function returns 7.
    return static_cast<u64>(n) < capacity ? n : static_cast<i32>(capacity - 1);
}
