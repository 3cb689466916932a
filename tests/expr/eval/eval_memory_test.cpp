// Dereference, indexing, members, casts and sizeof on the debuggee's real PDB types, over a memory
// view of the test's own buffer. The buffer holds the very structures of the debuggee's header, laid
// out by the compiler, so offsets and values are the compiler's.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <memory>

#include "engine/run/thread_record.h"
#include "eval_test_support.h"
#include "expr/eval_types.h"
#include "expr/expr_parser.h"
#include "expr/name_resolution.h"
#include "symbols/global_symbols.h"
#include "tests/targets/eval/eval_values.h"

namespace {

// Each structure gets its own 0x100-byte slot inside the buffer that starts at 0x10000. kMissing
// lies outside that buffer, and the tests expect every read there to fail.
constexpr u64 kShape = 0x10100, kPoint = 0x10200, kNodes = 0x10300, kBits = 0x10400, kInts = 0x10500,
              kPointers = 0x10600, kMissing = 0x20000;


// Each test gets a fresh module, buffer and evaluator. SetUp copies these host objects into the
// buffer, so every expected value is read from the same object the evaluator sees.
class EvalMemory : public ::testing::Test {
protected:
    EvalModule pdb;
    BufferMemory memory{0x10000, 0x1000};
    Evaluator ev;
    // origin holds the buffer address kPoint rather than a host pointer, so following it in the
    // evaluator lands on the copy of point.
    EvalShape shape = {'s', -12, 1234567890123ll, 0.5, {7, 8}, reinterpret_cast<EvalPoint*>(kPoint), EvalGreen, {1, 2, 3, 4}, 0xF0};
    EvalPoint point = {3, -4};
    EvalNode nodes[3];
    EvalBits bits;
    int ints[4] = {10, 20, 30, 40};

