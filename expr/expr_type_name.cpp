/*
 * Recognizes C type names for casts and sizeof in two separate ways. The parser-facing functions,
 * led by expr_parse_type_check, only step over the tokens of a type name up to the closing
 * parenthesis, checking its shape without resolving it. expr_parse_type_name rescans the text on
 * its own, counting keyword groups, fixed names such as u32 and at most one user name. From these
 * it builds an ExprTypeRef: a basic CodeView type from combine_groups or the fixed table, or a
 * named type with its PDB hash. expr_is_cast_name tells whether a lone identifier can begin a
 * cast.
 */
#include "expr/expr_type_name.h"

#include <string.h>

#include "symbols/pdb.h"

namespace {

// Exact, case-sensitive match of a counted text against a NUL-terminated word; "in" does not match
// "int".
bool text_is(const char* text, u64 length, const char* word) {
    u64 n = strlen(word);
    return n == length && memcmp(text, word, n) == 0;
}

bool token_is_word(const ExprToken& t, const char* word) {
    return t.kind == kTokIdentifier && text_is(t.text, t.length, word);
}

// Keyword groups, in the order the combination rules count them.
enum KeywordGroup : u32 {
    // These values index count[] in expr_parse_type_name and kSingle in combine_groups, so both
    // must stay in step with kGroupWords.
    kGroupVoid, kGroupChar, kGroupShort, kGroupInt, kGroupLong, kGroupFloat, kGroupDouble,
    kGroupSigned, kGroupUnsigned, kGroupBool, kGroupCount,
};
const char* const kGroupWords[kGroupCount] = {
    "void", "char", "short", "int", "long", "float", "double", "signed", "unsigned", "_Bool",
};

// Names that stand for one basic type by themselves.
struct FixedTypeName {
    const char* name;
    u32 basic_type;
};
const FixedTypeName kFixedTypeNames[] = {
    {"s8", kCvInt1},       {"int8_t", kCvInt1},
    {"u8", kCvUInt1},      {"uint8_t", kCvUInt1},
    {"s16", kCvInt2},      {"int16_t", kCvInt2},
    {"u16", kCvUInt2},     {"uint16_t", kCvUInt2},
    {"int32_t", kCvInt4},  {"s32", kCvInt4},
    {"u32", kCvUInt4},     {"uint32_t", kCvUInt4},
    {"s64", kCvInt8},      {"int64_t", kCvInt8},
    {"u64", kCvUInt8},     {"uint64_t", kCvUInt8},
    {"r32", kCvReal32},    {"f32", kCvReal32},
    {"r64", kCvReal64},    {"f64", kCvReal64},
    {"HRESULT", kCvHresult},
    {"wchar_t", kCvWChar},
};

i32 keyword_group(const char* text, u64 length) {
    for (u32 g = 0; g < kGroupCount; g++) {
        if (text_is(text, length, kGroupWords[g])) return static_cast<i32>(g);
    }
    return -1;
}

u32 fixed_type(const char* text, u64 length) {
    for (const FixedTypeName& f : kFixedTypeNames) {
        if (text_is(text, length, f.name)) return f.basic_type;
    }
    return 0;
}

// Words that may follow the type specifier inside a type name.
bool is_further_type_keyword(const ExprToken& t) {
    // Fixed names such as u32 and the word _Bool are not listed, so after the first specifier they
    // end the skipping.
    static const char* const kWords[] = {"void", "char", "short", "long", "int", "float", "double",
                                         "unsigned", "signed", "enum", "const", "union", "struct"};
    if (t.kind != kTokIdentifier) return false;
    for (const char* w : kWords) {
        if (text_is(t.text, t.length, w)) return true;
    }
    return false;
}

bool is_tag_keyword(const ExprToken& t) {
    return token_is_word(t, "struct") || token_is_word(t, "union") || token_is_word(t, "enum");
}

// The basic type of a keyword combination; 0 when it names none.
u32 combine_groups(const u32 count[kGroupCount]) {
    u32 present = 0;
    // Counts the distinct groups present; repeating a keyword matters only for long.
    for (u32 g = 0; g < kGroupCount; g++) present += count[g] ? 1 : 0;
    auto has = [&](u32 g) { return count[g] != 0; };
    if (present == 1) {
        // long alone is kCvLong and long long is kCvQuad. Any other repeat, such as "int int",
        // finds no count of 1 and gives 0.
        if (count[kGroupLong] == 1) return kCvLong;
        if (count[kGroupLong] == 2) return kCvQuad;
        // The 0 for long is never reached, since the two tests above handle long.
        static const u32 kSingle[kGroupCount] = {
            kCvVoid, kCvRChar, kCvShort, kCvInt4, 0, kCvReal32,
            kCvReal64, kCvInt4, kCvUInt4, kCvBool08,
        };
        for (u32 g = 0; g < kGroupCount; g++) {
            if (count[g] == 1) return kSingle[g];
        }
        return 0;
    }
    if (present == 2) {
        // Two groups: "signed char" is kCvChar while plain char is kCvRChar; "long double" gives
        // kCvReal64, and combinations such as "char int" give 0.
        if (count[kGroupChar] == 1) {
            if (has(kGroupSigned)) return kCvChar;
            if (has(kGroupUnsigned)) return kCvUChar;
        }
        if (count[kGroupShort] == 1) {
            if (has(kGroupInt) || has(kGroupSigned)) return kCvShort;
            if (has(kGroupUnsigned)) return kCvUShort;
        }
        if (count[kGroupInt] == 1) {
            if (count[kGroupLong] == 1) return kCvLong;
            if (count[kGroupLong] == 2) return kCvQuad;
            if (has(kGroupSigned)) return kCvInt4;
            if (has(kGroupUnsigned)) return kCvUInt4;
        }
        if (count[kGroupLong] == 2) {
            if (has(kGroupSigned)) return kCvQuad;
            if (has(kGroupUnsigned)) return kCvUQuad;
        }
        if (count[kGroupLong] == 1) {
            if (has(kGroupDouble)) return kCvReal64;
            if (has(kGroupSigned)) return kCvLong;
            if (has(kGroupUnsigned)) return kCvULong;
        }
        return 0;
    }
    // Three groups only with a single int, as in "unsigned short int" or "signed long long int";
    // "unsigned char int" gives 0.
    if (present == 3 && count[kGroupInt] == 1) {
        if (count[kGroupShort] == 1) {
            if (has(kGroupSigned)) return kCvShort;
            if (has(kGroupUnsigned)) return kCvUShort;
        }
        if (count[kGroupLong] == 2) {
            if (has(kGroupSigned)) return kCvQuad;
            if (has(kGroupUnsigned)) return kCvUQuad;
        }
        if (count[kGroupLong] == 1) {
            if (has(kGroupSigned)) return kCvLong;
            if (has(kGroupUnsigned)) return kCvULong;
        }
    }
    return 0;
}

} // namespace

