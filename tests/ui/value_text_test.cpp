// Values of basic types, characters, bit-fields and SIMD lanes as the watch windows show them.
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "ui/watch/value_text.h"

namespace {

// Short names for the format flags so each case table keeps one row per case. kNone is the
// default, which the tables show as decimal for integers and as the plain number for floats.
constexpr u32 kNone = 0, kX = kFormatHex, kUX = kFormatHexUpper, kB = kFormatBinary, kD = kFormatDecimal;

// Copies the low bytes of value into a zeroed 16-byte buffer, so a formatter that reads up to 16
// bytes stays inside the vector. A size above 8 copies only the 8 bytes a u64 has, and the rest
// stays zero. On a little-endian host, BytesOf(0x1234, 2) gives 34 12 followed by zeros.
std::vector<u8> BytesOf(u64 value, u32 size) {
    std::vector<u8> bytes(16, 0);
    memcpy(bytes.data(), &value, size < 8 ? size : 8);
    return bytes;
}

// Formats into a 256-byte buffer and builds the string from the count written to n, not from a
// terminator, because FormatBasicTypeValue does not terminate its text. n is preset to a nonzero
// value, so an empty result means the formatter itself wrote 0. The function's return value
// reaches the caller only through size.
std::string Basic(u32 type, const std::vector<u8>& bytes, u32 flags, u64* size = nullptr) {
    char text[256];
    u32 n = 12345;
    u64 s = FormatBasicTypeValue(text, sizeof(text), type, bytes.data(), flags, &n);
    if (size) *size = s;
    return std::string(text, n);
}

// One row of the integer table: type code, raw value laid out by BytesOf, flags, expected text,
// and the size FormatBasicTypeValue must return.
struct BasicCase {
    u32 type;
    u64 value;
    u32 flags;
    const char* text;
    u64 size;
};

// Signed limits appear as the limit's name with the value in the chosen radix in parentheses. kUX
// changes only the hex digits and keeps the lower-case 0x prefix. Binary names no limit and splits
// bytes with apostrophes. kD matches kNone. Some codes print hex padded to their full width
// whatever the flag, and others print true/false for any nonzero byte pattern.
TEST(BasicTypeValueText, IntegersInEveryRadixWithTheirLimitsNamed) {
    const BasicCase cases[] = {
        {0x74, 0x80000000, kNone, "INT_MIN (-2147483648)", 4},
        {0x74, 0x80000000, kX, "INT_MIN (0x80000000)", 4},
        {0x74, 0x80000000, kUX, "INT_MIN (0x80000000)", 4},
        {0x74, 0x80000000, kB, "0b10000000'00000000'00000000'00000000", 4},
        {0x74, 0x7FFFFFFF, kNone, "INT_MAX (2147483647)", 4},
        {0x74, 0x7FFFFFFF, kX, "INT_MAX (0x7fffffff)", 4},
        {0x74, 0x7FFFFFFF, kUX, "INT_MAX (0x7FFFFFFF)", 4},
        {0x74, 42, kNone, "42", 4},
        {0x74, 42, kD, "42", 4},
        {0x74, 42, kX, "0x2a", 4},
        {0x74, 42, kUX, "0x2A", 4},
        {0x74, 42, kB, "0b00000000'00000000'00000000'00101010", 4},
        {0x74, 0xFFFFFFFF, kNone, "-1", 4},
        {0x74, 0xFFFFFFFF, kX, "0xffffffff", 4},
        {0x12, 0x80000000, kNone, "LONG_MIN (-2147483648)", 4},
        {0x12, 0x7FFFFFFF, kUX, "LONG_MAX (0x7FFFFFFF)", 4},
        {0x11, 0x8000, kNone, "SHRT_MIN (-32768)", 2},
        {0x72, 0x8000, kX, "SHRT_MIN (0x8000)", 2},
        {0x11, 0x7FFF, kNone, "SHRT_MAX (32767)", 2},
        {0x72, 0x7FFF, kUX, "SHRT_MAX (0x7FFF)", 2},
        {0x11, 0x1234, kNone, "4660", 2},
        {0x11, 0x1234, kB, "0b00010010'00110100", 2},
        {0x11, 0xFFFF, kNone, "-1", 2},
        {0x13, 0x8000000000000000ull, kNone, "LLONG_MIN (-9223372036854775808)", 8},
        {0x76, 0x8000000000000000ull, kX, "LLONG_MIN (0x8000000000000000)", 8},
        {0x76, 0x7FFFFFFFFFFFFFFFull, kNone, "LLONG_MAX (9223372036854775807)", 8},
        {0x13, 0x7FFFFFFFFFFFFFFFull, kX, "LLONG_MAX (0x7fffffffffffffff)", 8},
        {0x13, 0x7FFFFFFFFFFFFFFFull, kUX, "LLONG_MAX (0x7FFFFFFFFFFFFFFF)", 8},
        {0x20, 255, kNone, "255", 1},
        {0x69, 255, kX, "0xff", 1},
        {0x69, 255, kUX, "0xFF", 1},
        {0x20, 255, kB, "0b11111111", 1},
        {0x20, 0, kX, "0x0", 1},
        {0x68, 0xFF, kNone, "-1", 1},
        {0x68, 0xFF, kX, "0xff", 1},
        {0x68, 0x80, kNone, "-128", 1},
        {0x21, 65535, kNone, "USHRT_MAX (65535)", 2},
        {0x73, 65535, kX, "USHRT_MAX (0xffff)", 2},
        {0x73, 65535, kUX, "USHRT_MAX (0xFFFF)", 2},
        {0x21, 65534, kNone, "65534", 2},
        {0x73, 65534, kUX, "0xFFFE", 2},
        {0x22, 0xFFFFFFFF, kNone, "ULONG_MAX (4294967295)", 4},
        {0x22, 0xFFFFFFFF, kX, "ULONG_MAX (0xffffffff)", 4},
        {0x75, 0xFFFFFFFF, kNone, "UINT_MAX (4294967295)", 4},
        {0x75, 0xFFFFFFFF, kUX, "UINT_MAX (0xFFFFFFFF)", 4},
        {0x75, 7, kNone, "7", 4},
        {0x23, ~0ull, kNone, "ULLONG_MAX (18446744073709551615)", 8},
        {0x77, ~0ull, kX, "ULLONG_MAX (0xffffffffffffffff)", 8},
        {0x77, ~0ull, kUX, "ULLONG_MAX (0xFFFFFFFFFFFFFFFF)", 8},
        {0x77, 0x1234ABCD5678ull, kNone, "20017429960312", 8},
        {0x77, 0x1234ABCD5678ull, kX, "0x1234abcd5678", 8},
        {0x77, 0x1234ABCD5678ull, kUX, "0x1234ABCD5678", 8},
        {0x08, 0x80004005, kNone, "0x80004005", 4},
        {0x08, 0x80004005, kX, "0x80004005", 4},
        {0x08, 5, kUX, "0x00000005", 4},
        {0x08, 5, kB, "0b00000000'00000000'00000000'00000101", 4},
        {0x30, 0, kNone, "false", 1},
        {0x30, 1, kNone, "true", 1},
        {0x30, 2, kB, "true", 1},
        {0x31, 0x100, kNone, "true", 2},
        {0x32, 0x01000000, kX, "true", 4},
        {0x33, 0, kNone, "false", 8},
        {0x14, 5, kNone, "Unknown Type", 16},
        {0x78, 5, kX, "Unknown Type", 16},
        {0x79, 5, kB, "Unknown Type", 16},
        {0x603, 0x7FF6A1B21000ull, kNone, "0x00007FF6A1B21000", 8},
        {0x674, 0x7FF6A1B21000ull, kX, "0x00007FF6A1B21000", 8},
        {0x610, 0x1000, kB, "0b00000000'00000000'00000000'00000000'00000000'00000000'00010000'00000000", 8},
        {0x614, 0x1000, kB, "0x0000000000001000", 8},
        {0x679, 0x1000, kNone, "0x0000000000001000", 8},
    };
    // Every value is laid out in 8 bytes whatever its width, so each row also checks that the
    // formatter reads only its own width. For example, 0x8000 read as 2 bytes becomes SHRT_MIN,
    // not 32768.
    for (const BasicCase& c : cases) {
        u64 size = 0;
        EXPECT_EQ(Basic(c.type, BytesOf(c.value, 8), c.flags, &size), c.text)
            << std::hex << "type 0x" << c.type << " value 0x" << c.value << " flags 0x" << c.flags;
        // The returned size is the value's width in bytes. It is 16 for the rows that print
        // Unknown Type.
        EXPECT_EQ(size, c.size) << std::hex << "type 0x" << c.type;
    }
}

// For these codes the text is empty and the size is 0. size is preset to 99 so that a returned 0
// is actually observed.
TEST(BasicTypeValueText, TypesItDoesNotFormatGiveNothing) {
    for (u32 type : {0x00u, 0x03u, 0x24u, 0x42u, 0x7Au, 0x7Bu, 0x0642u, 0x067Au, 0x067Bu, 0x1000u}) {
        u64 size = 99;
        EXPECT_EQ(Basic(type, BytesOf(1, 8), kNone, &size), "") << std::hex << type;
        EXPECT_EQ(size, 0u) << std::hex << type;
    }
}

// Puts the float's 4 bytes at the start of a zeroed 16-byte buffer, in the same layout as BytesOf.
std::vector<u8> FloatBytes(float f) {
    std::vector<u8> bytes(16, 0);
    memcpy(bytes.data(), &f, 4);
    return bytes;
}

// Same layout as FloatBytes, with the 8 bytes of a double.
std::vector<u8> DoubleBytes(double d) {
    std::vector<u8> bytes(16, 0);
    memcpy(bytes.data(), &d, 8);
    return bytes;
}

// Floats print with nine significant digits (0.1f becomes 0.100000001) and doubles with seventeen.
// kX and kUX give the C hex-float form, with kUX upper-casing the prefix, digits and exponent
// letter. kB gives the bit pattern, high byte first. The largest and smallest normal values are
// named, with a leading minus for negatives.
TEST(BasicTypeValueText, FloatsWithTheirLimitsAndNeverANameForNaN) {
    struct FloatCase {
        float value;
        u32 flags;
        const char* text;
    } cases[] = {
        {1.5f, kNone, "1.5"},
        {0.1f, kNone, "0.100000001"},
        {3.14159265f, kNone, "3.14159274"},
        {1e10f, kNone, "1e+10"},
        {1.5f, kX, "0x1.8p+0"},
        {1.5f, kUX, "0X1.8P+0"},
        {1.5f, kB, "0b00111111'11000000'00000000'00000000"},
        {FLT_MAX, kNone, "FLT_MAX (3.40282347e+38)"},
        {-FLT_MAX, kNone, "-FLT_MAX (-3.40282347e+38)"},
        {FLT_MIN, kNone, "FLT_MIN (1.17549435e-38)"},
        {-FLT_MIN, kNone, "-FLT_MIN (-1.17549435e-38)"},
        {FLT_MAX, kX, "FLT_MAX (0x1.fffffep+127)"},
        {FLT_MIN, kUX, "FLT_MIN (0X1P-126)"},
    };
    for (const FloatCase& c : cases) EXPECT_EQ(Basic(0x40, FloatBytes(c.value), c.flags), c.text) << c.text;
    // NaN is compared against snprintf with %.9g, so the check holds for whatever text the C
    // library writes for NaN. The text must not contain a FLT name.
    std::string nan_text = Basic(0x40, FloatBytes(NAN), kNone);
    EXPECT_EQ(nan_text.find("FLT"), std::string::npos);
    char plain[64];
    snprintf(plain, sizeof(plain), "%.9g", static_cast<double>(NAN));
    EXPECT_EQ(nan_text, plain);

    struct DoubleCase {
        double value;
        u32 flags;
        const char* text;
    } doubles[] = {
        {0.1, kNone, "0.10000000000000001"},
        {1.0, kNone, "1"},
        {1.0, kX, "0x1p+0"},
        {DBL_MAX, kNone, "DBL_MAX (1.7976931348623157e+308)"},
        {-DBL_MAX, kX, "-DBL_MAX (-0x1.fffffffffffffp+1023)"},
        {DBL_MAX, kUX, "DBL_MAX (0X1.FFFFFFFFFFFFFP+1023)"},
        {DBL_MIN, kNone, "DBL_MIN (2.2250738585072014e-308)"},
        {-DBL_MIN, kNone, "-DBL_MIN (-2.2250738585072014e-308)"},
    };
    for (const DoubleCase& c : doubles) EXPECT_EQ(Basic(0x41, DoubleBytes(c.value), c.flags), c.text) << c.text;
}

// The buffer holds 8 bytes but only 5 are offered. The text is cut to "INT_M", n reports 5, the
// return value is still the value size 4, and text[5] keeps its '#', so nothing is written past
// the capacity, not even a terminator.
TEST(BasicTypeValueText, TextIsCutAtTheCapacityAndNotTerminated) {
    char text[8];
    memset(text, '#', sizeof(text));
    u32 n = 0;
    std::vector<u8> bytes = BytesOf(0x80000000, 4);
    EXPECT_EQ(FormatBasicTypeValue(text, 5, 0x74, bytes.data(), kNone, &n), 4u);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(text, 5), "INT_M");
    EXPECT_EQ(text[5], '#');
}