    void SetUp() override {
        ASSERT_TRUE(pdb.open());
        // The links are buffer addresses of the next element's copy: nodes[0] leads to nodes[1],
        // then to nodes[2], whose null next ends the list. For example, "->next->next->value"
        // reads 3.
        nodes[0] = {1, reinterpret_cast<EvalNode*>(kNodes + sizeof(EvalNode))};
        nodes[1] = {2, reinterpret_cast<EvalNode*>(kNodes + 2 * sizeof(EvalNode))};
        nodes[2] = {3, nullptr};
        // The union is set through word; the expected value of bytes[3] is read back from the host
        // union, so it follows the compiler's layout.
        bits.word = 0x11223344u;
        memory.put(kShape, shape);
        memory.put(kPoint, point);
        memory.put(kNodes, nodes);
        memory.put(kBits, bits);
        memory.put(kInts, ints);
        // Slot 0 points at the ints, so "**(int**)0x10600" gives ints[0]. Slot 1 points at
        // kMissing.
        u64 pointers[2] = {kInts, kMissing};
        memory.put(kPointers, pointers);
        // The evaluator reads memory only through this view, and it resolves type and symbol names
        // in this module.
        ev.memory = &memory.view;
        ev.modules = &pdb.module;
    }
    // The fixed-width type an EvalColor loads as: that of the underlying type the compiler recorded.
    u32 color_load_type() {
        // Returns 0 when the enum's underlying type cannot be found or is not integral. Otherwise
        // it maps the underlying type's width and sign to a fixed-width type.
        u32 underlying = 0, width = 0;
        bool is_signed = false;
        if (!eval_enum_type(&pdb.module, pdb.type("EvalColor"), &underlying) ||
            !value_integral_group(underlying, &width, &is_signed))
            return 0;
        return value_fixed_width_type(width, is_signed);
    }
};

struct Case {
    const char* text;
    std::string expected;
};

TEST_F(EvalMemory, MembersIndexesAndDereferences) {
    // A cast of a literal to EvalColor expects kCvInt4, while a cast of a loaded member expects
    // color_load_type(). "->origin.y" gives the same value as "->origin->y". A whole structure
    // gives the outcome "none".
    const Case cases[] = {
        {"((EvalShape*)0x10100)->tag", I(kCvInt1, shape.tag)},
        {"((EvalShape*)0x10100)->width", I(kCvInt2, shape.width)},
        {"((EvalShape*)0x10100)->area", I(kCvInt8, shape.area)},
        {"((EvalShape*)0x10100)->ratio", F(kCvReal64, shape.ratio)},
        {"((EvalShape*)0x10100)->corner.y", I(kCvInt4, shape.corner.y)},
        {"(*(EvalShape*)0x10100).corner.x", I(kCvInt4, shape.corner.x)},
        {"((EvalShape*)0x10100)->origin->y", I(kCvInt4, point.y)},
        {"((EvalShape*)0x10100)->origin.y", I(kCvInt4, point.y)},
        {"(*((EvalShape*)0x10100)->origin).x", I(kCvInt4, point.x)},
        {"((EvalShape*)0x10100)->color", U(color_load_type(), shape.color)},
        {"((EvalShape*)0x10100)->cells[3]", I(kCvInt4, shape.cells[3])},
        {"((EvalShape*)0x10100)->cells[1] * ((EvalShape*)0x10100)->cells[2]", I(kCvInt4, shape.cells[1] * shape.cells[2])},
        {"((EvalShape*)0x10100)->flags", U(kCvUInt1, shape.flags)},
        {"((EvalShape*)0x10100)->flags >> 4", U(kCvUInt1, static_cast<unsigned char>(shape.flags >> 4))},
        {"&((EvalShape*)0x10100)->cells", P(kShape + offsetof(EvalShape, cells), 1)},
        {"&((EvalShape*)0x10100)->cells[2]", P(kShape + offsetof(EvalShape, cells) + 2 * sizeof(int), 1)},
        {"((EvalShape*)0x10100)->cells + 1", P(kShape + offsetof(EvalShape, cells) + sizeof(int), 1)},
        {"&((EvalShape*)0x10100)->corner", P(kShape + offsetof(EvalShape, corner), 1)},
        {"((EvalShape*)0x10100)->origin", P(kPoint, 1)},
        {"((EvalNode*)0x10300)->next->next->value", I(kCvInt4, nodes[2].value)},
        {"((EvalNode*)0x10300)[1].value", I(kCvInt4, nodes[1].value)},
        {"((EvalNode*)0x10300)->next->next->next", P(0, 1)},
        {"((EvalBits*)0x10400)->word", U(kCvUInt4, bits.word)},
        {"((EvalBits*)0x10400)->bytes[3]", U(kCvUInt1, bits.bytes[3])},
        {"((int*)0x10500)[3] - ((int*)0x10500)[0]", I(kCvInt4, ints[3] - ints[0])},
        {"((int*)0x10508)[-1]", I(kCvInt4, ints[1])},
        {"*(int*)0x10504", I(kCvInt4, ints[1])},
        {"**(int**)0x10600", I(kCvInt4, ints[0])},
        {"((int**)0x10600)[0][2]", I(kCvInt4, ints[2])},
        {"*(int**)0x10600 + 2", P(kInts + 2 * sizeof(int), 1)},
        {"(EvalColor)2", I(kCvInt4, EvalGreen)},
        {"(EvalColor)((EvalShape*)0x10100)->cells[1]", U(color_load_type(), shape.cells[1])},
        {"sizeof(EvalShape)", U(kCvUInt8, sizeof(EvalShape))},
        {"sizeof(struct EvalNode)", U(kCvUInt8, sizeof(EvalNode))},
        {"sizeof *(EvalShape*)0x10100", U(kCvUInt8, sizeof(EvalShape))},
        {"sizeof *&((EvalShape*)0x10100)->origin", U(kCvUInt8, sizeof(shape.origin))},
        // A parenthesis after sizeof that holds no type name holds an expression.
        {"sizeof(*(EvalShape*)0x10100)", U(kCvUInt8, sizeof(EvalShape))},
        {"sizeof(((EvalShape*)0x10100)->origin)", U(kCvUInt8, sizeof(shape.origin))},
        {"sizeof(((EvalShape*)0x10100)->cells[1]) * 2", U(kCvUInt8, sizeof(shape.cells[1]) * 2)},
        {"sizeof((EvalShape*)0x10100)", U(kCvUInt8, sizeof(EvalShape*))},
        {"(int)((EvalShape*)0x10100)->ratio", I(kCvInt4, static_cast<int>(shape.ratio))},
        {"(EvalPoint*)((EvalShape*)0x10100)->origin", P(kPoint, 1)},
        {"(char*)((EvalShape*)0x10100)->cells", P(kShape + offsetof(EvalShape, cells), 1)},
        {"*(EvalShape*)0x10100", "none"},
    };
    // Every text must parse. Flags stay 0 because every read here lands inside the buffer.
    for (const Case& c : cases) {
        ASSERT_TRUE(ev.eval(c.text)) << c.text;
        EXPECT_EQ(ev.outcome(), c.expected) << c.text;
        EXPECT_EQ(ev.context.flags, 0u) << c.text;
    }
}

TEST_F(EvalMemory, ErrorsOnTypesAndMemory) {
    // The wording of a field error depends on how the field is reached: "->" gives one message,
    // while "." gives another for a structure and yet another for a union.
    const Case cases[] = {
        {"*((EvalShape*)0x10100)->corner.x", E("Cannot dereference non-pointer type (int)")},
        // The type-name formatter writes a structure at the top as its name and a space.
        {"*((EvalShape*)0x10100)->corner", E("Cannot dereference non-pointer type (EvalPoint )")},
        {"*((EvalShape*)0x10100)->cells", E("Cannot dereference non-pointer type (int [4])")},
        {"((EvalShape*)0x10100)->corner->x", E("Expected '.' but got '->'")},
        {"((EvalShape*)0x10100)->area->x", E("Expected '.' but got '->'")},
        {"(*(int**)0x10600)->x", E("Expected struct or union type")},
        {"((EvalShape*)0x10100)->nope", E("Field name not found")},
        {"(*(EvalShape*)0x10100).nope", E("Structure field 'nope' not found")},
        {"(*(EvalBits*)0x10400).nope", E("Union field not found")},
        {"(*(EvalShape*)0x10100).tag.x", E("Unable to find type")},
        {"((EvalShape**)0x10600)->tag", E("Expected struct or union type")},
        {"!*(EvalShape*)0x10100", E("Unary operand '!' requires arithmetic or pointer type")},
        {"-*(EvalShape*)0x10100", E("Unary operand '-' requires arithmetic type")},
        {"~*(EvalShape*)0x10100", E("Unary operand '~' requires integral type")},
        {"(int)*(EvalShape*)0x10100", E("Cannot cast expression to this type")},
        {"*(EvalShape*)0x10100 + 1", E("Operand requires arithmetic or pointer types")},
        {"(EvalShape)3", E("Cannot cast expression to this type")},
        {"(EvalColor)1.5", E("Cannot cast expression of this type")},
        {"(NoSuchType*)((EvalShape*)0x10100)->origin", E("Unable to find type")},
        {"(EvalPoint*)*(EvalShape*)0x10100", E("Cannot cast this type (expecting pointer, array, or integer literal)")},
        {"*(int**)0x20000", E("Error reading memory")},
        {"*((EvalShape*)0x20000)->origin", E("Error reading memory")},
        {"(int*)((EvalNode*)0x20000)->next", E("Unable to read process memory")},
        // A pointer that cannot be read on the way to a member or element: no value and no message.
        {"((EvalNode*)0x20000)->next->value", "none"},
        {"((EvalNode*)0x20000)->next[1]", "none"},
    };
    // Only the outcome is checked here, not the flags.
    for (const Case& c : cases) {
        ASSERT_TRUE(ev.eval(c.text)) << c.text;
        EXPECT_EQ(ev.outcome(), c.expected) << c.text;
    }
}

TEST_F(EvalMemory, NotANumber) {
    // The host's own comparisons of this NaN give the expected results: "<", ">=" and "==" are 0,
    // "!=" is 1, and "!" is 0, because a NaN compares unequal to zero.
    const double nan = __builtin_nan("");
    const float half = 0.5f;
    memory.put(0x10700, nan);
    memory.put(0x10708, half);
    volatile double n = nan; // compared at run time, not folded
    // The last case expects kCvReal32: a float times an int stays a float, giving 0.5f * 4 = 2.0.
    const Case cases[] = {
        {"*(double*)0x10700 < 1", I(kCvInt4, n < 1)},
        {"*(double*)0x10700 >= 1", I(kCvInt4, n >= 1)},
        {"*(double*)0x10700 == *(double*)0x10700", I(kCvInt4, n == n)},
        {"*(double*)0x10700 != *(double*)0x10700", I(kCvInt4, n != n)},
        {"!*(double*)0x10700", I(kCvInt4, !n)},
        {"*(float*)0x10708 * 4", F(kCvReal32, static_cast<double>(half * 4))},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ev.eval(c.text)) << c.text;
        EXPECT_EQ(ev.outcome(), c.expected) << c.text;
    }
    // A NaN is neither zero nor true.
    const ConditionCase conditions[] = {
        {"*(double*)0x10700", false, ""},
        {"*(float*)0x10708", true, ""},
        {"*(float*)0x10708 - 0.5f", false, ""},
    };
    // The case count comes from the array's size, so adding a row needs no other change.
    check_conditions(&ev.pool, &memory.view, &ev.target, nullptr, &pdb.module, conditions,
                     sizeof(conditions) / sizeof(conditions[0]));
}

