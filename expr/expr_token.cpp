/*
 * Scans one token at a time from a NUL-terminated text for the expression parser. expr_next_token
 * skips blanks, then dispatches on the first character to the identifier, number,
 * character-constant or operator scanner. Each scanner writes the position after its token back
 * through the cursor, so repeated calls walk the text. Integers accumulate in their base, and a
 * wrap past 64 bits is noted in the token. Floating literals go to expr_lex_float, which finds
 * their end and lets strtof or strtod convert a copy without separators. Bad characters and
 * literals become error tokens instead of stopping the scan.
 */
#include "expr/expr_token.h"

#include <stdlib.h>

#include "foundation/fnv1a.h"
#include "foundation/text_helpers.h"

namespace {

// Blanks are the space and the control characters 9 to 13: tab, newline, vertical tab, form feed
// and carriage return.
bool is_blank(char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_identifier_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }
// Underscore, backquote and apostrophe may separate digits, as in 1'000 or 0xFFFF_FFFF.
bool is_separator(char c) { return c == '_' || c == '`' || c == '\''; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_binary_digit(char c) { return c == '0' || c == '1'; }

// Value-initialization zeroes every other field, so text is null and integer is 0 unless a scanner
// sets them.
ExprToken make_token(u32 kind) {
    ExprToken t = {};
    t.kind = kind;
    return t;
}

// The error token points at the single offending character.
ExprToken error_at(const char* at) {
    ExprToken t = make_token(kTokError);
    t.text = at;
    t.length = 1;
    return t;
}

// Skips digits accepted by `is_base_digit`, and a separator only when a digit of the base follows it.
template <typename DigitTest>
const char* skip_digits(const char* p, DigitTest is_base_digit) {
    for (;;) {
        if (is_base_digit(*p)) {
            p++;
        } else if (is_separator(*p) && is_base_digit(p[1])) {
            p++;
        } else {
            return p;
        }
    }
}

// Accumulates digits of one base (value arithmetic wraps modulo 2^64); `wrapped` notes the wrap.
template <typename DigitTest>
const char* read_digits(const char* p, u64 base, DigitTest is_base_digit, u64* value, u8* wrapped) {
    for (;;) {
        // At most one separator is skipped before each digit; a trailing separator is left for the
        // next token.
        if (is_separator(*p) && is_base_digit(p[1])) p++;
        if (!is_base_digit(*p)) return p;
        // hex_digit_value serves every base because the digit test has already limited the
        // characters.
        u64 digit = static_cast<u64>(hex_digit_value(*p));
        // Flags a sum that would pass 2^64 - 1, and the accumulation still goes on and wraps: in
        // base 10, 18446744073709551616 ends as 0 with wrapped set.
        if (*value > (~0ull - digit) / base) *wrapped = 1;
        *value = *value * base + digit;
        p++;
    }
}

ExprToken integer_token(u64 value, u8 wrapped) {
    ExprToken t = make_token(kTokInteger);
    t.integer = value;
    t.wrapped = wrapped;
    return t;
}

ExprToken lex_identifier(const char** cursor) {
    const char* start = *cursor;
    // Later characters are letters, digits and '_', plus "::" only when an identifier character
    // follows it: "a::b" is one token, while "a::" ends after "a".
    const char* p = start + 1; // the first character ('$' allowed only there) is already known
    for (;;) {
        if (is_identifier_char(*p)) {
            p++;
        } else if (p[0] == ':' && p[1] == ':' && is_identifier_char(p[2])) {
            p += 2;
        } else {
            break;
        }
    }
    ExprToken t = make_token(kTokIdentifier);
    t.text = start;
    t.length = static_cast<u64>(p - start);
    // The hash covers the whole text, "::" included.
    t.hash = fnv1a_bytes(start, t.length);
    *cursor = p;
    return t;
}

ExprToken lex_character(const char** cursor) {
    const char* p = *cursor + 1;
    u64 value = 0;
    u32 count = 0;
    bool bad = false;
    while (*p != '\'') {
        if (*p == 0) {
            *cursor = p; // end of text before the closing quote
            return make_token(kTokError);
        }
        // Characters are taken as signed bytes, so a byte above 0x7F adds its sign-extended value.
        i8 c = static_cast<i8>(*p);
        if (*p == '\\') {
            p++;
            switch (*p) {
            case '"': case '\'': case '\\': case '?': c = static_cast<i8>(*p); break;
            case '0': c = 0; break;
            case 'a': c = 7; break;
            case 'b': c = 8; break;
            case 'f': c = 12; break;
            case 'n': c = 10; break;
            case 'r': c = 13; break;
            case 't': c = 9; break;
            case 'v': c = 11; break;
            case 0:
                *cursor = p;
                return make_token(kTokError);
            // An unknown escape such as \x still consumes one character; the token becomes an
            // error only after the closing quote is reached.
            default: bad = true; break;
            }
        }
        // Each character shifts the value up one byte: 'ab' gives 0x61 * 256 + 0x62 = 0x6162. A
        // negative byte subtracts modulo 2^64.
        value = value * 256 + static_cast<u64>(static_cast<i64>(c));
        count++;
        p++;
    }
    *cursor = p + 1;
    // The cursor is past the closing quote even on error. An empty '' and more than eight
    // characters are refused, since eight bytes fill 64 bits.
    if (bad || count == 0 || count > 8) return make_token(kTokError);
    // One character gives a character token holding the low byte; two to eight give an integer
    // token that is never marked wrapped.
    if (count == 1) {
        ExprToken t = make_token(kTokCharacter);
        t.character = static_cast<u8>(value);
        return t;
    }
    return integer_token(value, 0);
}

} // namespace

// Separators are skipped while copying. A copy that would leave no room for the NUL moves the
// cursor to the literal's end and gives an error token.
ExprToken expr_lex_float_value(const char* start, const char* end, const char** cursor) {
    // The C library converts; digit separators are dropped from a bounded copy first.
    char buffer[kExprFloatTextCapacity];
    u64 n = 0;
    for (const char* p = start; p < end; p++) {
        if (is_separator(*p)) continue;
        // At most kExprFloatTextCapacity - 1 bytes are copied, which keeps one byte for the NUL.
        if (n + 1 >= sizeof(buffer)) {
            *cursor = end;
            return make_token(kTokError);
        }
        buffer[n++] = *p;
    }
    buffer[n] = 0;
    ExprToken t = make_token(kTokFloat);
    // The suffix lies at end, outside the copied text: 'f' or 'F' selects the 32-bit conversion,
    // while 'l' or 'L' is skipped and the value stays 64-bit.
    if (*end == 'f' || *end == 'F') {
        t.float_type = kCvReal32;
        t.f32_value = strtof(buffer, nullptr);
        end++;
    } else {
        t.float_type = kCvReal64;
        t.f64_value = strtod(buffer, nullptr);
        if (*end == 'l' || *end == 'L') end++;
    }
    *cursor = end;
    return t;
}

ExprToken expr_lex_float(const char* start, const char* p, const char** cursor) {
    // The fraction may be empty, as in "1." or "1.e5".
    if (*p == '.') p = skip_digits(p + 1, is_digit);
    if (*p == 'e' || *p == 'E') {
        p++;
        if (*p == '+' || *p == '-') p++;
        if (!is_digit(*p)) {
            // The malformed literal includes the offending character, unless it is the end of the text.
            const char* stop = *p ? p + 1 : p;
            ExprToken t = make_token(kTokBadExponent);
            t.text = start;
            t.length = static_cast<u64>(stop - start);
            *cursor = stop;
            return t;
        }
        p = skip_digits(p, is_digit);
    }
    return expr_lex_float_value(start, p, cursor);
}

namespace {

ExprToken lex_number(const char** cursor) {
    const char* start = *cursor;
    u64 value = 0;
    u8 wrapped = 0;
    // A leading digit 1 to 9 means decimal; when a point or exponent follows, the same digits are
    // rescanned from start as a floating literal.
    if (*start != '0') {
        const char* p = read_digits(start, 10, is_digit, &value, &wrapped);
        if (*p == '.' || *p == 'e' || *p == 'E') return expr_lex_float(start, p, cursor);
        *cursor = p;
        return integer_token(value, wrapped);
    }
    char second = start[1];
    // A 0x or 0b prefix counts only when a digit of its base follows it.
    if ((second == 'x' || second == 'X') && is_hex_digit(start[2])) {
        *cursor = read_digits(start + 2, 16, is_hex_digit, &value, &wrapped);
        return integer_token(value, wrapped);
    }
    if ((second == 'b' || second == 'B') && is_binary_digit(start[2])) {
        *cursor = read_digits(start + 2, 2, is_binary_digit, &value, &wrapped);
        return integer_token(value, wrapped);
    }
    if (second == 'x' || second == 'X' || second == 'b' || second == 'B') {
        *cursor = start + 2; // "0x" or "0b" without a digit: the integer 0
        return integer_token(0, 0);
    }
    if (is_digit(second)) {
        // Octal, unless a digit 8 or 9, a point or an exponent makes it a decimal floating literal.
        const char* digits_end = skip_digits(start + 1, is_digit);
        bool octal = true;
        for (const char* q = start + 1; q < digits_end; q++) {
            if (*q == '8' || *q == '9') octal = false;
        }
        // "010" is octal 8, while "019" and "010.5" become the decimal floating values 19.0 and
        // 10.5.
        if (!octal || *digits_end == '.' || *digits_end == 'e' || *digits_end == 'E') {
            return expr_lex_float(start, digits_end, cursor);
        }
        *cursor = read_digits(start + 1, 8, is_digit, &value, &wrapped);
        return integer_token(value, wrapped);
    }
    // Covers "0.5", "0e3" and the like; a lone "0" falls through to the integer 0.
    if (second == '.' || second == 'e' || second == 'E') return expr_lex_float(start, start + 1, cursor);
    *cursor = start + 1;
    return integer_token(0, 0);
}

// The operator at p, longest match first; 0 characters when p holds none.
u32 match_operator(const char* p, u32* kind) {
    // Two-character forms look at p[1], which is at worst the terminating NUL.
    switch (p[0]) {
    case '!': *kind = p[1] == '=' ? kTokNotEq : kTokBang; return p[1] == '=' ? 2 : 1;
    case '&': *kind = p[1] == '&' ? kTokAmpAmp : kTokAmp; return p[1] == '&' ? 2 : 1;
    case '|': *kind = p[1] == '|' ? kTokPipePipe : kTokPipe; return p[1] == '|' ? 2 : 1;
    case '-': *kind = p[1] == '>' ? kTokArrow : kTokMinus; return p[1] == '>' ? 2 : 1;
    case '<':
        if (p[1] == '<') { *kind = kTokShl; return 2; }
        if (p[1] == '=') { *kind = kTokLessEq; return 2; }
        *kind = kTokLess;
        return 1;
    case '>':
        if (p[1] == '=') { *kind = kTokGreaterEq; return 2; }
        if (p[1] == '>') { *kind = kTokShr; return 2; }
        *kind = kTokGreater;
        return 1;
    case '=':
        // A lone '=' is not an operator of the language: an error token without text.
        *kind = p[1] == '=' ? kTokEqEq : kTokError;
        return p[1] == '=' ? 2 : 1;
    case '%': *kind = kTokPercent; return 1;
    case '(': *kind = kTokLParen; return 1;
    case ')': *kind = kTokRParen; return 1;
    case '*': *kind = kTokStar; return 1;
    case '+': *kind = kTokPlus; return 1;
    case ',': *kind = kTokComma; return 1;
    case '/': *kind = kTokSlash; return 1;
    case ':': *kind = kTokColon; return 1;
    case ';': *kind = kTokSemicolon; return 1;
    case '?': *kind = kTokQuestion; return 1;
    case '@': *kind = kTokAt; return 1;
    case '[': *kind = kTokLBracket; return 1;
    case ']': *kind = kTokRBracket; return 1;
    case '^': *kind = kTokCaret; return 1;
    case '{': *kind = kTokLBrace; return 1;
    case '}': *kind = kTokRBrace; return 1;
    case '~': *kind = kTokTilde; return 1;
    // No operator: *kind is left untouched.
    default: return 0;
    }
}

} // namespace

ExprToken expr_next_token(const char** cursor) {
    const char* p = *cursor;
    while (is_blank(*p)) p++;
    *cursor = p;
    char c = *p;
    // The cursor stays on the NUL, so later calls keep returning kTokEnd.
    if (c == 0) return make_token(kTokEnd);
    u8 byte = static_cast<u8>(c);
    // Bytes outside printable ASCII, each byte of a multi-byte UTF-8 character included, give one
    // error token apiece.
    if (byte < 33 || byte > 126) {
        *cursor = p + 1;
        return error_at(p);
    }
    if (c == '$' || c == '_' || is_letter(c)) return lex_identifier(cursor);
    if (c == '.') {
        // ".5" starts a floating literal with start and p both on the point; a '.' followed by
        // anything else is the member operator.
        if (is_digit(p[1])) return expr_lex_float(p, p, cursor);
        *cursor = p + 1;
        return make_token(kTokDot);
    }
    if (is_digit(c)) return lex_number(cursor);
    if (c == '\'') return lex_character(cursor);
    u32 kind = 0;
    u32 length = match_operator(p, &kind);
    if (length == 0) {
        *cursor = p + 1; // '"', '#', '\' and '`' are not part of the language
        return error_at(p);
    }
    *cursor = p + length;
    return make_token(kind);
}
