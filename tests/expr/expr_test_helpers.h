#pragma once
// Shared by the expression tests: a pool of their own and compact printed forms of tokens and trees.
#include <string>
#include <vector>

#include "expr/expr_node.h"
#include "expr/expr_token.h"

// A full-size node pool owned by one test.
struct TestPool {
    TestPool();
    explicit TestPool(u32 count);
    std::vector<ExprNode> nodes;
    ExprNodePool pool;
};

// "kind(value)@end": the end is the cursor's offset after the token. Identifiers id(text), integers
// int(n) (a "!" marks a wrapped value), floats f32(v)/f64(v) with %g, characters chr(n), error tokens
// err or err(c), malformed exponents exp(text), operators their own text.
std::string token_string(const ExprToken& t, const char* text, const char* cursor);
// Every token of a text up to (not including) the end token, separated by spaces.
std::string tokenize(const char* text);

// Compact parenthesised form of a tree: identifiers by name, integers i4:n / u8:n, characters c:n,
// floats f32:v / f64:v, binary (op l r), unary (op x), group (grp x), cast (cast T x),
// sizeof (sizeof x) and (sizeof T), index ([] b i), member (. b name) / (-> b name), frame ({n} x).
// A type T is a basic index in hex or the name of a user type whose PDB hash it holds, with a "*"
// per pointer level.
std::string tree_string(const ExprNode* node);
std::string type_string(ExprTypeRef type, u32 pointer_depth);

// fmt(f=flags n=count-or-end c=columns r=rows-or-count d=dump-kind l=lane)
std::string format_string(const ExprNode* format);
// The tree, then its format node, then {label: expression [format]; ...} for the columns.
std::string watch_string(const ExprNode* tree, const ExprNode* format, const ExprNode* columns);
// Parses a watch text (asking for columns when `with_columns`) and prints it, or gives "error". Checks
// that the pool gets every node back: after a failure at once, after a success once the trees are freed.
std::string parse_string(TestPool& pool, const char* text, bool with_columns, u32* out_failure = nullptr);
