/*
 * Parses the text that surrounds a watch expression: an optional "{frame}" prefix, a format part
 * after a comma, and an optional "{...}" column list in which each column has its own expression
 * and format part. A format part is a matrix specifier, a named row of kFormatSpecifiers (memory
 * dumps may add "/c" and "/n" options and a count), or a bare count expression. Each part takes
 * its nodes from parser->pool. On failure it sets the syntax error, frees every node it built back
 * to the pool and returns null. expr_parse_watch calls the parts in that order and leaves the
 * parser on the token after the watch text.
 */
#include "expr/expr_watch.h"

#include <string.h>

// Names are matched exactly, so the order of rows does not matter. dump_kind is the index into
// expr_memory_dump_defaults. The "x"/"X" lane rows reuse the lane numbers 7 to 10 of their plain
// "epu" rows and add a hex flag.
const FormatSpecifier kFormatSpecifiers[kFormatSpecifierCount] = {
    {"_", 0, 0, 0},
    {"x", kFormatHex, 0, 0},
    {"X", kFormatHexUpper, 0, 0},
    {"d", kFormatDecimal, 0, 0},
    {"b", kFormatBinary, 0, 0},
    {"str", kFormatString, 0, 0},
    {"wstr", kFormatWideString, 0, 0},
    {"hr", kFormatHresult, 0, 0},
    {"db", kFormatMemoryDump, 1, 0},
    {"dc", kFormatMemoryDump, 2, 0},
    {"dd", kFormatMemoryDump, 3, 0},
    {"dD", kFormatMemoryDump, 4, 0},
    {"df", kFormatMemoryDump, 5, 0},
    {"dq", kFormatMemoryDump, 6, 0},
    {"dw", kFormatMemoryDump, 7, 0},
    {"dW", kFormatMemoryDump, 8, 0},
    {"dyb", kFormatMemoryDump, 9, 0},
    {"dyd", kFormatMemoryDump, 10, 0},
    {"ps", kFormatSimdLanes, 0, 1},
    {"pd", kFormatSimdLanes, 0, 2},
    {"epi8", kFormatSimdLanes, 0, 3},
    {"epi16", kFormatSimdLanes, 0, 4},
    {"epi32", kFormatSimdLanes, 0, 5},
    {"epi64", kFormatSimdLanes, 0, 6},
    {"epu8", kFormatSimdLanes, 0, 7},
    {"epu16", kFormatSimdLanes, 0, 8},
    {"epu32", kFormatSimdLanes, 0, 9},
    {"epu64", kFormatSimdLanes, 0, 10},
    {"epu8x", kFormatSimdLanes | kFormatHex, 0, 7},
    {"epu16x", kFormatSimdLanes | kFormatHex, 0, 8},
    {"epu32x", kFormatSimdLanes | kFormatHex, 0, 9},
    {"epu64x", kFormatSimdLanes | kFormatHex, 0, 10},
    {"epu8X", kFormatSimdLanes | kFormatHexUpper, 0, 7},
    {"epu16X", kFormatSimdLanes | kFormatHexUpper, 0, 8},
    {"epu32X", kFormatSimdLanes | kFormatHexUpper, 0, 9},
    {"epu64X", kFormatSimdLanes | kFormatHexUpper, 0, 10},
    {"disasm", kFormatDisassembly, 0, 0},
};

const FormatSpecifier* expr_find_format_specifier(const char* text, u64 length) {
    for (const FormatSpecifier& specifier : kFormatSpecifiers) {
        // Comparing the length first keeps a prefix from matching: "d" has length 1 and never
        // matches "db".
        if (strlen(specifier.name) == length && memcmp(specifier.name, text, length) == 0) return &specifier;
    }
    return nullptr;
}

