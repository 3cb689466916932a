#include <gtest/gtest.h>

#include <vector>

#include "protocol/breakpoint_record.h"

namespace {

std::vector<u8> Written(const Breakpoint& b) {
    u8 bytes[256];
    WireCursor c = WireCursorOver(bytes, sizeof(bytes));
    EXPECT_TRUE(ProtoWriteBreakpoint(&b, &c));
    return std::vector<u8>(bytes, c.cursor);
}

// A record of each kind with the kind's fields set (the others stay zero: the union shares them).
Breakpoint Sample(u32 kind) {
    Breakpoint b = {};
    b.id = 0x0102;
    b.enabled = 1;
    b.condition = const_cast<char*>("x>1");
    b.kind = kind;
    switch (kind) {
    case kBreakpointFunction: b.function = {const_cast<char*>("f"), 0x1005}; break;
    case kBreakpointSourceLine: b.source_line = {const_cast<char*>("a.c"), 0, nullptr, 9}; break;
    case kBreakpointAddress: b.address.address = 0x140001234ull; break;
    case kBreakpointProcessor: b.processor = {const_cast<char*>("&g"), 8, kAccessExecute}; break;
    }
    return b;
}

// id, enabled, an empty string, the condition, then the kind (stored + 1) and its own fields.
const std::vector<u8> kHead = {0x02, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x03, 0x00, 'x', '>', '1'};

std::vector<u8> Head(std::initializer_list<u8> tail) {
    std::vector<u8> bytes = kHead;
    bytes.insert(bytes.end(), tail);
    return bytes;
}

TEST(BreakpointRecord, EachKindByteForByte) {
    EXPECT_EQ(Written(Sample(0)), Head({0x01, 0x01, 0x00, 'f', 0x05, 0x10, 0x00, 0x00}));
    EXPECT_EQ(Written(Sample(1)), Head({0x02, 0x03, 0x00, 'a', '.', 'c', 0x09, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Written(Sample(2)), Head({0x03, 0x34, 0x12, 0x00, 0x40, 0x01, 0x00, 0x00, 0x00}));
    // Execute (stored as 2) goes out as 3.
    EXPECT_EQ(Written(Sample(3)), Head({0x04, 0x02, 0x00, '&', 'g', 0x08, 0x03}));
    // A kind outside the four is written as 0 with nothing after it.
    EXPECT_EQ(Written(Sample(7)), Head({0x00}));
}

TEST(BreakpointRecord, AbsentTextsAreEmptyStrings) {
    Breakpoint b = Sample(1);
    b.condition = nullptr;
    b.source_line.path = nullptr;
    b.enabled = 0;
    EXPECT_EQ(Written(b), (std::vector<u8>{0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
                                           0x09, 0x00, 0x00, 0x00}));
}

TEST(BreakpointRecord, RecordThatDoesNotFitSetsTheError) {
    Breakpoint b = Sample(1);
    u8 bytes[20];
    WireCursor c = WireCursorOver(bytes, sizeof(bytes));
    EXPECT_FALSE(ProtoWriteBreakpoint(&b, &c));
    EXPECT_TRUE(c.error);
}

} // namespace
