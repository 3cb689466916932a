// The basic-type tables checked against this ABI's own C types, and the names the tables give.
#include <gtest/gtest.h>
#include <string.h>

#include <type_traits>

#include "symbols/cv_basic_types.h"

namespace {

// One expected row: a CodeView basic-type index with the size and signedness this compiler gives
// the named C type; `what` is only the trace text for a failing row.
struct CTypeRow {
    u32 index;
    u64 size;    // sizeof of the matching C type on this ABI
    bool is_signed;
    const char* what;
};

// The expected size and signedness come from sizeof and std::is_signed when this test is compiled,
// not from written numbers, so the rows follow whatever ABI builds the test; #T turns the type
// into the trace text.
#define C_ROW(index, T) {index, sizeof(T), std::is_signed<T>::value, #T}
// Rows whose CodeView meaning is exactly a C type of this compiler.
const CTypeRow kCTypes[] = {
    C_ROW(0x10, signed char),   C_ROW(0x11, short),          C_ROW(0x12, long),
    C_ROW(0x13, long long),     C_ROW(0x20, unsigned char),  C_ROW(0x21, unsigned short),
    C_ROW(0x22, unsigned long), C_ROW(0x23, unsigned long long), C_ROW(0x68, int8_t),
    C_ROW(0x69, uint8_t),       C_ROW(0x70, char),           C_ROW(0x72, int16_t),
    C_ROW(0x73, uint16_t),      C_ROW(0x74, int),            C_ROW(0x75, unsigned int),
    C_ROW(0x76, int64_t),       C_ROW(0x77, uint64_t),       C_ROW(0x40, float),
    C_ROW(0x41, double),        C_ROW(0x78, __int128),       C_ROW(0x79, unsigned __int128),
};
#undef C_ROW

// Sizes must match for every row. Signedness is compared with C++ only where the table itself
// reports the index as integral.
TEST(CvBasicTypes, SizesAndSignednessMatchTheCompilersTypes) {
    for (const CTypeRow& row : kCTypes) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(cv_basic_size(row.index), row.size);
        // The floats and 128-bit types count as unsigned in the table, whatever C++ says.
        bool plain_integer = cv_basic_is_integral(row.index);
        // For the rows that are not integral (0x40, 0x41, 0x78, 0x79), the table must say
        // unsigned. For float, std::is_signed is true, yet the expected answer is false.
        if (plain_integer) EXPECT_EQ(cv_basic_is_signed(row.index), row.is_signed);
        else EXPECT_FALSE(cv_basic_is_signed(row.index));
    }
    // Types whose C++ counterpart is unsigned while the table calls them signed (the table wins).
    EXPECT_EQ(cv_basic_size(0x71), sizeof(wchar_t));
    EXPECT_EQ(cv_basic_size(0x7A), sizeof(char16_t));
    EXPECT_EQ(cv_basic_size(0x7B), sizeof(char32_t));
    EXPECT_EQ(cv_basic_size(0x30), sizeof(bool));
    EXPECT_TRUE(cv_basic_is_signed(0x30));
    EXPECT_TRUE(cv_basic_is_signed(0x71));
    EXPECT_FALSE(cv_basic_is_signed(0x75));
    EXPECT_FALSE(cv_basic_is_signed(0x14));
    EXPECT_FALSE(cv_basic_is_signed(0x78));
}

// The expected answer is worked out by leaving out the float, double and 128-bit rows. Every other
// C row must be integral.
TEST(CvBasicTypes, IntegralOnlyForTheIntegerFamilies) {
    for (const CTypeRow& row : kCTypes) {
        SCOPED_TRACE(row.what);
        bool integer = row.index != 0x40 && row.index != 0x41 && row.index != 0x78 && row.index != 0x79;
        EXPECT_EQ(cv_basic_is_integral(row.index), integer);
    }
    // Indices outside kCTypes that must not count as integral. These include the 0x30 to 0x33 run,
    // 0x7A to 0x7C, 0x14, 0x24 and 0x42, and the pointer form 0x674.
    for (u32 index : {0x30u, 0x31u, 0x32u, 0x33u, 0x7Au, 0x7Bu, 0x7Cu, 0x14u, 0x24u, 0x42u, 0x674u})
        EXPECT_FALSE(cv_basic_is_integral(index)) << std::hex << index;
    EXPECT_TRUE(cv_basic_is_integral(0x08));
}