MemoryDumpDefaults expr_memory_dump_defaults(u32 dump_kind) {
    static const MemoryDumpDefaults kDefaults[11] = {
        {0, 0, 0},
        {16, 128, 1}, // db
        {4, 32, 4},   // dc
        {4, 32, 4},   // dd
        {3, 15, 8},   // dD
        {4, 16, 4},   // df
        {2, 16, 8},   // dq
        {8, 64, 2},   // dw
        {8, 64, 2},   // dW
        {4, 32, 1},   // dyb
        {1, 8, 4},    // dyd
    };
    // Any kind above 10 falls back to row 0, which is all zero. For example, kind 3 ("dd") gives 4
    // columns, a count of 32 and 4-byte elements.
    return dump_kind <= 10 ? kDefaults[dump_kind] : kDefaults[0];
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Decimal digits from *p while the value stays at most `limit`; false when there are none or it exceeds.
bool read_bounded(const char** p, const char* end, u64 limit, u64* out) {
    const char* q = *p;
    u64 value = 0;
    while (q < end && is_digit(*q)) {
        // The limit is checked after every digit, so the value is rejected before it could
        // overflow. With a limit of 32, "33" gives 3 and then 33, which is refused. Leading zeros
        // are accepted: "007" gives 7.
        value = value * 10 + static_cast<u64>(*q - '0');
        if (value > limit) return false;
        q++;
    }
    // When there are no digits, *p and *out are left unchanged.
    if (q == *p) return false;
    *p = q;
    *out = value;
    return true;
}

} // namespace

bool expr_parse_matrix_specifier(const char* text, u64 length, u32* out_rows, u32* out_columns) {
    if (length < 3 || memcmp(text, "mtx", 3) != 0) return false;
    if (length == 3) {
        *out_rows = kMatrixDefaultSize;
        *out_columns = kMatrixDefaultSize;
        return true;
    }
    const char* p = text + 3;
    const char* end = text + length;
    u64 rows = 0;
    u64 columns = 0;
    // An "x" must follow the row count. For example, "mtx3x4" gives rows 3 and columns 4, while
    // "mtx3" and "mtx3y4" are refused.
    if (!read_bounded(&p, end, kMatrixMaxSize, &rows) || p == end || *p != 'x') return false;
    p++;
    if (!read_bounded(&p, end, kMatrixMaxSize, &columns)) return false;
    // Characters after the column count are ignored.
    if (rows == 0 || columns == 0) return false;
    *out_rows = static_cast<u32>(rows);
    *out_columns = static_cast<u32>(columns);
    return true;
}

