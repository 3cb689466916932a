#pragma once
// Tokens of the expression language, read one per call from a NUL-terminated UTF-8 text.
#include "expr/basic_types.h"
#include "foundation/types.h"

// Token kinds; the operator kinds double as the operator codes stored in expression nodes.
enum ExprTokenKind : u32 {
    kTokIdentifier = 0,
    kTokInteger = 1, // also multi-character constants
    kTokFloat = 2,
    kTokCharacter = 3,
    kTokLBracket = 4,  // [
    kTokRBracket = 5,  // ]
    kTokLParen = 6,    // (
    kTokRParen = 7,    // )
    kTokLBrace = 8,    // {
    kTokRBrace = 9,    // }
    kTokDot = 10,      // .
    kTokArrow = 11,    // ->
    // 12 is not used
    kTokStar = 13,     // *
    kTokPlus = 14,     // +
    kTokMinus = 15,    // -
    kTokTilde = 16,    // ~
    kTokBang = 17,     // !
    kTokSlash = 18,    // /
    kTokPercent = 19,  // %
    kTokShl = 20,      // <<
    kTokShr = 21,      // >>
    kTokLess = 22,     // <
    kTokLessEq = 23,   // <=
    kTokGreater = 24,  // >
    kTokGreaterEq = 25,// >=
    kTokEqEq = 26,     // ==
    kTokNotEq = 27,    // !=
    kTokCaret = 28,    // ^
    kTokPipe = 29,     // |
    kTokPipePipe = 30, // ||
    kTokAmp = 31,      // &
    kTokAmpAmp = 32,   // &&
    kTokQuestion = 33, // ?
    kTokColon = 34,    // :
    kTokSemicolon = 35,// ;
    kTokComma = 36,    // ,
    kTokAt = 37,       // @
    kTokError = 38,    // a character or literal that is not valid
    kTokBadExponent = 39,
    kTokEnd = 40,
};

struct ExprToken {
    u32 kind;
    const char* text;  // identifiers, error characters, malformed exponents; else null
    u64 length;        // bytes of text
    u32 hash;          // identifiers: FNV-1a 32 of the bytes, "::" included
    u64 integer;       // integer tokens
    u8 character;      // character tokens
    u32 float_type;    // floating tokens: kCvReal32 or kCvReal64
    union {
        f32 f32_value;
        f64 f64_value;
    };
    // Integer tokens whose literal did not fit 64 bits (the value wrapped). Callers that store the
    // value in a narrower field use it to refuse the literal instead of wrapping it.
    u8 wrapped;
};

// Longest floating literal (digit separators removed) that converts; a longer one is an error token.
constexpr u64 kExprFloatTextCapacity = 512;

// Reads the token at *cursor and moves *cursor past it. At the end of the text it returns kTokEnd and
// leaves *cursor on the NUL.
ExprToken expr_next_token(const char** cursor);

// A floating literal that starts at `start`, scanned on from `p` (after its integer digits, or at its
// leading '.'): fraction, exponent and suffix. Moves *cursor past it.
ExprToken expr_lex_float(const char* start, const char* p, const char** cursor);
// Converts the literal text [start, end) without digit separators; a following 'f' or 'F' makes it a
// float, 'l' or 'L' is consumed. A text too long for the conversion buffer gives an error token.
ExprToken expr_lex_float_value(const char* start, const char* end, const char** cursor);