// BasicTypeSize gives the byte width used when a value is edited. The row for 0 collects codes it
// gives no width for.
TEST(BasicTypeSizeTable, SizesOfValueEdits) {
    struct {
        u64 size;
        std::vector<u32> types;
    } rows[] = {
        {1, {0x10, 0x20, 0x30, 0x68, 0x69, 0x70}},
        {2, {0x11, 0x21, 0x31, 0x71, 0x72, 0x73, 0x7A}},
        {4, {0x08, 0x12, 0x22, 0x32, 0x40, 0x74, 0x75, 0x7B}},
        {8, {0x13, 0x23, 0x33, 0x41, 0x76, 0x77, 0x603, 0x608, 0x610, 0x614, 0x620, 0x624, 0x630, 0x633, 0x640, 0x641,
             0x668, 0x669, 0x670, 0x67B}},
        {16, {0x14, 0x24, 0x78, 0x79}},
        {0, {0x7C, 0x42, 0x642, 0x103, 0x03, 0x00, 0x615, 0x634, 0x67C, 0x1003}},
    };
    for (const auto& row : rows)
        for (u32 type : row.types) EXPECT_EQ(BasicTypeSize(type), row.size) << std::hex << type;
}

// Unlike FormatBasicTypeValue, FormatCharValue terminates its text. The returned count must equal
// strlen, so the count and the terminator agree.
std::string Char(i8 c, u32 flags) {
    char text[64];
    i32 n = FormatCharValue(text, sizeof(text), flags, c);
    EXPECT_EQ(static_cast<size_t>(n), strlen(text));
    return text;
}

