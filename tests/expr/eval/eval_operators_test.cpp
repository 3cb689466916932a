// Operators, conversions, casts and sizeof on values that need no target: every expected value is
// computed here by the compiler with the same operation written in C.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "eval_test_support.h"
#include "expr/expr_parser.h"
#include "expr/expr_type_name.h"

namespace {


// One row of a table test: an expression text and the exact string that the evaluator's outcome()
// must produce for it.
struct Case {
    const char* text;
    // This string is compared whole against outcome(), so the helpers that build it must format
    // the type and value exactly as the evaluator does.
    std::string expected;
};

// Each expected outcome pairs a type code with a value that C computes from the same operation.
// Narrow operands keep their type: "(u8)200 + (u8)100" stays u8 and wraps, 300 & 0xFF = 44. Shift
// counts are masked to the operand width: "1 << 33" becomes 1 << 1 = 2. A comparison or logical
// operator yields int 0 or 1 whatever its operand types are.
const Case kValueCases[] = {
    // Literals and the usual arithmetic conversions (no promotion to int).
    {"7 / 2", I(kCvInt4, 7 / 2)},
    {"-7 / 2", I(kCvInt4, -7 / 2)},
    {"-7 % 3", I(kCvInt4, -7 % 3)},
    {"7 % -3", I(kCvInt4, 7 % -3)},
    {"2147483647 + 1", I(kCvInt4, static_cast<int>(0x7FFFFFFFu + 1u))},
    {"-2147483648", U(kCvUInt8, 0ull - 2147483648ull)},
    {"1 << 33", I(kCvInt4, 1 << (33 & 31))},
    {"-8 >> 1", I(kCvInt4, -8 >> 1)},
    {"0x80000000 >> 31", U(kCvUInt8, 0x80000000ull >> 31)},
    {"0xFFFFFFFFFFFFFFFF >> 65", U(kCvUInt8, 0xFFFFFFFFFFFFFFFFull >> (65 & 63))},
    {"(u8)200 + (u8)100", U(kCvUInt1, static_cast<unsigned char>(200 + 100))},
    {"(u8)200 > (u8)100", I(kCvInt4, 200 > 100)},
    {"(u8)200 * 2", I(kCvInt4, 200 * 2)},
    {"-(u8)1", U(kCvUInt1, static_cast<unsigned char>(-1))},
    {"~(u16)1", U(kCvUInt2, static_cast<unsigned short>(~1u))},
    {"(s8)-128 / (s8)-1", I(kCvInt1, static_cast<signed char>(static_cast<unsigned char>(128)))},
    {"(unsigned int)1 < -1", I(kCvInt4, 1u < static_cast<unsigned>(-1))},
    {"(long long)-1 < (unsigned int)1", I(kCvInt4, -1ll < static_cast<long long>(1u))},
    {"(short)-1 == (unsigned short)65535", I(kCvInt4, static_cast<unsigned short>(-1) == 65535)},
    {"0x7FFFFFFF * 2", I(kCvInt4, static_cast<int>(0x7FFFFFFFu * 2u))},
    {"5 & 3", I(kCvInt4, 5 & 3)},
    {"5 | 3", I(kCvInt4, 5 | 3)},
    {"5 ^ 3", I(kCvInt4, 5 ^ 3)},
    {"'a' + 1", I(kCvInt4, 'a' + 1)},
    {"0 && 1", I(kCvInt4, 0)},
    {"2 || 0", I(kCvInt4, 1)},
    {"0.0 || 0", I(kCvInt4, 0)},
    {"!0.0", I(kCvInt4, !0.0)},
    {"!(int*)0", I(kCvInt4, 1)},
    // The one quotient that overflows wraps; its remainder is 0, and the debugger does not trap.
    {"(int)0x80000000 / -1", I(kCvInt4, static_cast<int>(0u - 0x80000000u))},
    {"(int)0x80000000 % -1", I(kCvInt4, 0)},
    {"(long long)0x8000000000000000 / -1", I(kCvQuad, static_cast<long long>(0ull - 0x8000000000000000ull))},
    {"(long long)0x8000000000000000 % -1", I(kCvQuad, 0)},
    // Floating values.
    {"1.5 + 2", F(kCvReal64, 1.5 + 2)},
    {"1.0 / 3", F(kCvReal64, 1.0 / 3)},
    {"1.0f / 3", F(kCvReal32, static_cast<double>(1.0f / 3))},
    {"1.0 / 0", F(kCvReal64, INFINITY)},
    {"-1.0 / 0", F(kCvReal64, INFINITY)},
    {"3 == 3.0", I(kCvInt4, 3 == 3.0)},
    {"0.1f == 0.1", I(kCvInt4, static_cast<double>(0.1f) == 0.1)},
    {"-2.5", F(kCvReal64, -2.5)},
    // Casts.
    {"(char)300", I(kCvRChar, static_cast<signed char>(300 & 0xFF))},
    {"(unsigned char)-1", U(kCvUChar, static_cast<unsigned char>(-1))},
    {"(short)70000", I(kCvShort, static_cast<short>(70000 & 0xFFFF))},
    {"(float)16777217", F(kCvReal32, static_cast<double>(static_cast<float>(16777217)))},
    {"(int)-2.9", I(kCvInt4, static_cast<int>(-2.9))},
    {"(unsigned int)3000000000.0", U(kCvUInt4, static_cast<unsigned int>(3000000000.0))},
    {"(double)0xFFFFFFFFFFFFFFFF", F(kCvReal64, static_cast<double>(0xFFFFFFFFFFFFFFFFull))},
    {"(long long)(unsigned int)-1", I(kCvQuad, static_cast<long long>(0xFFFFFFFFu))},
    {"(long long)(int)-1", I(kCvQuad, -1)},
    {"(_Bool)256", I(kCvBool08, static_cast<bool>(256))},
    {"(_Bool)0.5", I(kCvBool08, static_cast<bool>(0.5))},
    {"(_Bool)0", I(kCvBool08, static_cast<bool>(0))},
    {"(_Bool)(int*)0x100", I(kCvBool08, 1)},
    {"(HRESULT)-1", I(kCvHresult, -1)},
    {"(HRESULT)0x80070002 < 0", I(kCvInt4, static_cast<int>(0x80070002u) < 0)},
    {"(wchar_t)-1 > 0", I(kCvInt4, static_cast<wchar_t>(-1) > 0)},
    {"(wchar_t)65535 + (wchar_t)1", U(kCvWChar, static_cast<wchar_t>(65535 + 1))},
    {"(int)(int*)8", I(kCvInt4, 8)},
    {"(u8)(int*)0x1234", U(kCvUInt1, 0x34)},
    // Pointer arithmetic.
    {"(int*)8 + 1", P(8 + sizeof(int), 1)},
    {"1 + (int*)8", P(8 + sizeof(int), 1)},
    {"(int*)16 - 1", P(16 - sizeof(int), 1)},
    {"(long long*)16 + -1", P(16 - sizeof(long long), 1)},
    {"(int*)20 - (int*)8", I(kCvInt8, (20 - 8) / static_cast<long long>(sizeof(int)))},
    {"(int*)8 - (int*)20", I(kCvInt8, (8 - 20) / static_cast<long long>(sizeof(int)))},
    {"(int**)8 + 1", P(8 + sizeof(int*), 2)},
    {"(int*)8 == (char*)8", I(kCvInt4, 1)},
    {"(int*)8 != 0", I(kCvInt4, 1)},
    {"0 == (int*)0", I(kCvInt4, 1)},
    {"(int*)8 < (int*)12", I(kCvInt4, 1)},
    {"&*(int*)8", P(8, 1)},
    // Sizeof.
    {"sizeof(int*)", U(kCvUInt8, sizeof(int*))},
    {"sizeof(long long)", U(kCvUInt8, sizeof(long long))},
    {"sizeof(short unsigned int)", U(kCvUInt8, sizeof(unsigned short))},
    {"sizeof 1.5f", U(kCvUInt8, sizeof(float))},
    {"sizeof 'a'", U(kCvUInt8, 1)},
    {"sizeof(u8)", U(kCvUInt8, 1)},
    {"__index", U(kCvUInt8, 0)},
};

// Most rows expect an error text. A few rows are valid and serve as contrasts. "(u8)7 / (u16)256"
// converts to the wider u16 and divides by 256, giving 0. "7 / (u8)256" first truncates 256 to 0
// and so divides by zero. "(unsigned)-1" parses as a parenthesised identifier followed by a
// subtraction, which is why the error names "unsigned".
const Case kErrorCases[] = {
    {"*5", E("Operator '*' does not apply to this operand")},
    {"&3", E("Address-of operator requires lvalue type")},
    {"~1.5", E("Unary operand '~' requires integral type")},
    {"-(int*)8", E("Unary operand '-' requires arithmetic type")},
    {"+(int*)8", E("Unary operand '+' requires arithmetic type")},
    {"7 % 0", E("Divide by zero")},
    {"7 / 0", E("Divide by zero")},
    {"(u8)7 / (u16)256", U(kCvUInt2, 7 / 256)},
    {"7 / (u8)256", E("Divide by zero")},
    {"7.0 % 2", E("Operand requires integral types")},
    {"1 << 1.0", E("Operand requires integral types")},
    {"1.5 & 1", E("Operand requires integral types")},
    {"(int*)8 * 2", E("Operand requires arithmetic types")},
    {"5[1]", E("Expression is not a pointer or array type")},
    {"(int*)8[1.5]", E("Index type is not an integer constant, integral type, or enum type")},
    {"nothing_here", E("Identifier \"nothing_here\" not found")},
    {"(unsigned)-1", E("Identifier \"unsigned\" not found")},
    {"1 - (int*)8", E("Operand does not support integral type on left and pointer type on right")},
    {"1.5 - (int*)8", E("Operand requires arithmetic or pointer types")},
    {"(int*)8 + (int*)8", E("Operand requires arithmetic or pointer types")},
    {"(int*)8 + 1.0", E("Operand requires arithmetic or pointer types")},
    {"(int*)8 == 1", E("Operand requires pointer type on RHS")},
    {"1.5 == (int*)8", E("Operand requires arithmetic or pointer types")},
    {"(int*)8 < (char*)8", E("Cannot compare two differing pointer types.")},
    {"(int*)8 < 1", E("Operand requires arithmetic or pointer types")},
    {"(int*)8 - (char*)8", E("Failed computing pointer difference: size mismatch (4 vs. 1)")},
    {"(void*)8 + 1", E("Expression must be a pointer to a complete object type")},
    {"(void*)8 - (void*)8", E("Size of type is zero.")},
    {"(5).x", E("Operator does not apply to type")},
    {"((int*)8).x", E("Expression is pointer type (dot operator does not apply)")},
    {"((int*)8)->x", E("Expected struct or union type")},
    {"(double)(int*)8", E("Cannot cast expression to this type")},
    {"(Missing)3", E("Type name not found")},
    {"(Missing*)3", E("Type name not found")},
    {"sizeof(Missing)", E("Type name not found")},
    {"(int*)1.5", E("Cannot cast expression to this type")},
    // A failed read inside an operand leaves the enclosing operator without a value.
    {"(*(int*)8 + 1) * 2", "none"},
    {"1 / 0 + nothing_here", E("Divide by zero")},
};

// One Evaluator runs the whole table, so one case leaking state into the next would make a later
// case fail.
TEST(EvalOperators, ValuesMatchTheCompiler) {
    Evaluator ev;
    for (const Case& c : kValueCases) {
        // eval returning true only means the text parsed. The computed value is checked through
        // outcome() on the next line.
        ASSERT_TRUE(ev.eval(c.text)) << c.text;
        EXPECT_EQ(ev.outcome(), c.expected) << c.text;
        // None of these cases may set any flag in the context.
        EXPECT_EQ(ev.context.flags, 0u) << c.text;
    }
    // After every evaluation, all nodes must be back in the expression pool, so no case may keep
    // or leak a tree.
    EXPECT_EQ(ev.pool.free_count, kExprPoolNodeCount);
}

TEST(EvalOperators, ErrorsAndTheirTexts) {
    Evaluator ev;
    for (const Case& c : kErrorCases) {
        // Error texts here must still parse. The message comes from evaluation, not from the
        // parser.
        ASSERT_TRUE(ev.eval(c.text)) << c.text;
        EXPECT_EQ(ev.outcome(), c.expected) << c.text;
        // After an error nothing is left: the value is the zero value.
        if (ev.context.error) EXPECT_EQ(ev.value.kind, kValueNone) << c.text;
    }
}

// A 400-character unknown name raises the first error. The message is cut to kEvalMessageSize - 1
// characters and keeps its terminator. The "1 / 0" to its right does not replace that message.
TEST(EvalOperators, FirstErrorWinsAndFitsTheMessage) {
    Evaluator ev;
    std::string name(400, 'n');
    ASSERT_TRUE(ev.eval((name + " + 1 / 0").c_str()));
    ASSERT_TRUE(ev.context.error);
    EXPECT_EQ(strlen(ev.context.message), kEvalMessageSize - 1);
    EXPECT_EQ(std::string(ev.context.message, 12), "Identifier \"");
    // Calls eval_set_error directly on a zeroed context. The first call formats "first %d" with 1,
    // and the second call must leave that text in place.
    EvalContext context = {};
    eval_set_error(&context, "first %d", 1);
    eval_set_error(&context, "second");
    EXPECT_STREQ(context.message, "first 1");
}

// Conditions and byte evaluation on values without a target.
TEST(EvalOperators, ConditionsDecide) {
    // Each row gives a text, whether the condition decides to stop, and the expected message. A
    // failed lookup or read decides true and carries its message. Short-circuit rows show that
    // "&&" and "||" skip the read on their right side.
    const ConditionCase cases[] = {
        {"0", false, ""},
        {"0.5", true, ""},
        {"0.0", false, ""},
        {"(int*)0", false, ""},
        {"(int*)8", true, ""},
        {"3 > 4", false, ""},
        {"'a'", true, ""},
        {"missing_name", true, "Identifier \"missing_name\" not found"},
        // A read that fails is never a silent false: the target stops and says why.
        {"*(int*)8", true, "Error reading memory"},
        {"*(int*)8 == 0", true, "Error reading memory"},
        {"1 && *(int*)8", true, "Error reading memory"},
        // A read the result does not need is not made: the left side of "&&" or "||" decides.
        {"0 && *(int*)8", false, ""},
        {"1 || *(int*)8", true, ""},
    };
    Evaluator ev;
    // Runs every row against the evaluator's pool and target, with no memory to read from.
    check_conditions(&ev.pool, nullptr, &ev.target, nullptr, nullptr, cases, sizeof(cases) / sizeof(cases[0]));
}

// eval_to_basic_bytes converts a value to the requested basic type and returns its bytes and byte
// count, or fails with a message.
TEST(EvalOperators, BytesOfABasicType) {
    struct BytesCase {
        const char* text;
        u32 type;
        u64 expected; // the bytes as a little-endian number
        u32 size;
        const char* message;
    };
    // The float and double bit patterns are taken by memcpy from values that the compiler encoded,
    // so the expected bytes hold no hand-written encodings.
    const float f = 2.0f;
    u32 f_bits;
    memcpy(&f_bits, &f, 4);
    const double d = -3.0;
    u64 d_bits;
    memcpy(&d_bits, &d, 8);
    // This is the message expected when a pointer is converted to a floating type.
    const char* convert = "Unable to evaluate and/or convert expression to the appropriate type";
    // Conversion follows C: "1.5" to a 4-byte int gives 1, "-1" to u16 gives 0xFFFF, and "300" to
    // one byte keeps 300 & 0xFF = 44.
    const BytesCase cases[] = {
        {"1.5", kCvInt4, 1, 4, ""},
        {"-1", kCvUInt2, 0xFFFF, 2, ""},
        {"(int*)0x1234", kCvUInt2, 0x1234, 2, ""},
        {"2", kCvReal32, f_bits, 4, ""},
        {"-3", kCvReal64, d_bits, 8, ""},
        {"300", kCvUInt1, 300 & 0xFF, 1, ""},
        {"(int*)8", kCvReal64, 0, 0, convert},
        {"missing", kCvInt4, 0, 0, "Identifier \"missing\" not found"},
        // Zeros from a failed read are not a value.
        {"*(int*)8", kCvInt4, 0, 0, "Error reading memory"},
    };
    Evaluator ev;
    for (const BytesCase& c : cases) {
        ExprNode *tree = nullptr, *format = nullptr;
        ASSERT_TRUE(expr_parse(&ev.pool, c.text, &tree, &format, nullptr)) << c.text;
        // All outputs start at zero, so a case cannot pass on values left from the previous row.
        u64 bytes = 0;
        u32 size = 0;
        char message[kEvalMessageSize] = {};
        bool ok = eval_to_basic_bytes(nullptr, &ev.target, nullptr, nullptr, tree, c.type, &bytes, &size,
                                      {message, sizeof(message)});
        // The call succeeds exactly when the row expects no message. A failure must always come
        // with some text.
        EXPECT_EQ(ok, c.message[0] == 0) << c.text;
        EXPECT_STREQ(message, c.message) << c.text;
        if (ok) {
            EXPECT_EQ(size, c.size) << c.text;
            EXPECT_EQ(bytes, c.expected) << c.text;
        }
        // The message buffer is 10 bytes here, so a failing call must write the first 9 characters
        // of its message and a terminator.
        char small[10] = {};
        if (!ok) {
            eval_to_basic_bytes(nullptr, &ev.target, nullptr, nullptr, tree, c.type, &bytes, &size, {small, sizeof(small)});
            EXPECT_EQ(std::string(small), std::string(c.message).substr(0, 9)) << c.text;
        }
        // Each parsed tree is freed here, because the pool is shared across all rows.
        expr_free_tree(&ev.pool, tree);
    }
}

} // namespace
