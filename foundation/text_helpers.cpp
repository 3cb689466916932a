/*
 * Bounded string copies, hex digit values and UTF-8 length and validity checks, none of which
 * allocate.
 */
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
    // cap 10 with a 15-byte src keeps 6 bytes, then writes the dots and NUL into the last 4.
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
    // text[max] exists because length > max. With a 3-byte character at bytes 3 to 5 and max 5,
    // bytes 5 and 4 are continuations, so 3 is returned.
    return end;
}

bool utf8_is_whole_text(const char* text, u64 length) {
    const u8* bytes = reinterpret_cast<const u8*>(text);
    u64 i = 0;
    while (i < length) {
        u8 lead = bytes[i];
        // A zero byte fails the text even when it lies within length.
        if (lead == 0) return false;
        if (lead < 0x80) {
            i++;
            continue;
        }
        u32 extra;
        u32 code;
        u32 lowest;
        if ((lead & 0xE0) == 0xC0) extra = 1, code = lead & 0x1Fu, lowest = 0x80;
        else if ((lead & 0xF0) == 0xE0) extra = 2, code = lead & 0x0Fu, lowest = 0x800;
        else if ((lead & 0xF8) == 0xF0) extra = 3, code = lead & 0x07u, lowest = 0x10000;
        else return false;
        // Fails when fewer than extra bytes remain after the lead byte.
        if (length - i <= extra) return false;
        for (u32 k = 1; k <= extra; k++) {
            u8 next = bytes[i + k];
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // lowest rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}
