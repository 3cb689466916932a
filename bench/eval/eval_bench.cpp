// Evaluator benchmark: parse and evaluation rates of typical watch and condition expressions, on
// the evaluator debuggee's PDB types over a memory view of a buffer (no target, so only the
// evaluator's own work is measured). Prints one line per expression.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "expr/expr_parser.h"
#include "tests/expr/eval/eval_test_support.h"
#include "tests/targets/eval/eval_values.h"

namespace {

// Converts the counter to seconds since its origin; only differences between two calls are used.
double now_seconds() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The casts use 0x10100, 0x10200 and 0x10300, the addresses where main places shape, point and
// nodes.
const char* const kExpressions[] = {
    "1 + 2 * 3 - 4 / 2",
    "(unsigned char)200 + (unsigned char)100",
    "1.5 * 2 + 0.25",
    "(int)0x80000000 / -1",
    "((EvalShape*)0x10100)->corner.y",
    "((EvalShape*)0x10100)->cells[3] + ((EvalShape*)0x10100)->cells[0]",
    "((EvalNode*)0x10300)->next->next->value",
    "((EvalShape*)0x10100)->origin->x == 3 && ((EvalShape*)0x10100)->flags >> 4",
    "sizeof(EvalShape)",
    "(EvalColor)2",
};

} // namespace

int main(int argc, char** argv) {
    EvalModule pdb;
    if (!pdb.open()) {
        fprintf(stderr, "cannot open the evaluator debuggee's PDB\n");
        return 1;
    }
    BufferMemory memory(0x10000, 0x1000);
    // The pointer 0x10200 in shape is where point is placed, so following it reads point's fields,
    // whose x is 3.
    EvalShape shape = {'s', -12, 1234567890123ll, 0.5, {7, 8}, reinterpret_cast<EvalPoint*>(0x10200), EvalGreen,
                       {1, 2, 3, 4}, 0xF0};
    EvalPoint point = {3, -4};
    // Node i points to 0x10300 + (i + 1) * sizeof(EvalNode) and the last one to null, so
    // next->next->value reads 3.
    EvalNode nodes[3] = {{1, reinterpret_cast<EvalNode*>(0x10300 + sizeof(EvalNode))},
                         {2, reinterpret_cast<EvalNode*>(0x10300 + 2 * sizeof(EvalNode))},
                         {3, nullptr}};
    memory.put(0x10100, shape);
    memory.put(0x10200, point);
    memory.put(0x10300, nodes);
    Evaluator ev;
    ev.memory = &memory.view;
    ev.modules = &pdb.module;
    // Rounds come from the first argument and default to 200000.
    const u32 rounds = argc > 1 ? static_cast<u32>(atoi(argv[1])) : 200000;
    printf("%-72s %12s %12s\n", "expression", "parse ns", "eval ns");
    for (const char* text : kExpressions) {
        ExprNode *tree = nullptr, *format = nullptr;
        double start = now_seconds();
        for (u32 i = 0; i < rounds; ++i) {
            if (!expr_parse(&ev.pool, text, &tree, &format, nullptr)) return 2;
            // Freeing each tree back to the pool makes every round a full parse.
            expr_free_tree(&ev.pool, tree);
        }
        // Nanoseconds per round: for example, 0.1 s over 200000 rounds gives 500 ns.
        double parse = (now_seconds() - start) / rounds * 1e9;
        // Parsed once more for the evaluation rounds; this tree is freed after the line is
        // printed.
        if (!expr_parse(&ev.pool, text, &tree, &format, nullptr)) return 2;
        EvalContext context;
        ExprValue value;
        u64 sink = 0;
        start = now_seconds();
        for (u32 i = 0; i < rounds; ++i) {
            // The context is cleared each round so an error from the previous round does not carry
            // over; the reset is counted in the evaluation time.
            memset(&context, 0, sizeof(context));
            context.target = &ev.target;
            context.memory = &memory.view;
            context.modules = &pdb.module;
            eval_tree(&value, &context, tree);
            // The sink uses each result so the loop does its work; it stays 0 only when every
            // round gives kind 0 and error 0, and that case is printed as "(no value)".
            sink += value.kind + context.error;
        }
        double evaluate = (now_seconds() - start) / rounds * 1e9;
        printf("%-72s %12.1f %12.1f%s\n", text, parse, evaluate, sink == 0 ? " (no value)" : "");
        expr_free_tree(&ev.pool, tree);
    }
    return 0;
}
