#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "../../symbols/types/type_fixture.h"
#include "expr/type_name_format.h"
#include "symbols/tpi.h"
#include "values_pdb.h"

namespace {

std::string without_spaces(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p)
        if (*p != ' ') out += *p;
    return out;
}

struct DeclarationCase {
    const char* variable;
    const char* declared; // the type as the debuggee's source writes it (the name left out)
    const char* text;     // the formatter's text, byte for byte
    bool same_as_c;       // the text is the declared type apart from spaces
};

// Expected texts worked out by hand from each declaration in tests/targets/values/values_types.cpp.
const DeclarationCase kDeclarations[] = {
    {"g_int", "int", "int", true},
    {"g_uint", "unsigned int", "unsigned int", true},
    {"g_char", "char", "char", true},
    {"g_schar", "signed char", "signed char", true},
    {"g_uchar", "unsigned char", "unsigned char", true},
    {"g_short", "short", "short", true},
    {"g_ushort", "unsigned short", "unsigned short", true},
    {"g_long", "long", "long", true},
    {"g_ulong", "unsigned long", "unsigned long", true},
    {"g_llong", "long long", "s64", false},            // the basic table's own names
    {"g_ullong", "unsigned long long", "u64", false},
    {"g_float", "float", "float", true},
    {"g_double", "double", "double", true},
    {"g_bool", "bool", "b8", false},
    {"g_wchar", "wchar_t", "wchar_t", true},

    {"g_const_int", "const int", "const int", true},
    {"g_volatile_int", "volatile int", "volatile int", true},
    {"g_cv_int", "const volatile int", "const volatile int", true},
    {"g_ptr_const_int", "const int*", "const int*", true},
    {"g_const_ptr_int", "int* const", "int *const ", true},
    {"g_const_ptr_const_int", "const int* const", "const int*const ", true},
    {"g_vptr_vint", "volatile int* volatile", "volatile int*volatile ", true},
    {"g_ptr_vptr_const_int", "const int* volatile*", "const int*volatile *", true},
    {"g_ptr_const_ptr_const_char", "const char* const*", "const char*const *", true},
    {"g_ptr_const_foo", "const Foo*", "const Foo *", true},
    {"g_const_int_array", "const int [4]", "const int[4]", true},

    {"g_ptr_int", "int*", "int *", true},
    {"g_ptr_char", "char*", "char *", true},
    {"g_ptr_ptr_int", "int**", "int * *", true},
    {"g_ptr_ptr_ptr_int", "int***", "int * **", true},
    {"g_ptr_ptr_foo", "Foo**", "Foo **", true},

    {"g_array_int", "int [10]", "int [10]", true},
    {"g_array_2_3", "int [2][3]", "int [2][3]", true},
    {"g_array_chars", "char [100]", "char [100]", true},
    {"g_ptr_array_int", "int (*)[10]", "int (*)[10]", true},
    {"g_ptr_array_2_3", "int (*)[2][3]", "int (*)[2][3]", true},
    {"g_array_ptr_int", "int* [5]", "int * [5]", true},
    {"g_array_foo", "Foo [3]", "Foo [3]", true},

    {"g_fp_int_char", "int (*)(int, char)", "int (*)(int, char)", true},
    {"g_fp_void", "void (*)()", "void (*)()", true},
    {"g_fp_foo", "int (*)(Foo*, const char*)", "int (*)(Foo *, const char*)", true},
    {"g_fp_nested", "void (*)(int, void (*)(char))", "void (*)(int, void (*)(char))", true},
    {"g_fp_nested2", "void (*)(void (*)(int (*)(double)), long)", "void (*)(void (*)(int (*)(double)), long)", true},
    {"g_fp_returns_fp", "int (*(*)(int))(char)", "int (*(*)(int))(char)", true},
    {"g_array_fp", "int (*[3])(int)", "int (*[3])(int)", true},
    // The const belongs to each element pointer, not to what the pointers return.
    {"g_array_const_fp", "int (*const [2])(int, int)", "int (*const [2])(int, int)", true},

    // Member pointers write no pointer symbol; a member function's type writes nothing.
    {"g_member_ptr", "int Foo::*", "int", false},
    {"g_member_fn_ptr", "void (Widget::*)(int)", "", false},

    {"g_foo", "Foo", "Foo ", true},
    {"g_widget", "Widget", "Widget ", true},
    {"g_bits", "Bits", "Bits ", true},
    {"g_derived", "Derived", "Derived ", true},
    {"g_color", "Color", "Color", true},
    {"g_ptr_color", "Color*", "Color*", true},
    {"g_shade", "Shade", "Shade", true},
    {"g_thing", "ns::Thing", "ns::Thing ", true},
    {"g_ptr_foo", "Foo*", "Foo *", true},
    {"g_ptr_never", "Never*", "Never *", true},
    {"g_ref_int", "int&", "int &", true},
    {"g_rref_int", "int&&", "int &&", true},
};

