// The memory windows' plain logic: the grid's layout for every column count, the cell and ASCII
// texts, the typed previews in both byte orders, and the keys that start an address edit.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <memory>
#include <string>

#include "ui/memory/memory_editor.h"

namespace {

// The page is value-initialised to zeroes and outlives the window that is given its pointer.
struct Window {
    std::unique_ptr<u8[]> page{new u8[kMemoryPageSize]()};
    MemoryWindow w;
    Window() { MemoryWindowInit(&w, "Memory 1", page.get()); }
};

const MemoryEditorMetrics kMetrics = {13.0f, 7.0f, 14.0f, 8.0f};  // glyph 8, cell 20, group spacing 5

TEST(MemoryLayout, EveryColumnCountAndClampedSettings) {
    Window m;
    m.w.address_digits = 16;
    // The range runs below, across and above the clamp bounds, so any count under 4 is used as 4
    // and any count over 32 as 32.
    for (i32 columns = -1; columns <= 100; columns++) {
        m.w.NumColumns = columns;
        i32 used = columns < 4 ? 4 : columns > 32 ? 32 : columns;
        EXPECT_EQ(MemoryWindowColumns(&m.w), used) << columns;
        MemoryEditorSizes s;
        MemoryEditorCalcSizes(&s, &m.w, &kMetrics, kMemoryPageSize, 0x10000);
        EXPECT_FLOAT_EQ(s.glyph_width, 8.0f);
        EXPECT_FLOAT_EQ(s.hex_cell_width, 20.0f);
        // The hex cells start after the address text: 16 digits plus ": " makes 18 glyphs, 18 × 8
        // = 144.
        EXPECT_FLOAT_EQ(s.hex_start, 18.0f * 8.0f);
        EXPECT_FLOAT_EQ(s.hex_end, 144.0f + 20.0f * used) << columns;
        EXPECT_FLOAT_EQ(s.ascii_start, s.hex_end + 8.0f);
        EXPECT_FLOAT_EQ(s.ascii_end, s.ascii_start + 8.0f * used);
        EXPECT_FLOAT_EQ(s.window_width, s.ascii_end + 14.0f + 16.0f + 8.0f);
        EXPECT_TRUE(isfinite(s.window_width));
    }
    EXPECT_EQ(MemoryWindowClampColumns(0), 4);
    EXPECT_EQ(MemoryWindowClampColumns(100), 32);
}

TEST(MemoryLayout, GroupsAsciiOffAndAddressDigits) {
    Window m;
    m.w.NumColumns = 16;
    m.w.columns_per_group = 8;
    m.w.address_digits = 0;  // as many as the highest address of the page needs
    MemoryEditorSizes s;
    MemoryEditorCalcSizes(&s, &m.w, &kMetrics, kMemoryPageSize, 0x7FF612340000ull);
    EXPECT_EQ(s.address_digits, 12);
    EXPECT_FLOAT_EQ(s.spacing_between_groups, 5.0f);
    // Sixteen columns in groups of eight make two groups, and the ASCII start moves by two group
    // spacings.
    EXPECT_FLOAT_EQ(s.ascii_start, s.hex_end + 8.0f + 2.0f * 5.0f);
    EXPECT_FLOAT_EQ(MemoryEditorCellX(&s, &m.w, 7), s.hex_start + 7 * 20.0f);
    // Cell 8 is the first of the second group, so it gains one spacing of 5.
    EXPECT_FLOAT_EQ(MemoryEditorCellX(&s, &m.w, 8), s.hex_start + 8 * 20.0f + 5.0f);
    m.w.ShowAscii = 0;
    // Address digits 0 means as many as needed: the highest address here is 0 + page size - 1,
    // which takes 3 hex digits. Above it, 0x7FF612340000 gives 12.
    MemoryEditorCalcSizes(&s, &m.w, &kMetrics, kMemoryPageSize, 0);
    EXPECT_EQ(s.address_digits, 3);
    // With ASCII off, both ASCII bounds collapse onto the hex end.
    EXPECT_FLOAT_EQ(s.ascii_start, s.hex_end);
    EXPECT_FLOAT_EQ(s.ascii_end, s.hex_end);
}

TEST(MemoryCells, HexIIGreyZeroesCaseAndUnreadable) {
    struct Case {
        u8 hexii, grey, upper, byte;
        const char* text;
        u8 greyed;
    } cases[] = {
        {0, 1, 1, 0x00, "00 ", 1}, {0, 0, 1, 0x00, "00 ", 0}, {0, 1, 1, 0xAB, "AB ", 0}, {0, 1, 0, 0xAB, "ab ", 0},
        {1, 1, 1, 'A', ".A ", 0},  {1, 1, 1, 0x7F, ".\x7F ", 0}, {1, 1, 1, 0x00, "   ", 1},  {1, 0, 1, 0x00, "   ", 0},
        {1, 1, 1, 0xFF, "## ", 1}, {1, 1, 1, 0x80, "80 ", 0},  {1, 1, 0, 0x1F, "1f ", 0},
    };
    Window m;
    for (const Case& c : cases) {
        m.w.ShowHexII = c.hexii;
        m.w.GreyOutZeros = c.grey;
        m.w.UpperCaseHex = c.upper;
        MemoryCellText cell = MemoryEditorCellText(&m.w, true, c.byte);
        EXPECT_STREQ(cell.text, c.text) << int(c.byte);
        EXPECT_EQ(cell.greyed, c.greyed) << int(c.byte);
    }
    MemoryCellText unreadable = MemoryEditorCellText(&m.w, false, 0x41);
    EXPECT_STREQ(unreadable.text, "?? ");
    EXPECT_EQ(unreadable.greyed, 1);
    bool greyed = false;
    EXPECT_EQ(MemoryEditorAsciiChar(true, 'z', &greyed), 'z');
    EXPECT_FALSE(greyed);
    // A control byte becomes '.' and is greyed; an unreadable one is '.' as well.
    EXPECT_EQ(MemoryEditorAsciiChar(true, 0x1F, &greyed), '.');
    EXPECT_TRUE(greyed);
    EXPECT_EQ(MemoryEditorAsciiChar(false, 'z', &greyed), '.');
    char address[32];
    m.w.UpperCaseHex = 1;
    // The address is zero-padded to the given digit count and followed by ": ", in the case set by
    // UpperCaseHex.
    MemoryEditorRowAddress(address, sizeof(address), &m.w, 16, 0x7ff6ab0010);
    EXPECT_STREQ(address, "0000007FF6AB0010: ");
    m.w.UpperCaseHex = 0;
    MemoryEditorRowAddress(address, sizeof(address), &m.w, 12, 0x7ff6ab0010);
    EXPECT_STREQ(address, "007ff6ab0010: ");
}

std::string Preview(Window& m, MemoryPreviewLine line, bool readable = true) {
    char text[128];
    MemoryEditorFormatPreview(text, sizeof(text), &m.w, m.page.get(), readable, kMemoryPageSize, line);
    return text;
}

TEST(MemoryPreview, EveryTypeInBothByteOrders) {
    Window m;
    const u8 bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8};
    memcpy(m.page.get() + 100, bytes, 8);
    m.w.preview_offset = 100;
    struct Case {
        i32 type, order;
        const char* dec;
        const char* hex;
    } cases[] = {
        {kPreviewInt8, 0, "1", "0x01"},
        {kPreviewUint8, 1, "1", "0x01"},
        {kPreviewInt16, 0, "513", "0x0201"},
        {kPreviewInt16, 1, "258", "0x0102"},
        {kPreviewUint16, 1, "258", "0x0102"},
        {kPreviewInt32, 0, "67305985", "0x04030201"},
        {kPreviewInt32, 1, "16909060", "0x01020304"},
        {kPreviewUint32, 1, "16909060", "0x01020304"},
        {kPreviewInt64, 0, "-574483808854539775", "0xf807060504030201"},
        {kPreviewInt64, 1, "72623859790383096", "0x01020304050607f8"},
        {kPreviewUint64, 0, "17872260264855011841", "0xf807060504030201"},
    };
    for (const Case& c : cases) {
        m.w.preview_type = c.type;
        m.w.preview_byte_order = c.order;
        // Order 0 reads 01 02 as 0x0201 (513) and order 1 as 0x0102 (258). With F8 as the top
        // byte, the little-endian Int64 is negative while Uint64 shows the same bits as
        // 17872260264855011841.
        EXPECT_EQ(Preview(m, kPreviewLineDec), c.dec) << c.type << " " << c.order;
        EXPECT_EQ(Preview(m, kPreviewLineHex), c.hex) << c.type << " " << c.order;
    }
    // Bin is in memory order whatever the byte order.
    m.w.preview_type = kPreviewInt32;
    m.w.preview_byte_order = kPreviewBigEndian;
    EXPECT_EQ(Preview(m, kPreviewLineBin), "00000001 00000010 00000011 00000100 ");
    m.w.preview_byte_order = kPreviewLittleEndian;
    EXPECT_EQ(Preview(m, kPreviewLineBin), "00000001 00000010 00000011 00000100 ");
    // Signed bytes.
    m.page[100] = 0xFF;
    m.w.preview_type = kPreviewInt8;
    EXPECT_EQ(Preview(m, kPreviewLineDec), "-1");
    m.w.preview_type = kPreviewUint8;
    EXPECT_EQ(Preview(m, kPreviewLineDec), "255");
}