// The number comes first in the chosen radix, with hex and binary padded to a full byte (0x0a),
// then the quoted character. Characters that have a C escape are escaped, including quote, double
// quote, backslash and question mark. A byte below 32 with no escape (1) and a negative byte
// (0xE9) show only the number. 0x7F is quoted raw.
TEST(CharValueText, NumberThenCharacterWithEscapes) {
    struct {
        i8 c;
        u32 flags;
        const char* text;
    } cases[] = {
        {0, kNone, "0 '\\0'"},
        {0, kX, "0x00 '\\0'"},
        {0, kUX, "0x00 '\\0'"},
        {0, kB, "0b00000000 '\\0'"},
        {65, kNone, "65 'A'"},
        {65, kX, "0x41 'A'"},
        {65, kB, "0b01000001 'A'"},
        {74, kX, "0x4a 'J'"},
        {74, kUX, "0x4A 'J'"},
        {10, kNone, "10 '\\n'"},
        {10, kX, "0x0a '\\n'"},
        {10, kUX, "0x0A '\\n'"},
        {10, kB, "0b00001010 '\\n'"},
        {9, kNone, "9 '\\t'"},
        {13, kNone, "13 '\\r'"},
        {7, kNone, "7 '\\a'"},
        {8, kNone, "8 '\\b'"},
        {11, kNone, "11 '\\v'"},
        {12, kNone, "12 '\\f'"},
        {92, kNone, "92 '\\\\'"},
        {92, kX, "0x5c '\\\\'"},
        {39, kNone, "39 '\\''"},
        {34, kX, "0x22 '\\\"'"},
        {63, kUX, "0x3F '\\?'"},
        {32, kNone, "32 ' '"},
        {1, kNone, "1"},
        {1, kX, "0x01"},
        {1, kB, "0b00000001"},
        {static_cast<i8>(0xE9), kNone, "-23"},
        {static_cast<i8>(0xE9), kX, "0xe9"},
        {static_cast<i8>(0xE9), kUX, "0xE9"},
        {static_cast<i8>(0xE9), kB, "0b11101001"},
        {0x7F, kNone, "127 '\x7f'"},
    };
    for (const auto& c : cases) EXPECT_EQ(Char(c.c, c.flags), c.text) << static_cast<int>(c.c) << " " << c.flags;
    // Two type codes sent through FormatBasicTypeValue give the same text as FormatCharValue.
    std::vector<u8> byte = BytesOf(65, 1);
    EXPECT_EQ(Basic(0x70, byte, kX), "0x41 'A'");
    EXPECT_EQ(Basic(0x7C, byte, kNone), "65 'A'");
}