// A failed read is no error: it yields an lvalue of value 0 with kEvalFlagReadFailed set. The
// outcome alone cannot tell it from a real zero, only the flag can.
TEST_F(EvalMemory, FailedReadsAreFlaggedNotHidden) {
    ASSERT_TRUE(ev.eval("*(int*)0x20000"));
    EXPECT_FALSE(ev.context.error);
    EXPECT_EQ(ev.value.kind, kValueLvalue);
    EXPECT_EQ(ev.outcome(), I(kCvInt4, 0));
    EXPECT_EQ(ev.context.flags, static_cast<u32>(kEvalFlagReadFailed));
    // "&&" and "||" read their right side only when the left does not decide: a read the result
    // does not need is no failure, one it needs is.
    struct LogicalCase {
        const char* text;
        u32 flags;
    };
    const LogicalCase logical[] = {
        {"0 && *(int*)0x20000", 0},
        {"1 || *(int*)0x20000", 0},
        {"(int*)0 && *(int*)0 == 1", 0},
        {"!(int*)0 || *(int*)0 == 1", 0},
        {"1 && *(int*)0x20000", kEvalFlagReadFailed},
        {"0 || *(int*)0x20000", kEvalFlagReadFailed},
        {"*(int*)0x20000 && 0", kEvalFlagReadFailed},
    };
    // Each row must parse, and none of them may set the error, whether its read failed or not.
    for (const LogicalCase& c : logical) {
        ASSERT_TRUE(ev.eval(c.text)) << c.text;
        EXPECT_EQ(ev.context.flags, c.flags) << c.text;
        EXPECT_FALSE(ev.context.error) << c.text;
    }
    // A left side that decides the result also decides the value: 0 for "&&" and 1 for "||", with
    // the unread right side playing no part.
    ASSERT_TRUE(ev.eval("0 && *(int*)0x20000"));
    EXPECT_EQ(ev.outcome(), I(kCvInt4, 0));
    ASSERT_TRUE(ev.eval("1 || *(int*)0x20000"));
    EXPECT_EQ(ev.outcome(), I(kCvInt4, 1));
    ASSERT_TRUE(ev.eval("((EvalShape*)0x10100)->cells[2] == 3 && 1"));
    EXPECT_EQ(ev.outcome(), I(kCvInt4, 1));
    // As breakpoint conditions: the null pointer guarded by "&&" stops nothing and reports nothing.
    const ConditionCase guarded[] = {
        {"(int*)0 && *(int*)0 == 1", false, ""},
        {"!(int*)0 || *(int*)0 == 1", true, ""},
        {"((EvalShape*)0x10100)->cells[2] == 3 && ((EvalShape*)0x10100)->cells[2] != 3", false, ""},
    };
    // The null pointer is only dereferenced when the guard does not decide the result, so none of
    // these conditions reports a message.
    check_conditions(&ev.pool, &memory.view, &ev.target, nullptr, &pdb.module, guarded,
                     sizeof(guarded) / sizeof(guarded[0]));

    // A structure-valued condition is false without a message, but converting the same tree to a
    // 4-byte integer fails with a message.
    ExprNode *tree = nullptr, *format = nullptr;
    ASSERT_TRUE(expr_parse(&ev.pool, "*(EvalShape*)0x10100", &tree, &format, nullptr));
    char message[kEvalMessageSize] = {};
    EXPECT_FALSE(eval_condition(&memory.view, &ev.target, nullptr, &pdb.module, tree, message, sizeof(message)));
    EXPECT_STREQ(message, "");
    u64 bytes = 0;
    u32 size = 0;
    EXPECT_FALSE(eval_to_basic_bytes(&memory.view, &ev.target, nullptr, &pdb.module, tree, kCvInt4, &bytes, &size,
                                     {message, sizeof(message)}));
    EXPECT_STREQ(message, "Unable to evaluate and/or convert expression to the appropriate type");
    expr_free_tree(&ev.pool, tree);

    ASSERT_TRUE(expr_parse(&ev.pool, "((EvalShape*)0x10100)->cells[2] == 3", &tree, &format, nullptr));
    message[0] = 0;
    EXPECT_TRUE(eval_condition(&memory.view, &ev.target, nullptr, &pdb.module, tree, message, sizeof(message)));
    EXPECT_STREQ(message, "");
    expr_free_tree(&ev.pool, tree);
}

} // namespace