TEST(MemoryPreview, FloatsCutValuesAndMissingBytes) {
    Window m;
    float one = 1.5f;
    double third = 1.0 / 3.0;
    memcpy(m.page.get(), &one, 4);
    memcpy(m.page.get() + 8, &third, 8);
    m.w.preview_offset = 0;
    m.w.preview_type = kPreviewFloat;
    EXPECT_EQ(Preview(m, kPreviewLineDec), "1.500000");
    // "%a" differs between C runtimes; it must read back as the same number.
    EXPECT_EQ(strtod(Preview(m, kPreviewLineHex).c_str(), nullptr), 1.5);
    m.w.preview_offset = 8;
    m.w.preview_type = kPreviewDouble;
    EXPECT_EQ(Preview(m, kPreviewLineDec), "0.333333");
    EXPECT_EQ(strtod(Preview(m, kPreviewLineHex).c_str(), nullptr), third);
    // Big-endian float: the bytes reversed before they are read.
    u8 be[4] = {0x3F, 0xC0, 0x00, 0x00};
    memcpy(m.page.get() + 16, be, 4);
    m.w.preview_offset = 16;
    m.w.preview_type = kPreviewFloat;
    m.w.preview_byte_order = kPreviewBigEndian;
    // The bytes 3F C0 00 00, reversed, read as 1.5f.
    EXPECT_EQ(Preview(m, kPreviewLineDec), "1.500000");

    // An Int32 two bytes before the page's end holds those two bytes only.
    m.page[4094] = 0x34;
    m.page[4095] = 0x12;
    m.w.preview_offset = 4094;
    m.w.preview_type = kPreviewInt32;
    m.w.preview_byte_order = kPreviewLittleEndian;
    // Only 34 and 12 remain on the page, so the little-endian value is 0x1234 = 4660.
    EXPECT_EQ(Preview(m, kPreviewLineDec), "4660");
    EXPECT_EQ(Preview(m, kPreviewLineBin), "00110100 00010010 ");
    m.w.preview_byte_order = kPreviewBigEndian;
    // Read big-endian, the same two bytes become 0x3412, padded to eight digits.
    EXPECT_EQ(Preview(m, kPreviewLineHex), "0x00003412");

    m.w.preview_offset = kMemoryNoOffset;
    EXPECT_EQ(Preview(m, kPreviewLineDec), "N/A");
    m.w.preview_offset = 0;
    EXPECT_EQ(Preview(m, kPreviewLineHex, false), "??");
}

