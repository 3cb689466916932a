// Seeded random texts from the language's own pieces, evaluated over the debuggee's types and a
// buffer with wild pointers in it: whatever they say, evaluation ends, leaves a message that fits,
// and gives every node and named value back.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>

#include "eval_test_support.h"
#include "expr/expr_parser.h"

namespace {

const char* const kPieces[] = {
    "(", ")", "[", "]", ".", "->", "*", "&", "-", "+", "~", "!", "/", "%", "<<", ">>", "<", "<=", "==", "!=",
    "^", "|", "||", "&&", "0", "1", "-1", "7", "0x10100", "0x10300", "0x20000", "0xFFFFFFFFFFFFFFFF", "2147483648",
    "1.5", "0.0", "1e308", "'a'", "(int)", "(u8)", "(HRESULT)", "(double)", "(EvalShape*)", "(EvalNode*)", "(int**)",
    "(EvalColor)", "(void*)", "sizeof", "sizeof(EvalShape)", "next", "value", "corner", "cells", "x", "origin",
    "__index", "__locals", "rax", "$tid", "xmm1", "ymm1", "zmm1", "kAnswer", "g_shape", "nothing",
};

TEST(EvalRobustness, RandomTextsEndCleanly) {
    EvalModule pdb;
    ASSERT_TRUE(pdb.open());
    BufferMemory memory(0x10000, 0x1000);
    // Every word of the buffer a pointer into it, a wild address or a small number.
    std::mt19937_64 random(20261212);
    for (u64 at = 0; at + 8 <= memory.bytes.size(); at += 8) {
        u64 word = random() % 3 == 0 ? 0x10000 + (random() % 0x1000) : random() % 3 == 0 ? random() : random() % 100;
        memory.put(0x10000 + at, word);
    }
    Evaluator ev;
    ev.memory = &memory.view;
    ev.modules = &pdb.module;
    const u32 named_before = named_value_free_count(&ev.named_values);
    u32 parsed = 0, errors = 0;
    for (int round = 0; round < 50000; ++round) {
        std::string text;
        int count = 1 + static_cast<int>(random() % 10);
        for (int i = 0; i < count; ++i) {
            text += kPieces[random() % (sizeof(kPieces) / sizeof(kPieces[0]))];
            text += ' ';
        }
        if (!ev.eval(text.c_str())) continue;
        ++parsed;
        if (ev.context.error) {
            ++errors;
            ASSERT_LT(strlen(ev.context.message), static_cast<size_t>(kEvalMessageSize)) << text;
            ASSERT_EQ(ev.value.kind, kValueNone) << text;
        }
        ev.outcome();
        eval_release_named_values(&ev.context, nullptr);
        ASSERT_EQ(ev.pool.free_count, kExprPoolNodeCount) << text;
    }
    EXPECT_EQ(named_value_free_count(&ev.named_values), named_before);
    // The pieces make both kinds of outcome often enough for the run to mean something.
    EXPECT_GT(parsed, 2000u);
    EXPECT_GT(errors, 200u);
    EXPECT_GT(parsed - errors, 200u);
}

} // namespace