// Same check as Char, for one 16-bit code unit. FormatWCharValue also terminates its text.
std::string WChar(u16 c, u32 flags) {
    char text[64];
    i32 n = FormatWCharValue(text, sizeof(text), flags, c);
    EXPECT_EQ(static_cast<size_t>(n), strlen(text));
    return text;
}

// Hex pads to four digits. The character is written as UTF-8, so 0x20AC quotes the three bytes E2
// 82 AC. Unlike the narrow formatter, code unit 1 is quoted raw rather than left as a bare number.
TEST(CharValueText, WideCharactersAreAlwaysShownInUtf8) {
    struct {
        u16 c;
        u32 flags;
        const char* text;
    } cases[] = {
        {0, kNone, "0 '\\0'"},
        {0, kX, "0x0000 '\\0'"},
        {0, kUX, "0x0000 '\\0'"},
        {0, kB, "0b00000000`00000000 '\\0'"},
        {0x41, kNone, "65 'A'"},
        {0x41, kX, "0x0041 'A'"},
        {0x41, kB, "0b00000000'01000001 'A'"},
        {0x20AC, kNone, "8364 '\xE2\x82\xAC'"},
        {0x20AC, kX, "0x20ac '\xE2\x82\xAC'"},
        {0x20AC, kUX, "0x20AC '\xE2\x82\xAC'"},
        {0x20AC, kB, "0b00100000'10101100 '\xE2\x82\xAC'"},
        {10, kNone, "10 '\\n'"},
        {10, kX, "0x000a '\\n'"},
        {92, kUX, "0x005C '\\\\'"},
        {1, kNone, "1 '\x01'"},
    };
    for (const auto& c : cases) EXPECT_EQ(WChar(c.c, c.flags), c.text) << c.c << " " << c.flags;
    // A 2-byte code sent through FormatBasicTypeValue reaches the same wide-character text.
    EXPECT_EQ(Basic(0x71, BytesOf(0x41, 2), kNone), "65 'A'");
}

