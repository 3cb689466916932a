#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "expr/expr_parser.h"
#include "expr_test_helpers.h"

namespace {

// Texts of every kind: watches with formats and columns, casts, and texts that fail at every stage.
const char* const kMixedTexts[] = {
    "a + b * c",          "{1}p->next[2].v, x 4",  "(int)-1",            "(Foo*)(Bar*)p",
    "items {@N n; v, x}", "buf, db /c8 end",       "m, mtx3x2",          "sizeof(unsigned long)",
    "a ? b : c",          "(a",                    "items {a b}",        "{999999}x",
    "buf, db /n4 end",    "(union U*)p",           "v, ps 4",            "'\\x41'",
    "p, d.count",         "((((a))))[1] && !b",    "items {v, mtx; w}",  "a = b",
};

TEST(Robustness, ThousandMixedParsesLeakNothing) {
    TestPool pool;
    std::vector<ExprNode*> kept;
    u32 succeeded = 0;
    for (int i = 0; i < 1000; i++) {
        const char* text = kMixedTexts[i % (sizeof(kMixedTexts) / sizeof(kMixedTexts[0]))];
        ExprNode *tree = nullptr, *format = nullptr, *columns = nullptr;
        if (!expr_parse(&pool.pool, text, &tree, &format, &columns)) continue;
        succeeded++;
        // Keep a few trees alive across later parses, as watches do.
        kept.push_back(tree);
        kept.push_back(format);
        kept.push_back(columns);
        if (kept.size() > 30) {
            for (ExprNode* n : kept) expr_free_tree(&pool.pool, n);
            kept.clear();
        }
    }
    for (ExprNode* n : kept) expr_free_tree(&pool.pool, n);
    EXPECT_EQ(succeeded, 550u); // 11 of the 20 texts parse
    EXPECT_EQ(pool.pool.free_count, kExprPoolNodeCount);
    EXPECT_EQ(record_pool_walk_free(&pool.pool), kExprPoolNodeCount);
}

TEST(Robustness, DeepNestingFailsWithoutExhaustingTheStack) {
    TestPool pool;
    const u32 deep = 100000;
    struct Case { std::string text; u32 failure; } cases[] = {
        {std::string(deep, '(') + "x" + std::string(deep, ')'), kExprParseTooDeep},
        {std::string(deep, '-') + "x", kExprParseTooDeep},
        {std::string(deep, '!') + "(int)x", kExprParseTooDeep},
        {[&] { std::string s = "x"; for (u32 i = 0; i < deep; i++) s += "[x"; return s; }(), kExprParseTooDeep},
        {std::string(deep, '(') + "x", kExprParseTooDeep},
        {[&] { std::string s; for (u32 i = 0; i < deep / 4; i++) s += "(a)"; return s + "x"; }(), kExprParseTooDeep},
        {[&] { std::string s; for (u32 i = 0; i < deep / 8; i++) s += "sizeof "; return s + "x"; }(), kExprParseTooDeep},
    };
    for (const Case& c : cases) {
        u32 failure = 0;
        EXPECT_EQ(parse_string(pool, c.text.c_str(), true, &failure), "error") << c.text.substr(0, 20);
        EXPECT_EQ(failure, c.failure) << c.text.substr(0, 20);
    }
    // Nesting of an ordinary depth parses.
    std::string fifty = std::string(50, '(') + "x" + std::string(50, ')');
    EXPECT_NE(parse_string(pool, fifty.c_str(), false), "error");
    std::string negations = std::string(200, '-') + "x";
    EXPECT_NE(parse_string(pool, negations.c_str(), false), "error");
}

// The deepest texts the rules accept, parsed on a thread whose stack is far smaller than the UI
// thread's: the nesting bound keeps the recursion well inside it.
DWORD WINAPI parse_deepest(void* param) {
    u32* failures = static_cast<u32*>(param);
    TestPool pool;
    const std::string texts[] = {
        std::string(84, '(') + "x" + std::string(84, ')'),
        std::string(84, '(') + "x" + std::string(84, ')') + "," + std::string(84, '(') + "x" + std::string(84, ')'),
        std::string(254, '-') + "x",
        [] { std::string s; for (int i = 0; i < 127; i++) s += "(a)"; return s + "x"; }(),
        std::string(100000, '(') + "x",
    };
    for (const std::string& text : texts) {
        ExprNode *tree = nullptr, *format = nullptr;
        if (expr_parse(&pool.pool, text.c_str(), &tree, &format, nullptr)) {
            expr_free_tree(&pool.pool, tree);
            expr_free_tree(&pool.pool, format);
        } else {
            (*failures)++;
        }
    }
    return pool.pool.free_count == kExprPoolNodeCount ? 0 : 1;
}

TEST(Robustness, DeepestTextsFitASmallStack) {
    u32 failures = 0;
    HANDLE thread = CreateThread(nullptr, 256 * 1024, parse_deepest, &failures, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(failures, 1u); // only the last one, past the bound
}

TEST(Robustness, EmptyPoolFailsTheParse) {
    // A pool that holds exactly the tree, then one node short of it.
    TestPool three(3);
    u32 failure = 0;
    EXPECT_EQ(parse_string(three, "a+b", false, &failure), "(+ a b)");
    TestPool two(2);
    EXPECT_EQ(parse_string(two, "a+b", false, &failure), "error");
    EXPECT_EQ(failure, kExprParseOutOfNodes);
    TestPool none(0);
    EXPECT_EQ(parse_string(none, "x", false, &failure), "error");
    EXPECT_EQ(failure, kExprParseOutOfNodes);
    // A long chain of operators needs more nodes than the full pool has.
    TestPool full;
    std::string chain = "a";
    for (u32 i = 0; i < kExprPoolNodeCount; i++) chain += "+a";
    EXPECT_EQ(parse_string(full, chain.c_str(), false, &failure), "error");
    EXPECT_EQ(failure, kExprParseOutOfNodes);
    // A cast inside a group that runs out of nodes is not retried as a cast.
    TestPool four(4);
    EXPECT_EQ(parse_string(four, "(a+b+c)x", false, &failure), "error");
    EXPECT_EQ(failure, kExprParseOutOfNodes);
}

TEST(Robustness, LongChainsAreFreedWithoutRecursion) {
    // Trees thousands of levels deep (a left-leaning operator chain, a long column list) are freed whole.
    TestPool pool;
    std::string chain = "a";
    for (int i = 0; i < 4000; i++) chain += "+a";
    std::string columns = "items {a";
    for (int i = 0; i < 2000; i++) columns += ";a";
    columns += "}";
    struct Case { const std::string* text; u32 nodes; } cases[] = {{&chain, 8001}, {&columns, 1 + 2 * 2001}};
    for (const Case& c : cases) {
        ExprNode *tree = nullptr, *format = nullptr, *list = nullptr;
        ASSERT_TRUE(expr_parse(&pool.pool, c.text->c_str(), &tree, &format, &list));
        EXPECT_EQ(pool.pool.free_count, kExprPoolNodeCount - c.nodes);
        expr_free_tree(&pool.pool, tree);
        expr_free_tree(&pool.pool, list);
        EXPECT_EQ(pool.pool.free_count, kExprPoolNodeCount);
        EXPECT_EQ(record_pool_walk_free(&pool.pool), kExprPoolNodeCount);
    }
}

TEST(Robustness, TextLengthLimit) {
    TestPool pool;
    std::string at_limit = "a";
    while (at_limit.size() < kExprTextLimit - 1) at_limit += "+a";
    at_limit.resize(kExprTextLimit - 1);
    if (at_limit.back() == '+') at_limit.back() = ' ';
    EXPECT_FALSE(expr_text_too_long(at_limit.c_str()));
    EXPECT_NE(parse_string(pool, at_limit.c_str(), true), "error");
    std::string past = at_limit + "b";
    EXPECT_TRUE(expr_text_too_long(past.c_str()));
    EXPECT_TRUE(expr_text_too_long(std::string(100000, 'x').c_str()));
    EXPECT_FALSE(expr_text_too_long(""));
    ExprNode *tree = nullptr, *format = nullptr;
    EXPECT_FALSE(expr_parse(&pool.pool, nullptr, &tree, &format, nullptr));
    // A floating literal as long as a text may be converts in bounds.
    std::string number = "1." + std::string(kExprTextLimit - 3, '0');
    EXPECT_EQ(parse_string(pool, number.c_str(), false), "f64:1");
    EXPECT_EQ(parse_string(pool, (number + "0").c_str(), false), "error");
}

TEST(Robustness, ConditionSlot) {
    TestPool pool;
    ExprNode* condition = nullptr;
    void* cache[3] = {&pool, &pool, &pool};
    EXPECT_EQ(expr_parse_condition(&pool.pool, "hits > 3, x", &condition, cache), 0u);
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(tree_string(condition), "(> hits i4:3)");
    for (void* word : cache) EXPECT_EQ(word, nullptr);
    EXPECT_EQ(pool.pool.free_count, kExprPoolNodeCount - 3); // the format node went back
    // A new condition replaces the old tree.
    EXPECT_EQ(expr_parse_condition(&pool.pool, "{1}i == 2", &condition, cache), 0u);
    EXPECT_EQ(tree_string(condition), "({1} (== i i4:2))");
    EXPECT_EQ(pool.pool.free_count, kExprPoolNodeCount - 4);
    // One that does not parse leaves no condition; columns are not read in a condition.
    cache[0] = &pool;
    EXPECT_EQ(expr_parse_condition(&pool.pool, "i {a}", &condition, cache), kResultParseError);
    EXPECT_EQ(condition, nullptr);
    EXPECT_EQ(cache[0], &pool);
    EXPECT_EQ(pool.pool.free_count, kExprPoolNodeCount);
}

// Random texts: bytes of every value, and texts built from the language's own pieces.
TEST(Robustness, SeededFuzzRunsClean) {
    TestPool pool;
    std::mt19937 rng(20261212);
    static const char* const kPieces[] = {
        "a", "b", "x", "p", "(", ")", "[", "]", "{", "}", "*", "&", "-", "->", ".", ",", ";", "@",
        "sizeof", "int", "unsigned", "char", "const", "struct", "Foo", "1", "0x", "0b1", "07", "09",
        "1.5f", "1e", "'a'", "'\\n'", "'", "\"", "^", "|", "||", "&&", "<<", "==", "!", "~", "/", "%",
        "mtx3x2", "db", "/c8", "/n4", "x", "ps", "epu8X", "str", "{*}", "{1}", " ", "=", "?", ":",
        "\x80", "\x01", "$", "a::b", "::", "_", "`", "u8", "HRESULT", "long", "double", "#",
    };
    const u32 piece_count = sizeof(kPieces) / sizeof(kPieces[0]);
    u32 parsed = 0;
    for (int i = 0; i < 40000; i++) {
        std::string text;
        u32 n = rng() % 24;
        bool bytes = i % 3 == 0;
        for (u32 k = 0; k < n; k++) {
            if (bytes) {
                char c = static_cast<char>(rng() % 255 + 1);
                text += c;
            } else {
                text += kPieces[rng() % piece_count];
            }
        }
        ExprNode *tree = nullptr, *format = nullptr, *columns = nullptr;
        bool want_columns = i % 2 == 0;
        if (expr_parse(&pool.pool, text.c_str(), &tree, &format, want_columns ? &columns : nullptr)) {
            parsed++;
            ASSERT_NE(tree, nullptr) << text;
            tree_string(tree); // walks the whole tree: every node is complete
            expr_free_tree(&pool.pool, tree);
            expr_free_tree(&pool.pool, format);
            expr_free_tree(&pool.pool, columns);
        }
        ASSERT_EQ(pool.pool.free_count, kExprPoolNodeCount) << text;
        // The tokenizer alone always reaches the end, moving forward at every token.
        const char* cursor = text.c_str();
        for (u32 guard = 0;; guard++) {
            ASSERT_LE(guard, text.size()) << text;
            const char* before = cursor;
            if (expr_next_token(&cursor).kind == kTokEnd) break;
            ASSERT_GT(cursor, before) << text;
        }
        ASSERT_EQ(cursor, text.c_str() + text.size()) << text;
    }
    EXPECT_GT(parsed, 0u);
    EXPECT_EQ(record_pool_walk_free(&pool.pool), kExprPoolNodeCount);
}

} // namespace