TEST(MemoryKeys, FiftyFiveKeysStartAnAddressEdit) {
    int empty = 0, current = 0;
    // Every key code from 0 to 255 is sorted into the two edit-starting actions, which must add up
    // to the count.
    for (int key = 0; key < 256; key++) {
        MemoryAddressKeyAction action = MemoryAddressEditKey(key);
        if (action == kAddressKeyEmptyEdit) empty++;
        if (action == kAddressKeyEditCurrent) current++;
    }
    EXPECT_EQ(empty + current, 55);
    EXPECT_EQ(MemoryAddressEditKey(VK_F2), kAddressKeyEditCurrent);
    EXPECT_EQ(MemoryAddressEditKey('1'), kAddressKeyEmptyEdit);
    EXPECT_EQ(MemoryAddressEditKey('Q'), kAddressKeyEmptyEdit);
    EXPECT_EQ(MemoryAddressEditKey(VK_OEM_102), kAddressKeyEmptyEdit);
    EXPECT_EQ(MemoryAddressEditKey(VK_RETURN), kAddressKeyNone);
    EXPECT_EQ(MemoryAddressEditKey(VK_SPACE), kAddressKeyNone);
    EXPECT_EQ(MemoryAddressEditKey(VK_F3), kAddressKeyNone);
}

}  // namespace
