// Chains of operators, members and indexes as long as the node pool holds (the parser builds them in
// a loop, so nothing but the pool bounds them: a breakpoint condition may be of any length), and the
// deepest nesting the parser accepts, evaluated on a thread whose stack is a quarter of the debug
// thread's. The evaluator walks a chain without a frame per link; a frame per link took about 700
// bytes, so the longest chains here needed far more than that stack. Expected values are computed
// here by the same operations in C++.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "eval_test_support.h"
#include "expr/expr_parser.h"
#include "tests/targets/eval/eval_values.h"

namespace {

constexpr u64 kNode = 0x10300, kSelf = 0x10600;
// Terms of a chain of binary operators: 2n - 1 nodes of the 8192.
constexpr int kTerms = 4000;

std::string repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// "first op term op term ..." with `terms` terms in all.
std::string chain(const std::string& first, const std::string& op, const std::string& term, int terms) {
    return first + repeat(op + term, terms - 1);
}

struct ChainCase {
    std::string text;
    std::string expected;
};

std::vector<ChainCase> chain_cases() {
    std::vector<ChainCase> cases;
    cases.push_back({chain("1", "+", "1", kTerms), I(kCvInt4, kTerms)});
    cases.push_back({chain("5000", "-", "1", kTerms), I(kCvInt4, 5000 - (kTerms - 1))});
    cases.push_back({chain("7", "*", "1", kTerms), I(kCvInt4, 7)});
    cases.push_back({chain("(long long)9", "/", "1", kTerms), I(kCvQuad, 9)});
    cases.push_back({chain("1", "&&", "1", kTerms), I(kCvInt4, 1)});
    // A zero half-way decides every "&&" above it; the right sides after it are never evaluated.
    cases.push_back({chain("1", "&&", "1", kTerms / 2) + chain("&&0", "&&", "nothing", kTerms / 2), I(kCvInt4, 0)});
    cases.push_back({chain("0", "||", "0", kTerms - 1) + "||2", I(kCvInt4, 1)});
    int alternating = 0;
    for (int i = 1; i < kTerms; ++i) alternating = alternating < 1;
    cases.push_back({chain("0", "<", "1", kTerms), I(kCvInt4, alternating)});
    cases.push_back({chain("1", "==", "1", kTerms), I(kCvInt4, 1)});
    cases.push_back({chain("1", "|", "6", kTerms), I(kCvInt4, 1 | 6)});
    cases.push_back({chain("1", "^", "1", kTerms), I(kCvInt4, kTerms % 2)});
    cases.push_back({chain("3", "<<", "0", kTerms), I(kCvInt4, 3)});
    // Operators of every level in one text.
    cases.push_back({repeat("1*1+1-1<<0<2==1&1^0|", kTerms / 10) + "0", I(kCvInt4, 1)});
    // An error at the chain's start, at its end, and a failed read at its start.
    cases.push_back({chain("nothing", "+", "1", kTerms), E("Identifier \"nothing\" not found")});
    cases.push_back({chain("1", "+", "1", kTerms - 1) + "+nothing", E("Identifier \"nothing\" not found")});
    cases.push_back({chain("*(int*)0x20000", "+", "1", kTerms), "none"});
    // Member and index chains over a node whose next is itself.
    cases.push_back({"((EvalNode*)0x10300)" + repeat("->next", kTerms) + "->value", I(kCvInt4, 77)});
    cases.push_back({"((EvalNode*)0x10300)" + repeat("[0].next", kTerms / 2) + "[0].value", I(kCvInt4, 77)});
    cases.push_back({"((EvalNode*)0x10300)" + repeat("->next", kTerms) + "->none", E("Structure field 'none' not found")});
    return cases;
}

// The deepest texts the parser takes, each level holding a chain of its own.
std::vector<ChainCase> nesting_cases() {
    std::vector<ChainCase> cases;
    cases.push_back({std::string(254, '-') + "5", I(kCvInt4, 5)});
    cases.push_back({std::string(253, '!') + "5", I(kCvInt4, 0)});
    cases.push_back({std::string(254, '~') + "5", I(kCvInt4, 5)});
    cases.push_back({repeat("(int)", 127) + "5", I(kCvInt4, 5)});
    // A pointer that holds its own address, indexed as deep as a cast's pointer depth goes.
    cases.push_back({"((int" + std::string(200, '*') + ")0x10600)" + repeat("[0]", 200), I(kCvInt4, kSelf)});
    // 84 levels of "1+...+(" (three rules each), 40 terms a level.
    const int levels = 84, terms = 40;
    std::string nested;
    for (int i = 0; i < levels; ++i) nested += chain("1", "+", "1", terms - 1) + "+(";
    nested += "0" + std::string(levels, ')');
    cases.push_back({nested, I(kCvInt4, levels * (terms - 1))});
    return cases;
}

struct ChainRun {
    std::vector<ChainCase> cases;
    std::vector<std::string> outcomes;
    std::vector<bool> parsed;
    std::vector<int> conditions;
    std::vector<std::string> condition_messages;
    u32 free_nodes = 0;
    bool finished = false; // a thread whose stack overflows ends under Wine without an exit code that says so
};

DWORD WINAPI evaluate_chains(void* param) {
    ChainRun* run = static_cast<ChainRun*>(param);
    EvalModule pdb;
    if (!pdb.open()) return 2;
    BufferMemory memory(0x10000, 0x1000);
    EvalNode node = {77, reinterpret_cast<EvalNode*>(kNode)};
    memory.put(kNode, node);
    memory.put(kSelf, kSelf);
    Evaluator ev;
    ev.memory = &memory.view;
    ev.modules = &pdb.module;
    for (const ChainCase& c : run->cases) {
        bool parsed = ev.eval(c.text.c_str());
        run->parsed.push_back(parsed);
        run->outcomes.push_back(parsed ? ev.outcome() : "no parse");
    }
    // Conditions at a hit: true, false, and one that cannot be evaluated (true, with its message).
    const std::string conditions[] = {
        chain("1", "+", "1", kTerms) + "==" + std::to_string(kTerms),
        chain("1", "+", "1", kTerms) + "==" + std::to_string(kTerms - 1),
        chain("nothing", "-", "1", kTerms),
    };
    for (const std::string& text : conditions) {
        ExprNode *tree = nullptr, *format = nullptr;
        if (!expr_parse(&ev.pool, text.c_str(), &tree, &format, nullptr)) return 3;
        char message[kEvalMessageSize] = {};
        run->conditions.push_back(eval_condition(&memory.view, &ev.target, nullptr, &pdb.module, tree, message, sizeof(message)));
        run->condition_messages.push_back(message);
        expr_free_tree(&ev.pool, tree);
        expr_free_tree(&ev.pool, format);
    }
    run->free_nodes = ev.pool.free_count;
    run->finished = true;
    return 0;
}

// Runs the cases on a thread of a 256 KB stack; false when it did not get to their end.
bool run_on_small_stack(ChainRun* run) {
    HANDLE thread = CreateThread(nullptr, 256 * 1024, evaluate_chains, run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return false;
    bool ended = WaitForSingleObject(thread, 120000) == WAIT_OBJECT_0;
    DWORD code = 99;
    if (ended) GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return ended && code == 0 && run->finished;
}

TEST(EvalChains, ChainsAsLongAsThePoolHoldsEvaluateOnASmallStack) {
    ChainRun run;
    run.cases = chain_cases();
    std::vector<ChainCase> nesting = nesting_cases();
    run.cases.insert(run.cases.end(), nesting.begin(), nesting.end());
    ASSERT_TRUE(run_on_small_stack(&run)) << "the evaluation did not finish on a 256 KB stack";
    ASSERT_EQ(run.outcomes.size(), run.cases.size());
    for (size_t i = 0; i < run.cases.size(); ++i) {
        EXPECT_TRUE(run.parsed[i]) << run.cases[i].text.substr(0, 60);
        EXPECT_EQ(run.outcomes[i], run.cases[i].expected) << run.cases[i].text.substr(0, 60);
    }
    const std::vector<int> decided = {1, 0, 1};
    EXPECT_EQ(run.conditions, decided);
    const std::vector<std::string> messages = {"", "", "Identifier \"nothing\" not found"};
    EXPECT_EQ(run.condition_messages, messages);
    EXPECT_EQ(run.free_nodes, kExprPoolNodeCount);
}

} // namespace
