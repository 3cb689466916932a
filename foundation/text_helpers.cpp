#include "foundation/text_helpers.h"

#include <string.h>

void str_copy_ellipsis(char* dst, u64 cap, const char* src) {
    if (cap == 0) return;
    u64 length = strlen(src);
    if (length + 1 <= cap) {
        memcpy(dst, src, length + 1);
        return;
    }
    if (cap < 4) {
        // No room for the dots: keep what fits.
        memcpy(dst, src, cap - 1);
        dst[cap - 1] = 0;
        return;
    }
    memcpy(dst, src, cap - 4);
    memcpy(dst + cap - 4, "...", 4);
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

u64 utf8_fit_length(const char* text, u64 length, u64 max) {
    if (length <= max) return length;
    // Step back over continuation bytes (10xxxxxx) to the start of the character that would be split.
    u64 end = max;
    while (end > 0 && (static_cast<u8>(text[end]) & 0xC0) == 0x80) end--;
    return end;
}
