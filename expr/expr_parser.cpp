/*
 * Parses expression text into ExprNode trees by recursive descent down a precedence ladder from
 * logical-or to primary. parse_binary_level builds every binary level left-associatively. The
 * parser keeps a cursor, a one-token lookahead, the node pool and a sticky error. expr_parser_fail
 * records only the first failure, and token tests answer false once an error is set, so every rule
 * unwinds. A parenthesis is ambiguous (group or cast, sizeof of a type or of an expression), so
 * the parser saves cursor and token, tries one reading, and on a syntax error rewinds and clears
 * the error. expr_parse runs the watch grammar, demands the end of text and frees every partial
 * tree on failure.
 */
#include "expr/expr_parser.h"

#include <string.h>

#include "expr/expr_type_name.h"
#include "expr/expr_watch.h"

// Zeroing clears error, failure and depth; this must run before any rule, and it loads the first
// token.
void expr_parser_begin(ExprParser* parser, ExprNodePool* pool, const char* text) {
    memset(parser, 0, sizeof(*parser));
    parser->cursor = text;
    parser->pool = pool;
    expr_advance(parser);
}

// The cursor always stands just past the current token.
void expr_advance(ExprParser* parser) { parser->current = expr_next_token(&parser->cursor); }

// False once an error is set, so operator loops and optional tokens stop.
bool expr_token_is(const ExprParser* parser, u32 kind) { return !parser->error && parser->current.kind == kind; }

bool expr_accept_token(ExprParser* parser, u32 kind) {
    if (!expr_token_is(parser, kind)) return false;
    expr_advance(parser);
    return true;
}

// Only the first failure is kept; later ones are ignored.
void expr_parser_fail(ExprParser* parser, u32 failure) {
    if (parser->error) return;
    parser->error = 1;
    parser->failure = failure;
}

bool expr_expect_token(ExprParser* parser, u32 kind) {
    if (parser->error) return false;
    if (parser->current.kind == kind) {
        expr_advance(parser);
        return true;
    }
    expr_parser_fail(parser, kExprParseSyntax);
    return false;
}

// An exhausted pool fails with kExprParseOutOfNodes, which the rewinding code treats as final.
ExprNode* expr_parser_take(ExprParser* parser, u32 kind) {
    if (parser->error) return nullptr;
    ExprNode* node = expr_node_take(parser->pool, kind);
    if (!node) expr_parser_fail(parser, kExprParseOutOfNodes);
    return node;
}

// The whole identifier must equal the word exactly, so "sizeofx" does not match.
bool expr_token_is_word(const ExprParser* parser, const char* word) {
    if (!expr_token_is(parser, kTokIdentifier)) return false;
    u64 n = strlen(word);
    return parser->current.length == n && memcmp(parser->current.text, word, n) == 0;
}

