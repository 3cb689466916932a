#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "protocol/protocol_event.h"

namespace {

std::vector<u8> Built(const WireCursor& c) {
    EXPECT_FALSE(c.error);
    return std::vector<u8>(c.base, c.cursor);
}

u8 g_buffer[kProtoEventBufferSize];

TEST(EventEncoding, NumberEventsByteForByte) {
    struct Case { u16 code; u32 value; std::vector<u8> bytes; } cases[] = {
        {kEventTargetExited, 0xFFFFFFFF, {0x64, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {kEventTargetLaunched, 0x1234, {0x65, 0x00, 0x34, 0x12, 0x00, 0x00}},
        {kEventAttached, 8, {0x66, 0x00, 0x08, 0x00, 0x00, 0x00}},
        {kEventDetachRequested, 9, {0x67, 0x00, 0x09, 0x00, 0x00, 0x00}},
        {kEventTargetResumed, 0x01020304, {0x68, 0x00, 0x04, 0x03, 0x02, 0x01}},
        {kEventBreakpointHit, 3, {0x58, 0x02, 0x03, 0x00, 0x00, 0x00}},
        {kEventBreakpointResolved, 3, {0x59, 0x02, 0x03, 0x00, 0x00, 0x00}},
        {kEventBreakpointAdded, 3, {0x5A, 0x02, 0x03, 0x00, 0x00, 0x00}},
        {kEventBreakpointChanged, 3, {0x5B, 0x02, 0x03, 0x00, 0x00, 0x00}},
        {kEventBreakpointRemoved, 70000, {0x5C, 0x02, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(Built(ProtoEventU32(g_buffer, c.code, c.value)), c.bytes) << c.code;
}

TEST(EventEncoding, SourceShownAndOutputByteForByte) {
    EXPECT_EQ(Built(ProtoEventSourceShown(g_buffer, "Z:\\a.c", 12, kShownStepOver)),
              (std::vector<u8>{0xC8, 0x00, 0x06, 0x00, 'Z', ':', '\\', 'a', '.', 'c', 0x0C, 0x00, 0x00, 0x00, 0x08,
                               0x00}));
    EXPECT_EQ(Built(ProtoEventSourceShown(g_buffer, nullptr, 1, kShownBreakIn)),
              (std::vector<u8>{0xC8, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00}));
    EXPECT_EQ(Built(ProtoEventOutput(g_buffer, "hi\n", 3)), (std::vector<u8>{0x20, 0x03, 0x03, 0x00, 'h', 'i', '\n'}));
    EXPECT_EQ(Built(ProtoEventOutput(g_buffer, "", 0)), (std::vector<u8>{0x20, 0x03, 0x00, 0x00}));
}

// A text longer than the message holds is cut to fit, at a character boundary, with its length set to the
// bytes sent; texts of 64 KiB or more are cut the same way instead of wrapping the length.
TEST(EventEncoding, LongTextsAreCutToFitWithMatchingLengths) {
    struct Case { u64 length; u32 want; } output_cases[] = {
        {8188, 8188}, {8189, 8188}, {65535, 8188}, {65536, 8188}, {65537, 8188}, {200000, 8188},
    };
    std::string text(200000, 'o');
    for (const Case& c : output_cases) {
        WireCursor e = ProtoEventOutput(g_buffer, text.data(), c.length);
        ASSERT_FALSE(e.error) << c.length;
        EXPECT_EQ(WireCursorUsed(&e), 4 + c.want) << c.length;
        u16 length;
        memcpy(&length, g_buffer + 2, 2);
        EXPECT_EQ(length, c.want) << c.length;
    }
    // A three-byte character that would straddle the end is left out whole.
    std::string wide(8186, 'a');
    wide += "\xE2\x82\xAC"; // ends at byte 8189 of the text
    WireCursor e = ProtoEventOutput(g_buffer, wide.data(), wide.size());
    EXPECT_EQ(WireCursorUsed(&e), 4u + 8186);
    // A path that leaves no room keeps the line and the reason.
    std::string path(9000, 'p');
    WireCursor s = ProtoEventSourceShown(g_buffer, path.c_str(), 77, kShownStepInto);
    ASSERT_FALSE(s.error);
    ASSERT_EQ(WireCursorUsed(&s), kProtoEventBufferSize);
    u16 length;
    u32 line;
    u16 reason;
    memcpy(&length, g_buffer + 2, 2);
    memcpy(&line, g_buffer + 4 + length, 4);
    memcpy(&reason, g_buffer + 8 + length, 2);
    EXPECT_EQ(length, kProtoEventBufferSize - 10);
    EXPECT_EQ(line, 77u);
    EXPECT_EQ(reason, kShownStepInto);
}

TEST(EventEncoding, TableNamesEveryEventWithItsPayload) {
    u32 count;
    const ProtocolEventInfo* events = ProtoEventTable(&count);
    ASSERT_EQ(count, 12u);
    for (u32 i = 0; i < count; i++) {
        EXPECT_EQ(ProtoFindEvent(events[i].code), &events[i]);
        ASSERT_GE(events[i].payload_count, 1);
    }
    EXPECT_EQ(ProtoFindEvent(kEventSourceShown)->payload_count, 3);
    EXPECT_EQ(ProtoFindEvent(kEventSourceShown)->payload[2].type, kFieldU16);
    EXPECT_EQ(ProtoFindEvent(105), nullptr);
}

} // namespace