bool expr_parse_const(ExprParser* parser) {
    // A missing "const" returns false and leaves the current token in place.
    if (!expr_token_is_word(parser, "const")) return false;
    expr_advance(parser);
    return true;
}

void expr_skip_consts(ExprParser* parser) {
    while (expr_parse_const(parser)) {
    }
}

bool expr_parse_type_specifier(ExprParser* parser) {
    // A token that is not an identifier fails the parse with a syntax reason. struct, union and
    // enum must be followed by a tag; any other identifier is the whole specifier.
    if (!expr_token_is(parser, kTokIdentifier)) {
        expr_parser_fail(parser, kExprParseSyntax);
        return false;
    }
    bool tagged = is_tag_keyword(parser->current);
    expr_advance(parser);
    if (tagged) return expr_expect_token(parser, kTokIdentifier); // the tag
    return true;
}

void expr_skip_type_keywords(ExprParser* parser) {
    // The error test ends the loop once a specifier has failed, since the token is then no longer
    // advanced.
    while (!parser->error && is_further_type_keyword(parser->current)) {
        if (expr_parse_const(parser)) continue;
        expr_parse_type_specifier(parser);
    }
}

void expr_parse_pointer_declarator(ExprParser* parser) {
    while (expr_accept_token(parser, kTokStar)) expr_skip_consts(parser);
}

// "unsigned int *)" passes, while "int[])" fails at '[' because ')' is required right after the
// stars.
bool expr_parse_type_check(ExprParser* parser) {
    expr_skip_consts(parser);
    expr_parse_type_specifier(parser);
    expr_skip_type_keywords(parser);
    expr_parse_pointer_declarator(parser);
    return expr_expect_token(parser, kTokRParen);
}

// Reads tokens from text until ')'; the end of the text or any other token fails.
bool expr_parse_type_name(const char* text, ExprTypeRef* out_type, u32* out_pointer_depth) {
    const char* cursor = text;
    ExprToken t = expr_next_token(&cursor);
    // Only a leading enum or struct is dropped.
    if (token_is_word(t, "enum") || token_is_word(t, "struct")) t = expr_next_token(&cursor);
    u32 count[kGroupCount] = {};
    u32 direct = 0;
    ExprToken name = {};
    bool has_name = false;
    u32 depth = 0;
    for (; t.kind != kTokRParen; t = expr_next_token(&cursor)) {
        if (t.kind == kTokStar) {
            depth++;
            continue;
        }
        if (t.kind != kTokIdentifier) return false; // the end of the text included
        // const is ignored anywhere, and stars count wherever they occur, so "int * const *)"
        // gives depth 2.
        if (token_is_word(t, "const")) continue;
        i32 group = keyword_group(t.text, t.length);
        if (group >= 0) {
            count[group]++;
            continue;
        }
        u32 fixed = fixed_type(t.text, t.length);
        if (fixed) {
            // A second fixed name, as in "u8 u16", is refused.
            if (direct) return false;
            direct = fixed;
            continue;
        }
        if (has_name) return false;
        if (t.length > 0xFFFFFFFFu) return false; // no PDB holds such a name
        has_name = true;
        name = t;
    }
    bool any_group = false;
    for (u32 g = 0; g < kGroupCount; g++) any_group |= count[g] != 0;
    ExprTypeRef type = {};
    // Without keywords, exactly one fixed name or one user name must be present: "u32" is basic,
    // "Foo" is named, and "u32 Foo" fails.
    if (!any_group) {
        if (direct && !has_name) {
            type.basic_type = direct;
        } else if (has_name && !direct) {
            type.name_hash = pdb_name_hash(name.text, static_cast<u32>(name.length));
            // The reference keeps pointing into `text`, which must stay valid as long as the
            // reference is used.
            type.name = name.text;
            type.name_length = name.length;
        } else {
            return false;
        }
    } else {
        // Keywords exclude both other kinds, so "unsigned u8" fails.
        if (direct || has_name) return false;
        type.basic_type = combine_groups(count);
        if (!type.basic_type) return false;
    }
    *out_type = type;
    *out_pointer_depth = depth;
    return true;
}

bool expr_is_cast_name(const char* text, u64 length) {
    // Fixed names and a few keywords qualify; signed, unsigned, void and the tag keywords are not
    // in this list.
    if (fixed_type(text, length)) return true;
    static const char* const kKeywordCastNames[] = {"char", "short", "int", "long", "float", "double", "_Bool"};
    for (const char* w : kKeywordCastNames) {
        if (text_is(text, length, w)) return true;
    }
    return false;
}