// Scans every index below 0x1000. Each one the table calls a pointer must have pointer size and
// must point at the index's low byte, so 0x0674 points at 0x74.
TEST(CvBasicTypes, PointerSetHasSizeOfAPointerAndItsLowBytePointee) {
    int pointers = 0;
    for (u32 index = 0; index < 0x1000; ++index) {
        if (!cv_basic_is_pointer(index)) continue;
        ++pointers;
        SCOPED_TRACE(index);
        EXPECT_EQ(cv_basic_size(index), sizeof(void*));
        EXPECT_EQ(cv_basic_pointee(index), index & 0xFF);
        // Every pointee is a listed type with a name of its own.
        EXPECT_STRNE(cv_basic_type_name(cv_basic_pointee(index)), "TBI");
    }
    // 0x0103 plus the 64-bit forms of 2 + 4 + 4 + 4 + 3 + 2 + 12 listed types.
    EXPECT_EQ(pointers, 1 + 31);
    EXPECT_EQ(cv_basic_pointee(0x0103), 0x03u);
    EXPECT_EQ(cv_basic_pointee(0x0603), 0x03u);
    EXPECT_FALSE(cv_basic_is_pointer(0x067C));
    // Bits above the low 12 turn any index into a non-pointer, even when its low 12 bits form a
    // listed pointer. For example, 0x1674 has the low bits 0x674 but is not a pointer.
    EXPECT_FALSE(cv_basic_is_pointer(0x0674 + 0x1000));
    EXPECT_FALSE(cv_basic_is_pointer(0x1603));
    EXPECT_EQ(cv_basic_size(0x067C), 0u);
}

// Indices the table leaves unsized give 0. So do the listed index 0x0414 and anything from 0x1000
// up, such as 0x1074.
TEST(CvBasicTypes, SizesOfUnsizedAndWideTypes) {
    EXPECT_EQ(cv_basic_size(0x03), 0u);
    EXPECT_EQ(cv_basic_size(0x00), 0u);
    EXPECT_EQ(cv_basic_size(0x42), 10u);
    EXPECT_EQ(cv_basic_size(0x14), 16u);
    EXPECT_EQ(cv_basic_size(0x0214), 8u);
    EXPECT_EQ(cv_basic_size(0x0414), 0u);
    EXPECT_EQ(cv_basic_size(0x1074), 0u);
}

// Each listed 64-bit pointer 0x06xx is named after its pointee plus " *" in both tables. 0x0610
// and 0x0642 are skipped because their names do not follow that rule. 0x10 is "signed char", yet
// 0x0610 is "char *", and 0x0642 displays as "TBI".
TEST(CvBasicTypes, SixtyFourBitPointerNamesArePointeeNameAndStar) {
    for (u32 index = 0x0600; index < 0x0700; ++index) {
        if (!cv_basic_is_pointer(index) || index == 0x0610 || index == 0x0642) continue;
        SCOPED_TRACE(index);
        std::string formatter = std::string(cv_basic_type_name(index & 0xFF)) + " *";
        std::string display = std::string(cv_basic_type_display_name(index & 0xFF).text) + " *";
        EXPECT_EQ(formatter, cv_basic_type_name(index));
        EXPECT_EQ(display, cv_basic_type_display_name(index).text);
    }
}

struct NameRow {
    u32 index;
    const char* formatter;
    const char* display;
};

// The text is compared exactly, so the spellings the two tables use (such as "octet" and "octect")
// and their "TBI" fallbacks are pinned as they stand.
TEST(CvBasicTypes, NamesWhereTheTwoTablesDiffer) {
    const NameRow rows[] = {
        {0x0103, "void *", "TBI"},
        {0x0610, "char *", "char *"},
        {0x0010, "signed char", "signed char"},
        {0x0642, "f80 *", "TBI"},
        {0x0042, "f80", "TBI"},
        {0x0014, "octet", "octect"},
        {0x0024, "unsigned octet", "unsigned octect"},
        {0x0614, "TBI", "octect near*"},
        {0x0624, "TBI", "unsigned octect near*"},
        {0x0114, "octet near*", "TBI"},
        {0x0524, "32pfuoct", "TBI"},
        {0x007C, "char8_t", "TBI"},
        {0x067C, "TBI", "TBI"},
        {0x0007, "not translated by cvpack", "TBI"},
        {0x0004, "TBI", "TBI"},
        {0x0FFF, "TBI", "TBI"},
        {0x1000, "TBI", "TBI"},
    };
    for (const NameRow& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_STREQ(cv_basic_type_name(row.index), row.formatter);
        EXPECT_STREQ(cv_basic_type_display_name(row.index).text, row.display);
    }
}

// The length field must equal strlen of the text; 0x14 gives "octect", which is 6 bytes. The scan
// goes past 0x1000 to check that both name functions return non-null text for indices out of range
// too.
TEST(CvBasicTypes, DisplayNameLengthIsTheTextLength) {
    EXPECT_EQ(cv_basic_type_display_name(0x14).length, 6u);
    for (u32 index = 0; index < 0x1100; ++index) {
        CvBasicDisplayName name = cv_basic_type_display_name(index);
        ASSERT_NE(name.text, nullptr);
        EXPECT_EQ(name.length, strlen(name.text));
        ASSERT_NE(cv_basic_type_name(index), nullptr);
    }
}

} // namespace