TEST_F(ValuesPdb, DeclarationsOfTheDebuggeeFormatByteForByte) {
    for (const DeclarationCase& c : kDeclarations) {
        u32 type = global_type(c.variable);
        ASSERT_NE(type, 0u) << c.variable;
        const char* text = cv_type_name_text(&types, type);
        EXPECT_STREQ(text, c.text) << c.variable << " declared " << c.declared;
        if (c.same_as_c) EXPECT_EQ(without_spaces(text), without_spaces(c.declared)) << c.variable;
    }
}

TEST_F(ValuesPdb, IndexPastTheEndGivesEmptyText) {
    u32 end = kCvFirstTypeIndex + static_cast<u32>(types.count);
    EXPECT_STREQ(cv_type_name_text(&types, end), "");
    EXPECT_STREQ(cv_type_name_text(&types, 0xFFFFFFFFu), "");
    // The text before is not left behind.
    ASSERT_STRNE(cv_type_name_text(&types, global_type("g_fp_nested")), "");
    EXPECT_STREQ(cv_type_name_text(&types, end), "");
}

// Hand-made records for the shapes a compiler seldom writes.
struct MadeCase {
    const char* what;
    const char* text;
};

TEST(TypeNameFormat, HandMadeShapes) {
    TypeTable table;
    u32 empty = table.add(LF_FIELDLIST, {});
    u32 zero_size = table.structure(LF_STRUCTURE, 0, 0, empty, 0, "Empty");
    u32 array_of_empty = table.array(zero_size, 0);
    TypeBytes no_args = {0, 0, 0, 0};
    u32 arglist0 = table.add(LF_ARGLIST, no_args);
    TypeBytes proc;
    auto put32 = [](TypeBytes& b, u32 v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
    };
    put32(proc, 0x74);
    proc.insert(proc.end(), {0, 0, 0, 0}); // calling convention, attributes, parameter count
    put32(proc, arglist0);
    u32 int_procedure = table.add(LF_PROCEDURE, proc);
    u32 flat = table.add(LF_POINTER, [&] {
        TypeBytes b;
        put32(b, 0x74);
        put32(b, 0x100 | 0x0C);
        return b;
    }());
    u32 self_pointer = kCvFirstTypeIndex + static_cast<u32>(table.records.size());
    table.pointer(self_pointer); // a damaged record that points at itself
    u32 interface_type = table.structure(LF_INTERFACE, 0, 0, empty, 4, "IThing");
    TypeView view(table);
    const TpiView* v = &view.view;

    EXPECT_STREQ(cv_type_name_text(v, array_of_empty), "Empty []");
    EXPECT_STREQ(cv_type_name_text(v, int_procedure), "int ()");
    EXPECT_STREQ(cv_type_name_text(v, flat), "int flat *");
    EXPECT_STREQ(cv_type_name_text(v, interface_type), "");
    EXPECT_STREQ(cv_type_name_text(v, self_pointer), "");
}