namespace {

// Counts one level of rule recursion; false (and a failed parse) past the bound.
bool enter(ExprParser* parser) {
    // Only the logical-or, unary and sizeof levels call this, so each parenthesis, bracket and
    // prefix operator adds to the depth.
    if (parser->depth >= kExprMaxNesting) {
        expr_parser_fail(parser, kExprParseTooDeep);
        return false;
    }
    parser->depth++;
    return true;
}

// Each successful enter is paired with a leave on every return path of its caller.
void leave(ExprParser* parser) { parser->depth--; }

typedef ExprNode* (*Rule)(ExprParser*);

// One left-associative binary level: operand (op operand)*.
ExprNode* parse_binary_level(ExprParser* parser, Rule operand, const u32* ops, u32 op_count) {
    // "a - b - c" becomes Binary(Binary(a, -, b), -, c). On failure, whatever was built so far
    // goes back to the pool and null is returned.
    ExprNode* left = operand(parser);
    while (left) {
        u32 op = 0;
        // The first operator in the table that matches the current token wins.
        for (u32 i = 0; i < op_count && !op; i++) {
            if (expr_token_is(parser, ops[i])) op = ops[i];
        }
        if (!op) break;
        expr_advance(parser);
        ExprNode* right = operand(parser);
        // If the right operand failed, no node is taken; its error is already recorded.
        ExprNode* node = right ? expr_parser_take(parser, kExprBinary) : nullptr;
        if (!node) {
            expr_free_tree(parser->pool, left);
            expr_free_tree(parser->pool, right);
            return nullptr;
        }
        node->binary.left = left;
        node->binary.op = op;
        node->binary.right = right;
        left = node;
    }
    return left;
}

// A node over one child taken from the pool; the child goes back when no node is left.
ExprNode* wrap(ExprParser* parser, u32 kind, ExprNode* child, ExprNode** slot_of(ExprNode*)) {
    // A null child passes straight through, since its failure is already recorded.
    if (!child) return nullptr;
    ExprNode* node = expr_parser_take(parser, kind);
    if (!node) {
        expr_free_tree(parser->pool, child);
        return nullptr;
    }
    *slot_of(node) = child;
    return node;
}

ExprNode** unary_operand(ExprNode* n) { return &n->unary.operand; }
ExprNode** sizeof_operand(ExprNode* n) { return &n->sizeof_expr.operand; }
ExprNode** cast_operand(ExprNode* n) { return &n->type.operand; }
ExprNode** group_operand(ExprNode* n) { return &n->group.operand; }

// Tokens that can begin a primary expression. A group followed by one, as in "(T)x", can only have
// been a cast.
bool can_start_operand(const ExprToken& t) {
    return t.kind == kTokIdentifier || t.kind == kTokInteger || t.kind == kTokFloat ||
           t.kind == kTokCharacter || t.kind == kTokLParen;
}

// "(" type-name ")": the type reference and pointer depth; the parser stands after the ")".
bool parse_parenthesised_type(ExprParser* parser, ExprTypeRef* type, u32* depth) {
    // The lookahead has already moved the cursor over the "(", so this is the start of the type
    // text.
    const char* type_text = parser->cursor; // right after the "("
    if (!expr_expect_token(parser, kTokLParen)) return false;
    // The parser is moved over the type and its ")"; the reference itself is then read again from
    // the saved text.
    if (!expr_parse_type_check(parser)) return false;
    if (!expr_parse_type_name(type_text, type, depth)) {
        expr_parser_fail(parser, kExprParseSyntax);
        return false;
    }
    return true;
}

// The text after a "(" is one identifier and its ")".
bool holds_one_identifier(const char* inside) {
    // Only a local copy of the pointer advances, so the parser's own position is unchanged.
    ExprToken name = expr_next_token(&inside);
    if (name.kind != kTokIdentifier) return false;
    return expr_next_token(&inside).kind == kTokRParen;
}

ExprNode* parse_cast(ExprParser* parser) {
    ExprTypeRef type = {};
    u32 depth = 0;
    if (!parse_parenthesised_type(parser, &type, &depth)) return nullptr;
    // The operand is a unary expression, so "(T)a + b" casts only a.
    ExprNode* node = wrap(parser, kExprCast, expr_parse_unary(parser), cast_operand);
    if (node) {
        node->type.type = type;
        node->type.pointer_depth = depth;
    }
    return node;
}

// Steps shared by the unary level and the sizeof level: sizeof, prefix operators, postfix.
ExprNode* parse_prefix(ExprParser* parser) {
    if (expr_token_is_word(parser, "sizeof")) {
        expr_advance(parser);
        if (expr_token_is(parser, kTokLParen)) {
            // A parenthesis that holds a type name gives its size; any other holds an expression,
            // read as the operand ("sizeof(*p)" as "sizeof *p").
            const char* saved_cursor = parser->cursor;
            ExprToken saved_token = parser->current;
            const char* inside = parser->cursor;
            ExprTypeRef type = {};
            u32 depth = 0;
            // Tried first as a type; on a syntax error the state is restored and the parenthesis
            // is read as an expression.
            if (parse_parenthesised_type(parser, &type, &depth)) {
                ExprNode* node = expr_parser_take(parser, kExprSizeofType);
                if (node) {
                    node->type.type = type;
                    node->type.pointer_depth = depth;
                    // For example "sizeof(x)": evaluation may take x as a variable when no type is
                    // named x.
                    node->type.lone_name = holds_one_identifier(inside) ? 1 : 0;
                }
                return node;
            }
            // A failure from running out of nodes or nesting too deep is final; only a syntax
            // error allows the rewind.
            if (parser->failure != kExprParseSyntax) return nullptr;
            parser->cursor = saved_cursor;
            parser->current = saved_token;
            parser->error = 0;
            parser->failure = kExprParseOk;
        }
        // The operand goes through the sizeof level, which skips expr_parse_unary's cast test, so
        // a parenthesis here is read only as a group.
        return wrap(parser, kExprSizeofExpr, expr_parse_sizeof(parser), sizeof_operand);
    }
    // Each prefix operator takes a unary operand, so "- -x" and "-(T)x" nest.
    static const u32 kPrefixOps[] = {kTokAmp, kTokStar, kTokPlus, kTokMinus, kTokTilde, kTokBang};
    for (u32 op : kPrefixOps) {
        if (!expr_token_is(parser, op)) continue;
        expr_advance(parser);
        ExprNode* node = wrap(parser, kExprUnary, expr_parse_unary(parser), unary_operand);
        if (node) node->unary.op = op;
        return node;
    }
    return expr_parse_postfix(parser);
}

} // namespace

