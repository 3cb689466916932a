#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "protocol/wire_cursor.h"

namespace {

// One access of each field type at each room around its size: exact fit, one byte short, and after an
// earlier failure (the error is sticky even where the field would fit).
struct Access {
    const char* name;
    u32 size;
    bool (*read)(WireCursor*);
    bool (*write)(WireCursor*);
};

u8 g_sink[16];
const Access kAccesses[] = {
    {"u8", 1, [](WireCursor* c) { return WireReadU8(c, g_sink); }, [](WireCursor* c) { return WireWriteU8(c, 0xAB); }},
    {"u16", 2, [](WireCursor* c) { return WireReadU16(c, reinterpret_cast<u16*>(g_sink)); },
     [](WireCursor* c) { return WireWriteU16(c, 0xABCD); }},
    {"u32", 4, [](WireCursor* c) { return WireReadU32(c, reinterpret_cast<u32*>(g_sink)); },
     [](WireCursor* c) { return WireWriteU32(c, 0x01020304); }},
    {"i32", 4, [](WireCursor* c) { return WireReadI32(c, reinterpret_cast<i32*>(g_sink)); },
     [](WireCursor* c) { return WireWriteI32(c, -2); }},
    {"u64", 8, [](WireCursor* c) { return WireReadU64(c, reinterpret_cast<u64*>(g_sink)); },
     [](WireCursor* c) { return WireWriteU64(c, 0x0102030405060708ull); }},
    // A three-byte string: its u16 length and its bytes.
    {"string", 5,
     [](WireCursor* c) {
         WireString s;
         return WireReadString(c, &s);
     },
     [](WireCursor* c) { return WireWriteText(c, "abc", 3); }},
};

TEST(WireCursor, EveryFieldTypeFitsExactlyAndFailsOneByteShortChangingNothing) {
    for (const Access& a : kAccesses) {
        for (bool writing : {false, true}) {
            u8 bytes[16];
            memset(bytes, 0, sizeof(bytes));
            bytes[0] = 3; // a string's length, for the string reads
            // Exact fit.
            WireCursor c = WireCursorOver(bytes, a.size);
            EXPECT_TRUE(writing ? a.write(&c) : a.read(&c)) << a.name << " writing=" << writing;
            EXPECT_EQ(WireCursorUsed(&c), a.size) << a.name;
            EXPECT_FALSE(c.error) << a.name;
            // One byte short: error, cursor and bytes unchanged.
            memset(bytes, 0x5A, sizeof(bytes));
            bytes[0] = 3;
            u8 before[16];
            memcpy(before, bytes, sizeof(bytes));
            c = WireCursorOver(bytes, a.size - 1);
            EXPECT_FALSE(writing ? a.write(&c) : a.read(&c)) << a.name << " writing=" << writing;
            EXPECT_TRUE(c.error) << a.name;
            EXPECT_EQ(WireCursorUsed(&c), 0u) << a.name;
            EXPECT_EQ(memcmp(before, bytes, sizeof(bytes)), 0) << a.name << " changed bytes";
            // Sticky: with the error set, even an access with room fails and changes nothing.
            c = WireCursorOver(bytes, sizeof(bytes));
            c.error = 1;
            EXPECT_FALSE(writing ? a.write(&c) : a.read(&c)) << a.name;
            EXPECT_EQ(WireCursorUsed(&c), 0u) << a.name;
            EXPECT_EQ(memcmp(before, bytes, sizeof(bytes)), 0) << a.name << " changed bytes";
        }
    }
}

TEST(WireCursor, FieldsAreLittleEndianAndUnaligned) {
    u8 bytes[32] = {};
    WireCursor c = WireCursorOver(bytes, sizeof(bytes));
    WireWriteU8(&c, 0x7F);
    WireWriteU16(&c, 0x0258);
    WireWriteU32(&c, 0xDEADBEEF);
    WireWriteI32(&c, -2);
    WireWriteU64(&c, 0x1122334455667788ull);
    WireWriteText(&c, "hi", 2);
    const u8 want[] = {0x7F, 0x58, 0x02, 0xEF, 0xBE, 0xAD, 0xDE, 0xFE, 0xFF, 0xFF, 0xFF, 0x88, 0x77, 0x66,
                       0x55, 0x44, 0x33, 0x22, 0x11, 0x02, 0x00, 'h', 'i'};
    ASSERT_EQ(WireCursorUsed(&c), sizeof(want));
    EXPECT_EQ(memcmp(bytes, want, sizeof(want)), 0);

    WireCursor r = WireCursorOver(bytes, WireCursorUsed(&c));
    u8 a;
    u16 b;
    u32 d;
    i32 e;
    u64 f;
    WireString s;
    ASSERT_TRUE(WireReadU8(&r, &a) && WireReadU16(&r, &b) && WireReadU32(&r, &d) && WireReadI32(&r, &e) &&
                WireReadU64(&r, &f) && WireReadString(&r, &s));
    EXPECT_EQ(a, 0x7F);
    EXPECT_EQ(b, 0x0258);
    EXPECT_EQ(d, 0xDEADBEEFu);
    EXPECT_EQ(e, -2);
    EXPECT_EQ(f, 0x1122334455667788ull);
    EXPECT_EQ(std::string(s.bytes, s.length), "hi");
    EXPECT_EQ(WireCursorLeft(&r), 0u);
}

TEST(WireCursor, StringWhoseLengthFitsButBytesDoNotIsRefusedWhole) {
    // Length 5, three bytes present: the cursor stays before the length field.
    u8 bytes[] = {0x05, 0x00, 'a', 'b', 'c'};
    WireCursor c = WireCursorOver(bytes, sizeof(bytes));
    WireString s = {nullptr, 77};
    EXPECT_FALSE(WireReadString(&c, &s));
    EXPECT_TRUE(c.error);
    EXPECT_EQ(WireCursorUsed(&c), 0u);
    EXPECT_EQ(s.length, 77);
    // Only one byte of the length field.
    WireCursor half = WireCursorOver(bytes, 1);
    EXPECT_FALSE(WireReadString(&half, &s));
    // An empty string is two bytes.
    u8 empty[] = {0x00, 0x00};
    WireCursor e = WireCursorOver(empty, 2);
    ASSERT_TRUE(WireReadString(&e, &s));
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(WireCursorLeft(&e), 0u);
}

TEST(WireCursor, TextsOf64KiBOrMoreAreErrorsNotWrappedLengths) {
    static u8 big[0x20000];
    std::string text(0x10001, 'q');
    WireCursor c = WireCursorOver(big, sizeof(big));
    EXPECT_FALSE(WireWriteText(&c, text.data(), text.size()));
    EXPECT_TRUE(c.error);
    EXPECT_EQ(WireCursorUsed(&c), 0u);
    // The largest length a u16 holds is written as is.
    WireCursor d = WireCursorOver(big, sizeof(big));
    EXPECT_TRUE(WireWriteText(&d, text.data(), 0xFFFF));
    EXPECT_EQ(big[0], 0xFF);
    EXPECT_EQ(big[1], 0xFF);
    EXPECT_EQ(WireCursorUsed(&d), 0x10001u);
}

TEST(WireCursor, NullTextIsWrittenAsTheEmptyString) {
    u8 bytes[4] = {9, 9, 9, 9};
    WireCursor c = WireCursorOver(bytes, sizeof(bytes));
    EXPECT_TRUE(ProtoWriteString(&c, nullptr));
    EXPECT_TRUE(ProtoWriteString(&c, "x") == false); // three bytes do not fit in the two left
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 9);
    EXPECT_EQ(WireCursorUsed(&c), 2u);
}

} // namespace