namespace {

// A thread-local found through the image's TLS directory: this toolchain's PDBs have "_tls_index"
// only among the publics. The image headers, index, TEB and TLS block are laid out in a buffer at
// the module's base.
TEST(EvalThreadLocals, IndexFromTheTlsDirectory) {
    EvalModule pdb;
    ASSERT_TRUE(pdb.open());
    GlobalDataEntry* entry = nullptr;
    // "_tls_index" is not among the global data, so the evaluator can only reach the index through
    // the image's TLS directory.
    EXPECT_FALSE(sym_find_global_data(module_globals(&pdb.module), "_tls_index", 10, &entry) && entry);
    const u64 base = pdb.module.base;
    BufferMemory image(base, 0x8000);
    // These are offsets from the module base within one 0x8000-byte buffer that stands for the
    // mapped image.
    const u32 pe = 0x80, directory = 0x2000, index_at = 0x3000, teb = 0x4000, pointers = 0x5000, block = 0x6000;
    // The DOS header's field at 0x3C gives the offset of the NT headers, 0x80.
    image.put(base + 0x3C, pe);
    image.put(base + pe, static_cast<u32>(0x00004550));
    // The optional header starts 24 bytes into the NT headers. Magic 0x20B marks PE32+, whose data
    // directories begin 112 bytes in.
    image.put(base + pe + 24, static_cast<u16>(0x20B));
    // The number of data directories is set to 16, so directory 9, the TLS directory, exists.
    image.put(base + pe + 24 + 108, static_cast<u32>(16));
    // TLS directory entry: its RVA is 0x2000, and each directory entry is 8 bytes.
    image.put(base + pe + 24 + 112 + 9 * 8, directory);
    // In the 64-bit TLS directory, the address of the index is at offset 16, after the start and
    // end addresses of the raw data.
    image.put(base + directory + 16, base + index_at);
    image.put(base + index_at, static_cast<u32>(2));
    // At TEB offset 0x58 sits the thread's pointer to its array of TLS block pointers, one per
    // index.
    image.put(base + teb + 0x58, base + pointers);
    // Index 2 picks slot 2 of that array, 2 * 8 bytes in, which points at the block. The
    // variable's address is therefore block + offset.
    image.put(base + pointers + 2 * 8, base + block);
    const u8* record = sym_find_thread_local(module_globals(&pdb.module), "t_counter", 9);
    ASSERT_NE(record, nullptr);
    u32 offset = 0;
    // The offset into the TLS block is taken from the four bytes at 8 in the symbol record.
    memcpy(&offset, record + 8, 4);
    // Storing 1234 there makes "t_counter + 1" evaluate to 1235.
    image.put(base + block + offset, 1234);

    // Only teb_address is set; the TLS lookup starts from it.
    std::unique_ptr<ThreadRecord> thread(new ThreadRecord());
    thread->teb_address = base + teb;
    u64 address = 0;
    // The lookup follows the chain image, directory, index, TEB, slot, block, so it returns base +
    // 0x6000 + offset.
    ASSERT_TRUE(eval_tls_address(&image.view, &pdb.module, thread->teb_address, offset, &address));
    EXPECT_EQ(address, base + block + offset);

    Evaluator ev;
    ev.memory = &image.view;
    ev.thread = thread.get();
    ev.modules = &pdb.module;
    ASSERT_TRUE(ev.eval("t_counter + 1"));
    EXPECT_EQ(ev.outcome(), I(kCvInt4, 1235));
    // No TLS block for the thread: the name does not resolve.
    image.put(base + pointers + 2 * 8, static_cast<u64>(0));
    ASSERT_TRUE(ev.eval("t_counter"));
    EXPECT_EQ(ev.outcome(), E("Identifier \"t_counter\" not found"));
    EXPECT_FALSE(eval_tls_address(&image.view, &pdb.module, thread->teb_address, offset, &address));
}

} // namespace