// Each bracketed index and parenthesised expression comes back here, so this entry point counts
// depth.
ExprNode* expr_parse_logical_or(ExprParser* parser) {
    if (!enter(parser)) return nullptr;
    static const u32 kOps[] = {kTokPipePipe};
    ExprNode* node = parse_binary_level(parser, expr_parse_logical_and, kOps, 1);
    leave(parser);
    return node;
}

ExprNode* expr_parse_logical_and(ExprParser* parser) {
    static const u32 kOps[] = {kTokAmpAmp};
    return parse_binary_level(parser, expr_parse_bitor, kOps, 1);
}

ExprNode* expr_parse_bitor(ExprParser* parser) {
    static const u32 kOps[] = {kTokPipe};
    return parse_binary_level(parser, expr_parse_bitxor, kOps, 1);
}

ExprNode* expr_parse_bitxor(ExprParser* parser) {
    static const u32 kOps[] = {kTokCaret};
    return parse_binary_level(parser, expr_parse_bitand, kOps, 1);
}

ExprNode* expr_parse_bitand(ExprParser* parser) {
    static const u32 kOps[] = {kTokAmp};
    return parse_binary_level(parser, expr_parse_equality, kOps, 1);
}

ExprNode* expr_parse_equality(ExprParser* parser) {
    static const u32 kOps[] = {kTokEqEq, kTokNotEq};
    return parse_binary_level(parser, expr_parse_relational, kOps, 2);
}

ExprNode* expr_parse_relational(ExprParser* parser) {
    static const u32 kOps[] = {kTokLess, kTokLessEq, kTokGreater, kTokGreaterEq};
    return parse_binary_level(parser, expr_parse_shift, kOps, 4);
}

ExprNode* expr_parse_shift(ExprParser* parser) {
    static const u32 kOps[] = {kTokShl, kTokShr};
    return parse_binary_level(parser, expr_parse_additive, kOps, 2);
}

ExprNode* expr_parse_additive(ExprParser* parser) {
    static const u32 kOps[] = {kTokPlus, kTokMinus};
    return parse_binary_level(parser, expr_parse_multiplicative, kOps, 2);
}