// A table of function pointers whose arguments point to one structure with a long name.
struct LongDeclaration {
    TypeTable table;
    std::string name;
    u32 function_pointer = 0;
    std::string whole; // the declaration, built here from its parts

    LongDeclaration(u64 name_length, u32 count) {
        u32 empty = table.add(LF_FIELDLIST, {});
        name = std::string(name_length, 'L') + "\xC3\xA9"; // ends in a two-byte sequence
        u32 pointer = table.pointer(table.structure(LF_STRUCTURE, 0, 0, empty, 4, name));
        TypeBytes args = {static_cast<u8>(count), 0, 0, 0};
        for (u32 i = 0; i < count; ++i)
            for (int b = 0; b < 4; ++b) args.push_back(static_cast<u8>(pointer >> (8 * b)));
        u32 arglist = table.add(LF_ARGLIST, args);
        TypeBytes proc = {0x03, 0, 0, 0, 0, 0, static_cast<u8>(count), 0};
        for (int b = 0; b < 4; ++b) proc.push_back(static_cast<u8>(arglist >> (8 * b)));
        function_pointer = table.pointer(table.add(LF_PROCEDURE, proc));
        whole = "void (*)(";
        for (u32 i = 0; i < count; ++i) whole += (i ? ", " : "") + name + " *";
        whole += ")";
    }
};

// The pieces of a declaration take several times its length: one that fits the buffer comes out
// whole even when its pieces did not fit.
TEST(TypeNameFormat, DeclarationsWhosePiecesOverflowComeOutWhole) {
    LongDeclaration d(150, 8);
    ASSERT_LT(d.whole.size(), static_cast<size_t>(kTypeNameBufferSize));
    ASSERT_GT(3 * d.whole.size(), static_cast<size_t>(kTypeNameBufferSize));
    TypeView view(d.table);
    EXPECT_EQ(std::string(cv_type_name_text(&view.view, d.function_pointer)), d.whole);
    TypeNameBuffer* buffer = typename_thread_buffer();
    EXPECT_EQ(buffer->length, d.whole.size());
}

// A declaration longer than the buffer keeps its start and ends in "...", never past the buffer and
// never inside a UTF-8 sequence.
TEST(TypeNameFormat, LongTextsAreCutInsideTheBuffer) {
    LongDeclaration d(700, 8);
    ASSERT_GT(d.whole.size(), static_cast<size_t>(kTypeNameBufferSize));
    TypeView view(d.table);
    TypeNameBuffer* buffer = typename_thread_buffer();
    memset(buffer->text, 0x5A, sizeof buffer->text);
    const char* text = cv_type_name_text(&view.view, d.function_pointer);
    EXPECT_EQ(text, buffer->text);
    EXPECT_LT(buffer->length, kTypeNameBufferSize);
    std::string cut(text);
    ASSERT_GE(cut.size(), 3u);
    EXPECT_LE(cut.size(), static_cast<size_t>(kTypeNameBufferSize - 1));
    EXPECT_GE(cut.size(), static_cast<size_t>(kTypeNameBufferSize - 1 - 4));
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    std::string kept = cut.substr(0, cut.size() - 3);
    EXPECT_EQ(d.whole.compare(0, kept.size(), kept), 0) << "not a start of the declaration";
    EXPECT_NE(static_cast<u8>(d.whole[kept.size()]) & 0xC0, 0x80) << "cut inside a UTF-8 sequence";

    // A short type formats whole again after a cut.
    TypeTable table;
    u32 empty = table.add(LF_FIELDLIST, {});
    u32 small = table.pointer(table.structure(LF_STRUCTURE, 0, 0, empty, 4, "Small"));
    TypeView small_view(table);
    EXPECT_STREQ(cv_type_name_text(&small_view.view, small), "Small *");
}

} // namespace
