#include <gtest/gtest.h>

#include <string>

#include "expr/expr_type_name.h"
#include "expr_test_helpers.h"
#include "foundation/fnv1a.h"

namespace {

struct TypeNameCase {
    const char* type_text;   // what stands between the parentheses of a cast
    const char* type;        // type_string of the cast's type, or "error"
    bool cast_name;          // a parenthesised single identifier of this name is a cast by itself
    u32 fnv1a;               // for the fixed names: the hash they are known by, else 0
};

// Expected types come from the keyword-combination rules and the fixed-name table; the hashes of the
// fixed names are the ones those names are recognised by.
const TypeNameCase kTypeNameCases[] = {
    // one keyword group
    {"void", "0x03", false, 0},
    {"char", "0x70", true, 0},
    {"short", "0x11", true, 0},
    {"int", "0x74", true, 0},
    {"long", "0x12", true, 0},
    {"float", "0x40", true, 0},
    {"double", "0x41", true, 0},
    {"signed", "0x74", false, 0},
    {"unsigned", "0x75", false, 0},
    {"_Bool", "0x30", true, 0xAE76E4A2u},
    {"long long", "0x13", false, 0},
    {"int int", "error", false, 0},
    {"long long long", "error", false, 0},
    // two groups
    {"signed char", "0x10", false, 0},
    {"char signed", "0x10", false, 0},
    {"unsigned char", "0x20", false, 0},
    {"short int", "0x11", false, 0},
    {"signed short", "0x11", false, 0},
    {"unsigned short", "0x21", false, 0},
    {"long int", "0x12", false, 0},
    {"long long int", "0x13", false, 0},
    {"signed int", "0x74", false, 0},
    {"unsigned int", "0x75", false, 0},
    {"long long signed", "0x13", false, 0},
    {"unsigned long long", "0x23", false, 0},
    {"long double", "0x41", false, 0},
    {"signed long", "0x12", false, 0},
    {"unsigned long", "0x22", false, 0},
    {"char short", "error", false, 0},
    {"float double", "error", false, 0},
    {"signed unsigned", "error", false, 0},
    {"long long double", "error", false, 0},
    // three groups, "int" once among them
    {"short unsigned int", "0x21", false, 0},
    {"signed short int", "0x11", false, 0},
    {"signed long long int", "0x13", false, 0},
    {"unsigned long long int", "0x23", false, 0},
    {"signed long int", "0x12", false, 0},
    {"unsigned long int", "0x22", false, 0},
    {"signed char int", "error", false, 0},
    {"unsigned short long int", "error", false, 0},
    // fixed names, each a basic type by itself
    {"s8", "0x68", true, 0},
    {"int8_t", "0x68", true, 0x40FFA2F9u},
    {"u8", "0x69", true, 0},
    {"uint8_t", "0x69", true, 0x306340A8u},
    {"s16", "0x72", true, 0},
    {"int16_t", "0x72", true, 0x0DFE5EDAu},
    {"u16", "0x73", true, 0},
    {"uint16_t", "0x73", true, 0x96C45519u},
    {"int32_t", "0x74", true, 0xC04A1FBCu},
    {"s32", "0x74", true, 0x83A0D343u},
    {"u32", "0x75", true, 0x05F374B1u},
    {"uint32_t", "0x75", true, 0xE9B20787u},
    {"s64", "0x76", true, 0},
    {"int64_t", "0x76", true, 0x7270198Fu},
    {"u64", "0x77", true, 0},
    {"uint64_t", "0x77", true, 0x682FE470u},
    {"r32", "0x40", true, 0x6E3D60A0u},
    {"f32", "0x40", true, 0x84375EC4u},
    {"r64", "0x41", true, 0x0235FAD7u},
    {"f64", "0x41", true, 0x00435AEBu},
    {"HRESULT", "0x08", true, 0},
    {"wchar_t", "0x71", true, 0},
    {"u8 int", "error", false, 0},
    {"u8 u16", "error", false, 0},
    // qualifiers, tags, pointers and user type names
    {"const char*", "0x70*", false, 0},
    {"char const * const *", "0x70**", false, 0},
    {"const const int", "0x74", false, 0},
    {"void**", "0x03**", false, 0},
    {"struct Foo*", "Foo*", false, 0},
    {"enum E", "E", false, 0},
    {"Foo", "Foo", false, 0},
    {"Outer::Inner*", "Outer::Inner*", false, 0},
    {"Foo const*", "Foo*", false, 0},
    {"union U*", "error", false, 0},     // "union" is read as a first user type name
    {"const struct Foo", "error", false, 0}, // "struct" is skipped only in first place
    {"Foo Bar", "error", false, 0},
    {"Foo int", "error", false, 0},
    {"struct", "error", false, 0},
    {"int*const", "0x74*", false, 0},
    {"*", "error", false, 0},
    {"1", "error", false, 0},
};

TEST(TypeNames, Table) {
    TestPool pool;
    for (const TypeNameCase& c : kTypeNameCases) {
        // As a cast before an operand, which always reads the parenthesis as a type.
        std::string cast = "(" + std::string(c.type_text) + ")x";
        std::string expected = std::string(c.type) == "error" ? "error" : "(cast " + std::string(c.type) + " x)";
        EXPECT_EQ(parse_string(pool, cast.c_str(), false), expected) << cast;
        // As the operand of sizeof.
        std::string size = "sizeof(" + std::string(c.type_text) + ")";
        expected = std::string(c.type) == "error" ? "error" : "(sizeof (" + std::string(c.type) + "))";
        // A parenthesis that holds no type name but an expression is sizeof's operand all the same.
        if (std::string(c.type_text) == "struct") expected = "(sizeof (grp struct))";
        if (std::string(c.type_text) == "1") expected = "(sizeof (grp i4:1))";
        EXPECT_EQ(parse_string(pool, size.c_str(), false), expected) << size;
        // Alone in a group before something that cannot start an operand: a cast only for a cast name.
        std::string group = "(" + std::string(c.type_text) + ") - 1";
        if (std::string(c.type_text).find_first_of(" *") == std::string::npos && c.type_text[0] != '1') {
            expected = c.cast_name ? "(cast " + std::string(c.type) + " (- i4:1))"
                                   : "(- (grp " + std::string(c.type_text) + ") i4:1)";
            EXPECT_EQ(parse_string(pool, group.c_str(), false), expected) << group;
            EXPECT_EQ(expr_is_cast_name(c.type_text, strlen(c.type_text)), c.cast_name) << c.type_text;
        }
        if (c.fnv1a) EXPECT_EQ(fnv1a_str(c.type_text), c.fnv1a) << c.type_text;
    }
}

TEST(TypeNames, ReaderNeedsTheClosingParenthesis) {
    ExprTypeRef type = {};
    u32 depth = 0;
    EXPECT_TRUE(expr_parse_type_name("int * ) rest", &type, &depth));
    EXPECT_EQ(type.basic_type, 0x74u);
    EXPECT_EQ(depth, 1u);
    EXPECT_FALSE(expr_parse_type_name("int *", &type, &depth)); // the end of the text first
    EXPECT_FALSE(expr_parse_type_name("int ]", &type, &depth));
}

} // namespace