ExprNode* expr_parse_multiplicative(ExprParser* parser) {
    static const u32 kOps[] = {kTokStar, kTokSlash, kTokPercent};
    return parse_binary_level(parser, expr_parse_unary, kOps, 3);
}

ExprNode* expr_parse_unary(ExprParser* parser) {
    if (!enter(parser)) return nullptr;
    ExprNode* result = nullptr;
    // Anything not starting with "(" needs no cast test.
    if (!expr_token_is(parser, kTokLParen)) {
        result = parse_prefix(parser);
        leave(parser);
        return result;
    }
    // A parenthesis: first read as an expression; a group may turn out to be a cast.
    const char* saved_cursor = parser->cursor;
    ExprToken saved_token = parser->current;
    // The parenthesis is read through the sizeof level, which parses it only as a group and does
    // not test it for a cast again.
    ExprNode* attempt = expr_parse_sizeof(parser);
    bool reread = false;
    if (!attempt) {
        // Running out of nodes or nesting is final; only a syntax error makes the cast worth trying.
        reread = parser->failure == kExprParseSyntax;
    } else if (attempt->kind == kExprGroup) {
        const ExprNode* inner = attempt->group.operand;
        // A rereading happens when the group is followed by an operand start ("(a)(b)" or "(T)x"),
        // or when it holds one identifier that expr_is_cast_name accepts ("(T)-x").
        reread = (!parser->error && can_start_operand(parser->current)) ||
                 (inner->kind == kExprIdentifier && expr_is_cast_name(inner->identifier.text, inner->identifier.length));
    }
    if (!reread) {
        leave(parser);
        return attempt;
    }
    // The group tree goes back to the pool before the cast reading takes new nodes.
    expr_free_tree(parser->pool, attempt);
    parser->cursor = saved_cursor;
    parser->current = saved_token;
    parser->error = 0;
    parser->failure = kExprParseOk;
    // A failed cast reading is not retried.
    result = parse_cast(parser);
    leave(parser);
    return result;
}

ExprNode* expr_parse_sizeof(ExprParser* parser) {
    if (!enter(parser)) return nullptr;
    ExprNode* node = parse_prefix(parser);
    leave(parser);
    return node;
}

// Suffixes bind left to right, so "a[i].b->c" nests with a innermost.
ExprNode* expr_parse_postfix(ExprParser* parser) {
    ExprNode* base = expr_parse_primary(parser);
    while (base) {
        if (expr_accept_token(parser, kTokLBracket)) {
            ExprNode* index = expr_parse_logical_or(parser);
            ExprNode* node = nullptr;
            // The index node is taken only when "]" closes the index.
            if (index && expr_expect_token(parser, kTokRBracket)) node = expr_parser_take(parser, kExprIndex);
            if (!node) {
                expr_free_tree(parser->pool, base);
                expr_free_tree(parser->pool, index);
                return nullptr;
            }
            node->index.base = base;
            node->index.index = index;
            base = node;
        } else if (expr_token_is(parser, kTokDot) || expr_token_is(parser, kTokArrow)) {
            u32 op = parser->current.kind;
            expr_advance(parser);
            // The token is captured before the expect step advances past it.
            ExprToken name = parser->current;
            ExprNode* node = nullptr;
            if (expr_expect_token(parser, kTokIdentifier)) node = expr_parser_take(parser, kExprMember);
            if (!node) {
                expr_free_tree(parser->pool, base);
                return nullptr;
            }
            node->member.op = op;
            node->member.base = base;
            node->member.name = name.text;
            node->member.name_length = name.length;
            base = node;
        } else {
            break;
        }
    }
    return base;
}