namespace {

// Where a format part may stop: the end of the text, and inside a column its ";" or "}".
bool at_part_end(const ExprParser* parser, bool in_column) {
    if (expr_token_is(parser, kTokEnd)) return true;
    return in_column && (expr_token_is(parser, kTokSemicolon) || expr_token_is(parser, kTokRBrace));
}

// The options of a memory dump: "/c" columns and "/n" count. False on a malformed option.
bool parse_dump_options(ExprParser* parser, ExprNode* format, bool* has_count) {
    while (expr_accept_token(parser, kTokSlash)) {
        if (!expr_token_is(parser, kTokIdentifier)) continue; // a "/" before anything else is skipped
        const ExprToken option = parser->current;
        char letter = option.text[0];
        // The option arrives as one identifier token, such as "c16" or "n8". A bare "/c" has
        // length 1 and is refused, as is any other first letter.
        if (option.length < 2 || (letter != 'c' && letter != 'n')) return false;
        const char* p = option.text + 1;
        const char* end = option.text + option.length;
        u64 value = 0;
        // Leading digits give the number (none: 0); one that does not fit the field is refused.
        if (is_digit(*p) && !read_bounded(&p, end, 0xFFFFFFFFull, &value)) return false;
        if (letter == 'c') {
            format->format.columns = static_cast<u32>(value);
        } else {
            format->format.rows = static_cast<u32>(value);
            *has_count = true;
        }
        // Moves past the option identifier. The loop then looks for another "/".
        expr_advance(parser);
    }
    // An error that a token call set during the loop still makes the options fail.
    return !parser->error;
}

// Parses the count (or end) expression into the format node; false on failure.
bool parse_count(ExprParser* parser, ExprNode* format) {
    // The count uses the same logical-or level that the watch expression is parsed at.
    format->format.count = expr_parse_logical_or(parser);
    return format->format.count != nullptr;
}

// The format part after ",". `in_column`: inside a column of the column list; `columns_follow`: the
// main expression of a watch that may go on with a column list.
ExprNode* parse_format_part(ExprParser* parser, bool in_column, bool columns_follow) {
    // Consumes the "," that the callers checked for.
    if (!expr_expect_token(parser, kTokComma)) return nullptr;
    u32 rows = 0;
    u32 columns = 0;
    if (expr_token_is(parser, kTokIdentifier) &&
        expr_parse_matrix_specifier(parser->current.text, parser->current.length, &rows, &columns)) {
        expr_advance(parser);
        ExprNode* format = expr_parser_take(parser, kExprFormat);
        if (!format) return nullptr;
        format->format.flags = kFormatMatrix;
        format->format.rows = rows;
        format->format.columns = columns;
        // A matrix takes no options or count, so anything other than the end of the part is a
        // syntax error.
        if (at_part_end(parser, in_column)) return format;
        expr_parser_fail(parser, kExprParseSyntax);
        expr_free_tree(parser->pool, format);
        return nullptr;
    }
    const FormatSpecifier* specifier = nullptr;
    if (expr_token_is(parser, kTokIdentifier)) {
        specifier = expr_find_format_specifier(parser->current.text, parser->current.length);
        if (specifier) {
            // A specifier name followed by "." or "->" begins the count expression instead.
            const char* saved_cursor = parser->cursor;
            ExprToken saved_token = parser->current;
            expr_advance(parser);
            if (expr_token_is(parser, kTokDot) || expr_token_is(parser, kTokArrow)) {
                parser->cursor = saved_cursor;
                parser->current = saved_token;
                specifier = nullptr;
            }
        }
    }
    ExprNode* format = expr_parser_take(parser, kExprFormat);
    if (!format) return nullptr;
    if (specifier) {
        format->format.flags = specifier->flags;
        format->format.dump_kind = specifier->dump_kind;
        format->format.lane = specifier->lane;
    }
    bool ok = true;
    // With no specifier, the whole part is a count expression unless the text has already ended.
    if (!specifier) {
        if (!expr_token_is(parser, kTokEnd)) ok = parse_count(parser, format);
    } else if (specifier->flags & kFormatMemoryDump) {
        bool has_count = false;
        ok = parse_dump_options(parser, format, &has_count);
        if (ok && !expr_token_is(parser, kTokEnd)) {
            ok = !has_count && parse_count(parser, format);
        }
    } else if (specifier->flags & kFormatSimdLanes) {
        // SIMD lane views take nothing after the name.
        ok = at_part_end(parser, in_column);
    } else {
        // Other specifiers take a count unless the part already ends. A "{" ends the part only
        // when a column list may follow.
        bool ends = expr_token_is(parser, kTokEnd) || expr_token_is(parser, kTokSemicolon) ||
                    expr_token_is(parser, kTokRBrace) || (columns_follow && expr_token_is(parser, kTokLBrace));
        if (!ends) ok = parse_count(parser, format);
    }
    // This also catches an error flag set by a sub-parse that still returned a result.
    if (!ok || parser->error) {
        expr_parser_fail(parser, kExprParseSyntax);
        expr_free_tree(parser->pool, format);
        return nullptr;
    }
    return format;
}

// "{" columns separated by ";" "}", each with an optional "@label", its expression and format part.
ExprNode* parse_columns(ExprParser* parser) {
    // The cursor already points past the current "{" token, which is where the first column's text
    // starts.
    const char* segment = parser->cursor; // the text of the first column starts after the "{"
    if (!expr_expect_token(parser, kTokLBrace)) return nullptr;
    ExprNode* first = nullptr;
    ExprNode** link = &first;
    for (;;) {
        const char* label = nullptr;
        u64 label_length = 0;
        // An "@" must be followed by an identifier, which becomes the column's label in place of
        // its text.
        if (expr_accept_token(parser, kTokAt)) {
            if (!expr_token_is(parser, kTokIdentifier)) {
                expr_parser_fail(parser, kExprParseSyntax);
                break;
            }
            label = parser->current.text;
            label_length = parser->current.length;
            expr_advance(parser);
        }
        ExprNode* expression = expr_parse_logical_or(parser);
        if (!expression) break;
        // The unlabelled column's text ends at the one-character delimiter after its expression.
        const char* text_end = parser->cursor - 1;
        ExprNode* format = nullptr;
        if (expr_token_is(parser, kTokComma)) {
            format = parse_format_part(parser, true, false);
            if (!format) {
                expr_free_tree(parser->pool, expression);
                break;
            }
        }
        bool more = expr_token_is(parser, kTokSemicolon);
        // A delimiter other than ";" or "}" sets the error. Building still continues so that the
        // node is linked and can be freed as part of the chain.
        if (!more && !expr_token_is(parser, kTokRBrace)) expr_parser_fail(parser, kExprParseSyntax);
        ExprNode* column = expr_parser_take(parser, kExprColumn);
        if (!column) {
            expr_free_tree(parser->pool, expression);
            expr_free_tree(parser->pool, format);
            break;
        }
        // For example, in "{ a + 1 ; b }" the first label is "a + 1", with the blanks around it
        // trimmed.
        if (!label) {
            // The column's own text, from after "{" or ";" up to its delimiter, without outer blanks.
            const char* end = text_end;
            while (segment < end && is_blank(*segment)) segment++;
            while (end > segment && is_blank(end[-1])) end--;
            label = segment;
            label_length = static_cast<u64>(end - segment);
        }
        column->column.label = label;
        column->column.label_length = label_length;
        column->column.expression = expression;
        column->column.format = format;
        *link = column;
        // Appends through the tail pointer so that columns stay in source order.
        link = &column->column.next;
        // The next column's text starts just past this ";" or "}". The cursor is read before
        // advancing, because advancing would move it further on.
        segment = parser->cursor;
        expr_advance(parser); // past ";" or "}"
        if (!more) return first;
    }
    // Frees every column chained so far, along with their expressions and formats.
    expr_free_tree(parser->pool, first);
    return nullptr;
}

// "{" ["^"] (integer | "*") "}" before the expression.
ExprNode* parse_frame_prefix(ExprParser* parser) {
    expr_advance(parser); // "{"
    // An optional "^" is consumed, and the frame number is read the same way with or without it.
    expr_accept_token(parser, kTokCaret);
    u64 frame = 0;
    if (expr_token_is(parser, kTokInteger)) {
        // A number that wrapped, or that reaches the every-frame value, would select the wrong frames.
        if (parser->current.wrapped || parser->current.integer >= kExprEveryFrame) {
            expr_parser_fail(parser, kExprParseSyntax);
            return nullptr;
        }
        frame = parser->current.integer;
        expr_advance(parser);
    } else if (expr_accept_token(parser, kTokStar)) {
        frame = kExprEveryFrame;
    } else {
        expr_parser_fail(parser, kExprParseSyntax);
        return nullptr;
    }
    if (!expr_expect_token(parser, kTokRBrace)) return nullptr;
    // The watched expression follows the closing "}". For example, "{2}x" watches x in frame 2.
    ExprNode* expression = expr_parse_logical_or(parser);
    if (!expression) return nullptr;
    ExprNode* node = expr_parser_take(parser, kExprFramePrefix);
    if (!node) {
        expr_free_tree(parser->pool, expression);
        return nullptr;
    }
    node->frame.frame = frame;
    node->frame.expression = expression;
    return node;
}

} // namespace

ExprNode* expr_parse_watch(ExprParser* parser, ExprNode** out_format, ExprNode** out_columns) {
    *out_format = nullptr;
    // out_columns is optional. When it is null, no column list is parsed and a "{" after the
    // format is left to the caller.
    if (out_columns) *out_columns = nullptr;
    // A leading "{" is always taken as a frame prefix, never as the start of the expression.
    ExprNode* tree = expr_token_is(parser, kTokLBrace) ? parse_frame_prefix(parser) : expr_parse_logical_or(parser);
    if (!tree) return nullptr;
    ExprNode* format = nullptr;
    if (expr_token_is(parser, kTokComma)) {
        // A "{" can end the format part only when the caller asked for columns.
        format = parse_format_part(parser, false, out_columns != nullptr);
        if (!format) {
            expr_free_tree(parser->pool, tree);
            return nullptr;
        }
    }
    ExprNode* columns = nullptr;
    if (out_columns && expr_token_is(parser, kTokLBrace)) {
        columns = parse_columns(parser);
        if (!columns) {
            expr_free_tree(parser->pool, tree);
            expr_free_tree(parser->pool, format);
            return nullptr;
        }
    }
    *out_format = format;
    if (out_columns) *out_columns = columns;
    return tree;
}
