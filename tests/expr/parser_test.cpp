/*
 * Checks the expression parser against a table of texts and their expected printed trees, plus two
 * direct tests on node counts and identifier fields. Each row goes through parse_string, which
 * prints the tree or error and checks that the pool gets every node back, so one pool serves the
 * whole table. The rows cover every binary level and its associativity, prefix and postfix
 * operators, the cast-or-group decision, sizeof with types and expressions, literal node types and
 * texts outside the language.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "expr/expr_parser.h"
#include "expr_test_helpers.h"
#include "foundation/fnv1a.h"

namespace {

// One row: a watch text and the tree_string it must print, or error when the parse must fail.
struct ParseCase {
    const char* text;
    const char* tree; // tree_string of the parse, or "error"
};

// Expected trees follow the grammar by hand: ten left-associative binary levels, then the unary level
// with its cast decision, postfix and primary.
const ParseCase kParseCases[] = {
    // every binary level, its associativity, and its place against the next tighter level
    {"a || b || c", "(|| (|| a b) c)"},
    {"a || b && c", "(|| a (&& b c))"},
    {"a && b && c", "(&& (&& a b) c)"},
    {"a && b | c", "(&& a (| b c))"},
    {"a | b | c", "(| (| a b) c)"},
    {"a | b ^ c", "(| a (^ b c))"},
    {"a ^ b ^ c", "(^ (^ a b) c)"},
    {"a ^ b & c", "(^ a (& b c))"},
    {"a & b & c", "(& (& a b) c)"},
    {"a & b == c", "(& a (== b c))"},
    {"a == b != c", "(!= (== a b) c)"},
    {"a < b == c < d", "(== (< a b) (< c d))"},
    {"a < b <= c > d >= e", "(>= (> (<= (< a b) c) d) e)"},
    {"a << b < c", "(< (<< a b) c)"},
    {"a >> b << c", "(<< (>> a b) c)"},
    {"a + b << c", "(<< (+ a b) c)"},
    {"a - b - c", "(- (- a b) c)"},
    {"a + b * c", "(+ a (* b c))"},
    {"a * b / c % d", "(% (/ (* a b) c) d)"},
    {"a * -b", "(* a (- b))"},
    {"(a || b) && c", "(&& (grp (|| a b)) c)"},
    // prefix operators bind tighter than every binary level and nest right to left
    {"-a * b", "(* (- a) b)"},
    {"!~a", "(! (~ a))"},
    {"&*p", "(& (* p))"},
    {"+a", "(+ a)"},
    {"- - a", "(- (- a))"},
    {"*p->next", "(* (-> p next))"},
    // postfix chains, innermost first
    {"p->next->next[2].value", "(. ([] (-> (-> p next) next) i4:2) value)"},
    {"a[b[c]]", "([] a ([] b c))"},
    {"a::b.c", "(. a::b c)"},
    // groups and casts
    {"(a)", "(grp a)"},
    {"(a) + 1", "(+ (grp a) i4:1)"},
    {"(int) - 1", "(cast 0x74 (- i4:1))"},
    {"(int)-1", "(cast 0x74 (- i4:1))"},
    {"(x)y", "(cast x y)"},
    {"(a)(b)", "(cast a (grp b))"},
    {"(char*)p", "(cast 0x70* p)"},
    {"(Node*)p", "(cast Node* p)"},
    {"(struct Foo*)p", "(cast Foo* p)"},
    {"(unsigned)-1", "(- (grp unsigned) i4:1)"},
    {"(unsigned)x", "(cast 0x75 x)"},
    {"(a)[0]", "([] (grp a) i4:0)"},
    {"(a).b", "(. (grp a) b)"},
    {"(int)(x)", "(cast 0x74 (grp x))"},
    {"(a)'c'", "(cast a c:99)"},
    {"(a)1.5", "(cast a f64:1.5)"},
    {"(a)2", "(cast a i4:2)"},
    {"(int)*p + 1", "(+ (cast 0x74 (* p)) i4:1)"},
    {"(Foo*)(Bar*)p", "(cast Foo* (cast Bar* p))"},
    {"((a))", "(grp (grp a))"},
    {"((x)y)", "(grp (cast x y))"},
    {"(int)", "error"},
    {"(a+b)c", "error"},
    {"(int x)y", "error"},
    // sizeof: a parenthesis after it holds a type name, or else an expression
    {"sizeof x", "(sizeof x)"},
    {"sizeof(int)", "(sizeof (0x74))"},
    {"sizeof(int*)", "(sizeof (0x74*))"},
    {"sizeof(x)", "(sizeof (x))"},
    {"sizeof(x) + 1", "(+ (sizeof (x)) i4:1)"},
    {"sizeof -x", "(sizeof (- x))"},
    {"sizeof sizeof x", "(sizeof (sizeof x))"},
    {"sizeof x[1]", "(sizeof ([] x i4:1))"},
    {"sizeof(a+b)", "(sizeof (grp (+ a b)))"},
    {"sizeof(*L)", "(sizeof (grp (* L)))"},
    {"sizeof(*L) + 1", "(+ (sizeof (grp (* L))) i4:1)"},
    {"sizeof(p->next)", "(sizeof (grp (-> p next)))"},
    {"sizeof(a[1])", "(sizeof (grp ([] a i4:1)))"},
    {"sizeof((int)x)", "(sizeof (grp (cast 0x74 x)))"},
    {"sizeof(struct Foo*)", "(sizeof (Foo*))"},
    {"sizeof(x y)", "error"},
    {"sizeof(*)", "error"},
    {"sizeof(", "error"},
    {"sizeof", "error"},
    // literals and their node types
    {"2147483647", "i4:2147483647"},
    {"2147483648", "u8:2147483648"},
    {"-2147483648", "(- u8:2147483648)"},
    {"0xFFFFFFFFFFFFFFFF", "u8:18446744073709551615"},
    {"'a'", "c:97"},
    {"'ab'", "i4:24930"},
    {"1.5f", "f32:1.5"},
    {"2.5", "f64:2.5"},
    // not in the language
    {"a ? b : c", "error"},
    {"a = b", "error"},
    {"f(x)", "error"},
    {"a b", "error"},
    {"", "error"},
    {"(a", "error"},
    {"a[1", "error"},
    {"a.", "error"},
    {"a->1", "error"},
    {"a)", "error"},
    {"1 +", "error"},
    {"a; b", "error"},
    {"\"s\"", "error"},
    {"1e+", "error"},
};

// Columns are not requested, so each row parses as a plain expression with an optional format.
// Sharing one pool is sound only because parse_string fails the test whenever a parse keeps nodes.
TEST(Parser, Table) {
    TestPool pool;
    for (const ParseCase& c : kParseCases) EXPECT_EQ(parse_string(pool, c.text, false), c.tree) << "text: " << c.text;
}

// The cast node holds its type itself, so (int)x takes two nodes, one for the cast and one for x,
// and none for the type name.
TEST(Parser, CastTakesExactlyItsNodes) {
    TestPool pool;
    const u32 before = pool.pool.free_count;
    ExprNode* tree = nullptr;
    ExprNode* format = nullptr;
    ASSERT_TRUE(expr_parse(&pool.pool, "(int)x", &tree, &format, nullptr));
    EXPECT_EQ(pool.pool.free_count, before - 2); // the cast and the identifier
    // No format suffix follows the expression, so no format node is made.
    EXPECT_EQ(format, nullptr);
    expr_free_tree(&pool.pool, tree);
    EXPECT_EQ(pool.pool.free_count, before);
}

// An identifier node points into the source text instead of copying it: in alpha + beta, beta
// starts at offset 8, so the text must outlive the tree.
TEST(Parser, IdentifierNodesPointIntoTheText) {
    TestPool pool;
    const char* text = "alpha + beta";
    ExprNode* tree = nullptr;
    ExprNode* format = nullptr;
    ASSERT_TRUE(expr_parse(&pool.pool, text, &tree, &format, nullptr));
    const ExprNode* right = tree->binary.right;
    EXPECT_EQ(right->identifier.text, text + 8);
    EXPECT_EQ(right->identifier.length, 4u);
    // The node also carries the FNV-1a hash of the name, and its lookup cache starts with every
    // word zero.
    EXPECT_EQ(right->identifier.hash, fnv1a_str("beta"));
    for (u64 word : right->identifier.lookup_cache) EXPECT_EQ(word, 0u);
    expr_free_tree(&pool.pool, tree);
}

} // namespace