ExprNode* expr_parse_primary(ExprParser* parser) {
    if (parser->error) return nullptr;
    const ExprToken t = parser->current;
    ExprNode* node = nullptr;
    switch (t.kind) {
    case kTokIdentifier:
        node = expr_parser_take(parser, kExprIdentifier);
        if (!node) return nullptr;
        node->identifier.text = t.text;
        node->identifier.length = t.length;
        node->identifier.hash = t.hash;
        break;
    case kTokInteger:
        node = expr_parser_take(parser, kExprInteger);
        if (!node) return nullptr;
        // Literals below 2^31 are typed kCvInt4 and all others kCvUInt8; 2147483647 is Int4, while
        // 2147483648 is UInt8.
        node->integer.type = t.integer < 0x80000000ull ? kCvInt4 : kCvUInt8;
        node->integer.value = t.integer;
        break;
    case kTokCharacter:
        node = expr_parser_take(parser, kExprCharacter);
        if (!node) return nullptr;
        node->character.value = t.character;
        break;
    case kTokFloat:
        node = expr_parser_take(parser, kExprFloat);
        if (!node) return nullptr;
        node->floating.type = t.float_type;
        // Only the union member matching float_type is written.
        if (t.float_type == kCvReal32) {
            node->floating.f32_value = t.f32_value;
        } else {
            node->floating.f64_value = t.f64_value;
        }
        break;
    case kTokLParen: {
        expr_advance(parser);
        // The parenthesis holds a full expression; the group node is kept so that expr_parse_unary
        // can inspect it.
        ExprNode* inner = expr_parse_logical_or(parser);
        // A null inner expression falls through to wrap, which returns null.
        if (inner && !expr_expect_token(parser, kTokRParen)) {
            expr_free_tree(parser->pool, inner);
            return nullptr;
        }
        return wrap(parser, kExprGroup, inner, group_operand);
    }
    default:
        // The end of text and any operator in operand position fail here.
        expr_parser_fail(parser, kExprParseSyntax);
        return nullptr;
    }
    // The parenthesis case has already consumed its ")"; every other case still stands on its
    // token.
    expr_advance(parser);
    return node;
}

bool expr_parse(ExprNodePool* pool, const char* text, ExprNode** out_tree, ExprNode** out_format,
                ExprNode** out_columns, u32* out_failure) {
    if (!text) {
        if (out_failure) *out_failure = kExprParseSyntax;
        return false;
    }
    ExprParser parser;
    expr_parser_begin(&parser, pool, text);
    ExprNode* format = nullptr;
    ExprNode* columns = nullptr;
    // Columns are parsed only when the caller asks for them.
    ExprNode* tree = expr_parse_watch(&parser, &format, out_columns ? &columns : nullptr);
    // Trailing text after a complete watch makes the parse fail.
    if (tree) expr_expect_token(&parser, kTokEnd);
    if (!tree || parser.error) {
        expr_free_tree(pool, tree);
        expr_free_tree(pool, format);
        expr_free_tree(pool, columns);
        // A parse that failed without recording a reason reports a syntax error.
        if (out_failure) *out_failure = parser.failure ? parser.failure : kExprParseSyntax;
        return false;
    }
    *out_tree = tree;
    *out_format = format;
    if (out_columns) *out_columns = columns;
    if (out_failure) *out_failure = kExprParseOk;
    return true;
}

// The old condition is freed and cleared first, so a failed parse leaves null behind.
u32 expr_parse_condition(ExprNodePool* pool, const char* text, ExprNode** condition, void* lookup_cache) {
    expr_free_tree(pool, *condition);
    *condition = nullptr;
    ExprNode* tree = nullptr;
    ExprNode* format = nullptr;
    if (!expr_parse(pool, text, &tree, &format, nullptr)) return kResultParseError;
    expr_free_tree(pool, format); // a condition has no format
    *condition = tree;
    // The caller's cache is cleared only after a successful parse, so no entry from the old tree
    // remains.
    memset(lookup_cache, 0, kExprConditionCacheBytes);
    return kResultOk;
}

// strnlen scans at most kExprTextLimit bytes; a text with no terminator within the limit counts as
// too long.
bool expr_text_too_long(const char* text) { return strnlen(text, kExprTextLimit) >= kExprTextLimit; }
