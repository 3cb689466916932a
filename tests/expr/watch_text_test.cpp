/*
 * Table-driven tests of the watch-text parser. Each row's text is parsed, with or without a column
 * list allowed, and the printed tree, format node and columns are compared with the expected
 * string or "error". Other tests check three more things: format-specifier lookup matches whole
 * names only, each memory-dump kind has its own defaults, and column labels point into the parsed
 * text. The last test also checks that freeing the parsed trees returns every node to the pool.
 */
#include <gtest/gtest.h>

#include <string>

#include "expr/expr_watch.h"
#include "expr_test_helpers.h"

namespace {

// One parser case: the watch text, whether a trailing column list is allowed, and the expected
// printout.
struct WatchCase {
    const char* text;
    bool columns;       // the caller asks for a column list (watches do)
    const char* parsed; // watch_string of the parse, or "error"
};

// Builds the printout of a format node that has only flag bits and nothing else set. It works by
// literal concatenation, so f must be a string literal such as "0x400". In a printed format node
// the fields are as follows, as the rows show: f is the flag word, and n is the count or end
// expression, or a name that matched no specifier. c and r are a matrix's columns and rows, or a
// dump's /c and /n values. d is the dump kind and l the lane kind.
#define NOFMT(f) "fmt(f=" f " n=null c=0 r=0 d=0 l=0)"

// Expected results follow the watch-text grammar and the format table by hand.
const WatchCase kWatchCases[] = {
    // frame prefixes
    {"{1}x", false, "({1} x)"},
    {"{^1}x", false, "({1} x)"},
    {"{*}x", false, "({*} x)"},
    {"{ 0 } a + b", false, "({0} (+ a b))"},
    {"{0x10}x", false, "({16} x)"},
    {"{999998}x", false, "({999998} x)"},
    {"{'ab'}x", false, "({24930} x)"},          // a multi-character constant is an integer token
    {"{999999}x", false, "error"},              // would read as every frame
    {"{4294967296}x", false, "error"},          // does not fit the frame field
    {"{18446744073709551617}x", false, "error"}, // wrapped literal
    {"{x}y", false, "error"},
    {"{1 y", false, "error"},
    {"{1}", false, "error"},
    {"{-1}x", false, "error"},
    {"{^}x", false, "error"},
    {"{1}{2}x", false, "error"},
    // a "," always makes a format node; without a specifier the rest is the count
    {"arr, 10", false, "arr fmt(f=0x0 n=i4:10 c=0 r=0 d=0 l=0)"},
    {"arr,", false, "arr " NOFMT("0x0")},
    {"arr, n", false, "arr fmt(f=0x0 n=n c=0 r=0 d=0 l=0)"},
    {"p, d.count", false, "p fmt(f=0x0 n=(. d count) c=0 r=0 d=0 l=0)"},
    {"p, x->y", false, "p fmt(f=0x0 n=(-> x y) c=0 r=0 d=0 l=0)"},
    {"a, c + 1", false, "a fmt(f=0x0 n=(+ c i4:1) c=0 r=0 d=0 l=0)"},
    {"a, b + 1", false, "a fmt(f=0x10000 n=(+ i4:1) c=0 r=0 d=0 l=0)"}, // "b" is a specifier here
    {"{2}arr, 3", false, "({2} arr) fmt(f=0x0 n=i4:3 c=0 r=0 d=0 l=0)"},
    {"a, 1, 2", false, "error"},
    // plain specifiers, with and without a count
    {"a, _", false, "a " NOFMT("0x0")},
    {"a, _ 3", false, "a fmt(f=0x0 n=i4:3 c=0 r=0 d=0 l=0)"},
    {"p, x", false, "p " NOFMT("0x400")},
    {"p, X", false, "p " NOFMT("0x800")},
    {"p, X 4", false, "p fmt(f=0x800 n=i4:4 c=0 r=0 d=0 l=0)"},
    {"arr, x 10", false, "arr fmt(f=0x400 n=i4:10 c=0 r=0 d=0 l=0)"},
    {"p, d", false, "p " NOFMT("0x40000")},
    {"p, b", false, "p " NOFMT("0x10000")},
    {"s, str", false, "s " NOFMT("0x80")},
    {"s, wstr", false, "s " NOFMT("0x20")},
    {"h, hr", false, "h " NOFMT("0x80000")},
    {"f, disasm", false, "f " NOFMT("0x200000")},
    {"p, x ;", false, "error"},
    {"p, Hr", false, "p fmt(f=0x0 n=Hr c=0 r=0 d=0 l=0)"}, // names are case-sensitive
    // matrices
    {"m, mtx", false, "m fmt(f=0x40 n=null c=4 r=4 d=0 l=0)"},
    {"m, mtx3x2", false, "m fmt(f=0x40 n=null c=2 r=3 d=0 l=0)"},
    {"m, mtx32x1", false, "m fmt(f=0x40 n=null c=1 r=32 d=0 l=0)"},
    {"m, mtx3x2abc", false, "m fmt(f=0x40 n=null c=2 r=3 d=0 l=0)"},
    {"m, mtx33x2", false, "m fmt(f=0x0 n=mtx33x2 c=0 r=0 d=0 l=0)"},
    {"m, mtx0x2", false, "m fmt(f=0x0 n=mtx0x2 c=0 r=0 d=0 l=0)"},
    {"m, mtx3x", false, "m fmt(f=0x0 n=mtx3x c=0 r=0 d=0 l=0)"},
    {"m, mtxx2", false, "m fmt(f=0x0 n=mtxx2 c=0 r=0 d=0 l=0)"},
    {"m, mtx99999999999999999999x2", false, "m fmt(f=0x0 n=mtx99999999999999999999x2 c=0 r=0 d=0 l=0)"},
    {"m, mtx 4", false, "error"},
    // memory dumps: every kind, options, end expression
    {"buf, db /c8 /n64", false, "buf fmt(f=0x1000 n=null c=8 r=64 d=1 l=0)"},
    {"buf, db /n64 end", false, "error"},
    {"buf, db end", false, "buf fmt(f=0x1000 n=end c=0 r=0 d=1 l=0)"},
    {"buf, dq /c4 p + 64", false, "buf fmt(f=0x1000 n=(+ p i4:64) c=4 r=0 d=6 l=0)"},
    {"buf, db /q4", false, "error"},
    {"buf, db /c", false, "error"},
    {"buf, db /c99999999999", false, "error"},
    {"buf, db /cx", false, "buf fmt(f=0x1000 n=null c=0 r=0 d=1 l=0)"},
    {"buf, db / 5", false, "buf fmt(f=0x1000 n=i4:5 c=0 r=0 d=1 l=0)"},
    {"buf, dc", false, "buf fmt(f=0x1000 n=null c=0 r=0 d=2 l=0)"},
    {"buf, dd", false, "buf fmt(f=0x1000 n=null c=0 r=0 d=3 l=0)"},
    {"buf, dD", false, "buf fmt(f=0x1000 n=null c=0 r=0 d=4 l=0)"},
    {"buf, df", false, "buf fmt(f=0x1000 n=null c=0 r=0 d=5 l=0)"},
    {"buf, dq", false, "buf fmt(f=0x1000 n=null c=0 r=0 d=6 l=0)"},
    {"buf, dw", false, "buf fmt(f=0x1000 n=null c=0 r=0 d=7 l=0)"},
    {"buf, dW", false, "buf fmt(f=0x1000 n=null c=0 r=0 d=8 l=0)"},
    {"buf, dyb", false, "buf fmt(f=0x1000 n=null c=0 r=0 d=9 l=0)"},
    {"buf, dyd", false, "buf fmt(f=0x1000 n=null c=0 r=0 d=10 l=0)"},
    // SIMD lanes: every row; nothing may follow
    {"v, ps", false, "v " "fmt(f=0x2000 n=null c=0 r=0 d=0 l=1)"},
    {"v, pd", false, "v " "fmt(f=0x2000 n=null c=0 r=0 d=0 l=2)"},
    {"v, epi8", false, "v " "fmt(f=0x2000 n=null c=0 r=0 d=0 l=3)"},
    {"v, epi16", false, "v " "fmt(f=0x2000 n=null c=0 r=0 d=0 l=4)"},
    {"v, epi32", false, "v " "fmt(f=0x2000 n=null c=0 r=0 d=0 l=5)"},
    {"v, epi64", false, "v " "fmt(f=0x2000 n=null c=0 r=0 d=0 l=6)"},
    {"v, epu8", false, "v " "fmt(f=0x2000 n=null c=0 r=0 d=0 l=7)"},
    {"v, epu16", false, "v " "fmt(f=0x2000 n=null c=0 r=0 d=0 l=8)"},
    {"v, epu32", false, "v " "fmt(f=0x2000 n=null c=0 r=0 d=0 l=9)"},
    {"v, epu64", false, "v " "fmt(f=0x2000 n=null c=0 r=0 d=0 l=10)"},
    {"v, epu8x", false, "v " "fmt(f=0x2400 n=null c=0 r=0 d=0 l=7)"},
    {"v, epu16x", false, "v " "fmt(f=0x2400 n=null c=0 r=0 d=0 l=8)"},
    {"v, epu32x", false, "v " "fmt(f=0x2400 n=null c=0 r=0 d=0 l=9)"},
    {"v, epu64x", false, "v " "fmt(f=0x2400 n=null c=0 r=0 d=0 l=10)"},
    {"v, epu8X", false, "v " "fmt(f=0x2800 n=null c=0 r=0 d=0 l=7)"},
    {"v, epu16X", false, "v " "fmt(f=0x2800 n=null c=0 r=0 d=0 l=8)"},
    {"v, epu32X", false, "v " "fmt(f=0x2800 n=null c=0 r=0 d=0 l=9)"},
    {"v, epu64X", false, "v " "fmt(f=0x2800 n=null c=0 r=0 d=0 l=10)"},
    {"v, ps 4", false, "error"},
    // columns, only when the caller asks for them
    {"items {@Name name; value, x}", true, "items {Name: name; value: value " NOFMT("0x400") "}"},
    {"items { a + 1 ;  b }", true, "items {a + 1: (+ a i4:1); b: b}"},
    {"items {a b}", true, "error"},
    {"items {@ 1}", true, "error"},
    {"items {a", true, "error"},
    {"items {}", true, "error"},
    {"items {a;}", true, "error"},
    {"items {a} x", true, "error"},
    {"items {a}", false, "error"},
    {"arr {a}", true, "arr {a: a}"},
    {"arr, 10 {a}", true, "arr fmt(f=0x0 n=i4:10 c=0 r=0 d=0 l=0) {a: a}"},
    {"arr, x 10 {a}", true, "arr fmt(f=0x400 n=i4:10 c=0 r=0 d=0 l=0) {a: a}"},
    {"arr, x {a}", true, "arr " NOFMT("0x400") " {a: a}"},
    {"arr, x {a}", false, "error"},
    {"{1}items, x {@v a[__index]}", true, "({1} items) " NOFMT("0x400") " {v: ([] a __index)}"},
    {"items {v, x 4; w, d}", true,
     "items {v: v fmt(f=0x400 n=i4:4 c=0 r=0 d=0 l=0); w: w " NOFMT("0x40000") "}"},
    {"items {v, mtx; v, ps}", true,
     "items {v: v fmt(f=0x40 n=null c=4 r=4 d=0 l=0); v: v fmt(f=0x2000 n=null c=0 r=0 d=0 l=1)}"},
    {"items {v, 3}", true, "items {v: v fmt(f=0x0 n=i4:3 c=0 r=0 d=0 l=0)}"},
    {"items {v,}", true, "error"},
    {"items {v, db}", true, "error"},
};

// Every row is parsed into a fresh node pool held by the test, so one bad row cannot use up nodes
// for the others.
TEST(WatchText, Table) {
    TestPool pool;
    for (const WatchCase& c : kWatchCases) {
        // The text is streamed after a mismatch, so a failure names the row that caused it.
        EXPECT_EQ(parse_string(pool, c.text, c.columns), c.parsed) << "text: " << c.text;
    }
}

// Looks up each table row by its own name and expects the address of that very row back. Because
// addresses are compared, a repeated name earlier in the table would make the later row fail.
TEST(WatchText, FormatTableIsSearchedInOrder) {
    // Every name is found as its own row, and a prefix or an extension of a name is not a name.
    for (const FormatSpecifier& format : kFormatSpecifiers) {
        // The lookup is given an explicit length, the same as strlen of the name.
        EXPECT_EQ(expr_find_format_specifier(format.name, strlen(format.name)), &format) << format.name;
        // Adding one character past a full name must find nothing, so a match cannot stop at the
        // length of a row's name.
        std::string longer = std::string(format.name) + "~";
        EXPECT_EQ(expr_find_format_specifier(longer.c_str(), longer.size()), nullptr) << longer;
    }
}

// Checks the columns, element count and element size that each dump kind gets when the text sets
// none. Kinds 1 to 10 are the d= values the parser gives db through dyd.
TEST(WatchText, MemoryDumpDefaults) {
    // Kinds 0 and 11 lie outside the ten dump kinds and get all-zero defaults. The dump size in
    // bytes is count times size: db gives 128 × 1 and dd gives 32 × 4, both 128 bytes.
    struct Row { u32 kind, columns, count, size; } rows[] = {
        {1, 16, 128, 1}, {2, 4, 32, 4}, {3, 4, 32, 4}, {4, 3, 15, 8}, {5, 4, 16, 4},
        {6, 2, 16, 8},   {7, 8, 64, 2}, {8, 8, 64, 2}, {9, 4, 32, 1}, {10, 1, 8, 4}, {11, 0, 0, 0}, {0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        // The kind is streamed after each mismatch, so a failing row is easy to spot.
        MemoryDumpDefaults d = expr_memory_dump_defaults(r.kind);
        EXPECT_EQ(d.columns, r.columns) << r.kind;
        EXPECT_EQ(d.count, r.count) << r.kind;
        EXPECT_EQ(d.element_size, r.size) << r.kind;
    }
}

// Column labels are pointers into the watch text itself, not copies, so the text must outlive the
// columns.
TEST(WatchText, LabelsPointIntoTheText) {
    TestPool pool;
    const char* text = "items {@Name name; value}";
    ExprNode *tree = nullptr, *format = nullptr, *columns = nullptr;
    ASSERT_TRUE(expr_parse(&pool.pool, text, &tree, &format, &columns));
    // In "items {@Name name; value}" offset 8 is the 'N' just after '@'. An explicit label starts
    // after the '@'.
    EXPECT_EQ(columns->column.label, text + 8);
    // Offset 19 is the 'v' of "value". A column with no '@' label uses its own expression text as
    // the label.
    EXPECT_EQ(columns->column.next->column.label, text + 19);
    EXPECT_EQ(columns->column.next->column.next, nullptr);
    expr_free_tree(&pool.pool, tree);
    expr_free_tree(&pool.pool, columns);
    // Freeing only the tree and the columns must return every node. This text has no comma, so it
    // builds no format node.
    EXPECT_EQ(pool.pool.free_count, kExprPoolNodeCount);
}

} // namespace
