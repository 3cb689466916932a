// Characters as their number and the character in quotes, with the C escapes.
#include "foundation/utf8.h"
#include "ui/watch/value_text.h"

namespace {

// The escape letter of a character, or 0 when it has none.
char EscapeLetterOf(u32 c) {
    // Codes 7 to 13 map to the letters of \a \b \t \n \v \f \r; the double quote, apostrophe,
    // backslash and question mark escape as themselves.
    switch (c) {
    case 7: return 'a';
    case 8: return 'b';
    case 9: return 't';
    case 10: return 'n';
    case 11: return 'v';
    case 12: return 'f';
    case 13: return 'r';
    case '"': case '\'': case '\\': case '?': return static_cast<char>(c);
    default: return 0;
    }
}

}  // namespace

i32 FormatCharValue(char* buffer, u64 capacity, u32 flags, i8 c) {
    bool binary = (flags & kFormatBinary) != 0;
    bool hex_lower = !binary && (flags & kFormatHex);
    bool hex_upper = !binary && !hex_lower && (flags & kFormatHexUpper);
    // NUL gets fixed text in every radix; the general path would show it as a bare number, because
    // 0 is below 32.
    if (c == 0) {
        if (hex_lower || hex_upper) return FormatBounded(buffer, capacity, "0x00 '\\0'");
        if (binary) return FormatBounded(buffer, capacity, "0b00000000 '\\0'");
        return FormatBounded(buffer, capacity, "0 '\\0'");
    }
    char letter = EscapeLetterOf(static_cast<u8>(c));
    // shown is signed, which is what sends bytes from 0x80 to the number-only branch: 0xE9 becomes
    // -23.
    signed char shown = letter ? static_cast<signed char>(letter) : c;
    char number[16];
    u8 byte = static_cast<u8>(c);
    if (binary) {
        // FormatBinaryBytes writes no NUL, so one byte is held back and the NUL is added here.
        i32 n = FormatBinaryBytes(number, sizeof(number) - 1, &byte, 1);
        number[n] = 0;
    } else if (hex_lower) {
        FormatBounded(number, sizeof(number), "0x%02hhx", byte);
    } else if (hex_upper) {
        FormatBounded(number, sizeof(number), "0x%02hhX", byte);
    } else {
        // Decimal prints the signed value, so byte 0xFF shows as -1.
        FormatBounded(number, sizeof(number), "%hhd", c);
    }
    // Control characters without an escape, and every byte from 0x80, show the number alone.
    if (shown < 32) return FormatBounded(buffer, capacity, "%s", number);
    // An escaped character prints as a backslash and its letter: 10 gives 10 '\n'. Every escape
    // letter is 32 or above, so the test above never drops one.
    if (letter) return FormatBounded(buffer, capacity, "%s '\\%c'", number, letter);
    return FormatBounded(buffer, capacity, "%s '%c'", number, static_cast<char>(shown));
}

// Unlike the byte version, any nonzero unit without an escape is shown through its UTF-8
// conversion, control characters included.
i32 FormatWCharValue(char* buffer, u64 capacity, u32 flags, u16 c) {
    bool binary = (flags & kFormatBinary) != 0;
    bool hex_lower = !binary && (flags & kFormatHex);
    bool hex_upper = !binary && !hex_lower && (flags & kFormatHexUpper);
    if (c == 0) {
        if (hex_lower || hex_upper) return FormatBounded(buffer, capacity, "0x0000 '\\0'");
        if (binary) return FormatBounded(buffer, capacity, "0b00000000`00000000 '\\0'");
        return FormatBounded(buffer, capacity, "0 '\\0'");
    }
    char letter = EscapeLetterOf(c);
    char shown[16];
    i32 shown_length = 1;
    if (letter) {
        shown[0] = letter;
    } else {
        wchar_t unit = static_cast<wchar_t>(c);
        // shown takes at most 15 bytes, and shown_length is whatever utf8_from_wide returns for
        // the single unit.
        shown_length = utf8_from_wide(&unit, 1, shown, 15);
    }
    char number[24];
    if (binary) {
        // Low byte first, matching the order FormatBinaryBytes expects, so the text shows the high
        // byte first.
        u8 bytes[2] = {static_cast<u8>(c), static_cast<u8>(c >> 8)};
        i32 n = FormatBinaryBytes(number, sizeof(number) - 1, bytes, 2);
        number[n] = 0;
    } else if (hex_lower) {
        FormatBounded(number, sizeof(number), "0x%04hx", c);
    } else if (hex_upper) {
        FormatBounded(number, sizeof(number), "0x%04hX", c);
    } else {
        FormatBounded(number, sizeof(number), "%hu", c);
    }
    if (letter) return FormatBounded(buffer, capacity, "%s '\\%.*s'", number, shown_length, shown);
    return FormatBounded(buffer, capacity, "%s '%.*s'", number, shown_length, shown);
}