// FormatBinaryBytes treats the bytes as little-endian and writes the last byte first, eight digits
// per byte, with apostrophes between bytes. For example, {0x34, 0x12} gives 0b00010010'00110100.
// The return value is the count written.
TEST(BinaryText, BytesMostSignificantFirst) {
    char text[64];
    u8 one[] = {0x05};
    u8 two[] = {0x34, 0x12};
    u8 four[] = {0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(std::string(text, FormatBinaryBytes(text, sizeof(text), one, 1)), "0b00000101");
    EXPECT_EQ(std::string(text, FormatBinaryBytes(text, sizeof(text), two, 2)), "0b00010010'00110100");
    EXPECT_EQ(std::string(text, FormatBinaryBytes(text, sizeof(text), four, 4)),
              "0b10000000'00000000'00000000'00000000");
    // A buffer too small keeps what fits and writes nothing past it.
    char small[8];
    memset(small, '#', sizeof(small));
    // With capacity 6 it writes "0b0001", returns 6, and leaves bytes 6 and 7 as '#'.
    EXPECT_EQ(FormatBinaryBytes(small, 6, two, 2), 6);
    EXPECT_EQ(std::string(small, 8), "0b0001##");
}

// Binary shows exactly width bits, grouped in eights from the low end: 12 bits give 1010'10111100.
// A signed field is sign-extended from its width, so three one-bits print as -1. Signed hex prints
// the whole unit of size bytes, for example 0xffffffff for a 4-byte unit.
TEST(BitfieldText, ValuesByFlags) {
    struct {
        u64 value;
        u8 is_signed;
        u32 size;
        u8 width;
        u32 flags;
        const char* text;
    } cases[] = {
        {5, 0, 4, 3, kB, "0b101"},
        {0xABC, 0, 4, 12, kB, "0b1010'10111100"},
        {0x1234, 0, 4, 16, kB, "0b00010010'00110100"},
        {1, 0, 4, 1, kB, "0b1"},
        {0, 0, 4, 9, kB, "0b0'00000000"},
        {0x1FFFF, 0, 4, 17, kB, "0b1'11111111'11111111"},
        {5, 0, 4, 3, kNone, "5"},
        {~0ull, 1, 4, 3, kNone, "-1"},
        {~0ull, 1, 4, 3, kX, "0xffffffff"},
        {~0ull, 1, 4, 3, kB, "0b111"},
        {0xAB, 0, 4, 8, kUX, "0xAB"},
        {0x123456789Aull, 0, 8, 40, kNone, "78187493530"},
        // Fields of 8-byte units keep their upper half in hexadecimal.
        {0x123456789Aull, 0, 8, 40, kX, "0x123456789a"},
        {0x123456789Aull, 0, 8, 40, kUX, "0x123456789A"},
        {~0ull, 1, 8, 40, kX, "0xffffffffffffffff"},
    };
    // The buffer starts full of '#' and is compared with EXPECT_STREQ, so FormatIntegerByFlags
    // must terminate its text.
    for (const auto& c : cases) {
        char text[128];
        memset(text, '#', sizeof(text));
        FormatIntegerByFlags(text, sizeof(text), c.value, c.is_signed, c.size, c.width, c.flags);
        EXPECT_STREQ(text, c.text);
    }
}

// Byte i holds i, so each lane's value shows which bytes it took.
std::vector<u8> Sequence(u32 count) {
    std::vector<u8> bytes(count);
    for (u32 i = 0; i < count; i++) bytes[i] = static_cast<u8>(i);
    return bytes;
}

// Wraps a 512-byte buffer in a TextBuilder and keeps exactly b.length characters.
std::string Lanes(const u8* bytes, u32 lane_kind, u32 flags) {
    char text[512];
    TextBuilder b = TextBuilderOn(text, sizeof(text));
    FormatVectorLanes(&b, bytes, lane_kind, flags);
    return std::string(text, b.length);
}

// The lane kind picks the element type, and lanes are listed highest first, each padded to a fixed
// width. For 16-bit lanes, the top lane is bytes 0E 0F, which is 0x0F0E = 3854. Kind 0 prints the
// two 8-byte halves in hex joined by '-'. Kind 11 writes nothing. kX and kUX give zero-padded hex
// lanes separated by single spaces.
TEST(VectorLaneText, EveryLaneKindHighestLaneFirst) {
    std::vector<u8> seq = Sequence(16);
    EXPECT_EQ(Lanes(seq.data(), 0, 0), "0F0E0D0C0B0A0908-0706050403020100");
    EXPECT_EQ(Lanes(seq.data(), 3, 0), "  15   14   13   12   11   10    9    8    7    6    5    4    3    2    1    0");
    EXPECT_EQ(Lanes(seq.data(), 4, 0), "  3854   3340   2826   2312   1798   1284    770    256");
    EXPECT_EQ(Lanes(seq.data(), 5, 0), "  252579084   185207048   117835012    50462976");
    EXPECT_EQ(Lanes(seq.data(), 6, 0), " 1084818905618843912   506097522914230528");
    EXPECT_EQ(Lanes(seq.data(), 7, 0), " 15  14  13  12  11  10   9   8   7   6   5   4   3   2   1   0");
    EXPECT_EQ(Lanes(seq.data(), 7, kX), "0f 0e 0d 0c 0b 0a 09 08 07 06 05 04 03 02 01 00");
    EXPECT_EQ(Lanes(seq.data(), 8, 0), " 3854  3340  2826  2312  1798  1284   770   256");
    EXPECT_EQ(Lanes(seq.data(), 8, kUX), "0F0E 0D0C 0B0A 0908 0706 0504 0302 0100");
    EXPECT_EQ(Lanes(seq.data(), 9, 0), " 252579084  185207048  117835012   50462976");
    EXPECT_EQ(Lanes(seq.data(), 9, kUX), "0F0E0D0C 0B0A0908 07060504 03020100");
    EXPECT_EQ(Lanes(seq.data(), 10, 0), "1084818905618843912  506097522914230528");
    EXPECT_EQ(Lanes(seq.data(), 10, kX), "0f0e0d0c0b0a0908 0706050403020100");
    EXPECT_EQ(Lanes(seq.data(), 11, 0), "");

    float floats[4] = {1, 2, 3, 4};
    // Float lanes print with six decimals, highest lane first.
    EXPECT_EQ(Lanes(reinterpret_cast<u8*>(floats), 1, 0), "  4.000000    3.000000    2.000000    1.000000");
    double doubles[2] = {1.5, -2.25};
    EXPECT_EQ(Lanes(reinterpret_cast<u8*>(doubles), 2, 0), "      -2.250000         1.500000");
}

// A vector record's payload as the value views write it: type text, lane kind, the bytes.
std::vector<u8> VectorPayload(const char* type, u32 lane_kind, const std::vector<u8>& bytes) {
    std::vector<u8> out;
    // The length counts the terminating NUL and is written low byte first; for "u256" it is 5.
    // Then come the text with its NUL, the lane kind as four little-endian bytes, and the raw
    // vector bytes.
    u16 n = static_cast<u16>(strlen(type) + 1);
    out.push_back(static_cast<u8>(n));
    out.push_back(static_cast<u8>(n >> 8));
    out.insert(out.end(), type, type + n);
    for (int i = 0; i < 4; i++) out.push_back(static_cast<u8>(lane_kind >> (8 * i)));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// AppendLaneSeparator writes the text that joins two 16-byte parts for each lane kind. Kind 11
// writes none.
TEST(VectorLaneText, WideVectorsJoinTheirPartsWithTheLaneSeparator) {
    struct {
        u32 lane_kind;
        const char* separator;
    } separators[] = {{0, "-"}, {1, " - "}, {2, " - "}, {3, "  -"}, {6, "  -"}, {7, " - "}, {10, " - "}, {11, ""}};
    for (const auto& s : separators) {
        char text[16];
        TextBuilder b = TextBuilderOn(text, sizeof(text));
        AppendLaneSeparator(&b, s.lane_kind);
        EXPECT_EQ(std::string(text, b.length), s.separator) << s.lane_kind;
    }

    std::vector<u8> payload = VectorPayload("u256", 9, Sequence(32));
    ValueRecordReader reader = ValueRecordReaderOn(payload.data(), payload.size());
    char text[1024];
    TextBuilder b = TextBuilderOn(text, sizeof(text));
    TextSpan type;
    // FormatVector256 returns the type text through type and writes the upper 16 bytes first. In
    // 32-bit hex lanes that begins 1F1E1D1C, then " - ", then the lower half.
    FormatVector256(&reader, kUX, &b, &type);
    EXPECT_EQ(std::string(text, b.length), "1F1E1D1C 1B1A1918 17161514 13121110 - 0F0E0D0C 0B0A0908 07060504 03020100");
    EXPECT_EQ(std::string(type.text, type.length), "u256");

    payload = VectorPayload("u256", 0, Sequence(32));
    reader = ValueRecordReaderOn(payload.data(), payload.size());
    b = TextBuilderOn(text, sizeof(text));
    // Kind 0 joins all four 8-byte hex groups with '-', so the halves read as one run from byte 31
    // down to byte 0.
    FormatVector256(&reader, 0, &b, &type);
    EXPECT_EQ(std::string(text, b.length), "1F1E1D1C1B1A1918-1716151413121110-0F0E0D0C0B0A0908-0706050403020100");

    std::vector<u8> floats(64);
    for (int i = 0; i < 16; i++) {
        float f = static_cast<float>(i);
        memcpy(&floats[4 * i], &f, 4);
    }
    payload = VectorPayload("u512", 1, floats);
    reader = ValueRecordReaderOn(payload.data(), payload.size());
    b = TextBuilderOn(text, sizeof(text));
    // FormatVector512 writes its four 16-byte parts highest first, each in float lanes, joined by
    // the lane separator.
    FormatVector512(&reader, 0, &b, &type);
    EXPECT_EQ(std::string(text, b.length),
              " 15.000000   14.000000   13.000000   12.000000 -  11.000000   10.000000    9.000000    8.000000 - "
              "  7.000000    6.000000    5.000000    4.000000 -   3.000000    2.000000    1.000000    0.000000");

    // A payload cut short formats nothing past its end.
    payload.resize(payload.size() - 1);
    reader = ValueRecordReaderOn(payload.data(), payload.size());
    b = TextBuilderOn(text, sizeof(text));
    FormatVector512(&reader, 0, &b, &type);
    // With one byte missing, the 512-bit formatter writes nothing at all rather than the parts
    // that fit.
    EXPECT_EQ(b.length, 0u);
}

}  // namespace
