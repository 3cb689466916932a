#pragma once
// Recursive-descent parser of the expression language into trees of pool nodes.
#include "expr/expr_node.h"
#include "expr/expr_token.h"
#include "foundation/result_codes.h"

// Why a parse failed; callers report every one of them as "Parse error".
enum ExprParseFailure : u32 {
    kExprParseOk = 0,
    kExprParseSyntax = 1,      // a token that no rule accepts
    kExprParseOutOfNodes = 2,  // the node pool is empty
    kExprParseTooDeep = 3,     // nesting beyond kExprMaxNesting
};

// Bound on the recursion of the rules (each nested expression, prefix operator and cast counts), so
// that a deeply nested text fails cleanly instead of exhausting the stack.
constexpr u32 kExprMaxNesting = 256;

// Texts of this many bytes or more are refused by the watch, address and byte-evaluation callers.
constexpr u64 kExprTextLimit = 512;

// State shared by the token functions and the rules; one per parse.
struct ExprParser {
    const char* cursor; // after the current token
    ExprToken current;  // the one token of lookahead
    u8 error;           // sticky
    ExprNodePool* pool;
    u32 depth;   // current nesting of the rules
    u32 failure; // ExprParseFailure of the first error
};

// Starts a parser on a text and reads the first token.
void expr_parser_begin(ExprParser* parser, ExprNodePool* pool, const char* text);
// current = the next token.
void expr_advance(ExprParser* parser);
// The error flag is clear and the current token has this kind.
bool expr_token_is(const ExprParser* parser, u32 kind);
// Advances past a token of this kind; false (error flag unchanged) when the current token differs.
bool expr_accept_token(ExprParser* parser, u32 kind);
// Advances past a token of this kind; otherwise sets the error flag.
bool expr_expect_token(ExprParser* parser, u32 kind);
// Sets the error flag with a reason, unless an earlier error stands.
void expr_parser_fail(ExprParser* parser, u32 failure);
// A node from the parser's pool; null (and a failed parse) when the error flag is set or the pool is empty.
ExprNode* expr_parser_take(ExprParser* parser, u32 kind);
// The current token is the identifier `word`.
bool expr_token_is_word(const ExprParser* parser, const char* word);

// Rules, loosest binding first. Each returns a tree, or null with the error flag set and every node it
// took returned to the pool.
ExprNode* expr_parse_logical_or(ExprParser* parser);
ExprNode* expr_parse_logical_and(ExprParser* parser);
ExprNode* expr_parse_bitor(ExprParser* parser);
ExprNode* expr_parse_bitxor(ExprParser* parser);
ExprNode* expr_parse_bitand(ExprParser* parser);
ExprNode* expr_parse_equality(ExprParser* parser);
ExprNode* expr_parse_relational(ExprParser* parser);
ExprNode* expr_parse_shift(ExprParser* parser);
ExprNode* expr_parse_additive(ExprParser* parser);
ExprNode* expr_parse_multiplicative(ExprParser* parser);
ExprNode* expr_parse_unary(ExprParser* parser);
// The prefix level without the cast attempt: sizeof, prefix operators, postfix.
ExprNode* expr_parse_sizeof(ExprParser* parser);
ExprNode* expr_parse_postfix(ExprParser* parser);
ExprNode* expr_parse_primary(ExprParser* parser);

// Parses a whole watch text: frame prefix, expression, format and (when `out_columns` is given) columns,
// then the end of the text. On failure every node goes back to the pool, nothing is stored and the
// reason is left in *out_failure when asked.
bool expr_parse(ExprNodePool* pool, const char* text, ExprNode** out_tree, ExprNode** out_format,
                ExprNode** out_columns, u32* out_failure = nullptr);

// A breakpoint location keeps, after its condition tree, three machine words in which a hit caches the
// module, procedure and innermost scope of its address.
constexpr u64 kExprConditionCacheBytes = 3 * sizeof(void*);

// Replaces a breakpoint location's condition with the parse of `text`: the old tree goes back to the
// pool; on success the new tree is stored and the lookup cache cleared, 0; otherwise the location has
// no condition, kResultParseError.
u32 expr_parse_condition(ExprNodePool* pool, const char* text, ExprNode** condition, void* lookup_cache);

// True when a watch, address or byte-evaluation text is too long for the engine (result 33).
bool expr_text_too_long(const char* text);
