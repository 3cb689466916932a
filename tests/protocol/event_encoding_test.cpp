// Event messages byte for byte: the payloads as the session's senders build them, framed as the pipe
// sends them.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/protocol_event.h"
#include "session/model/app_state.h"

namespace {

// An AppState whose only use here is its send_event hook, which frames each event into a message.
class EventCapture {
public:
    // Copies the default hook table so that only send_event differs. user points back at this
    // object because the hook is a plain function pointer and cannot capture it. app->hooks then
    // points into this object, so the capture must outlive every send made through app.
    EventCapture() {
        table_ = *SessionHooksDefault();
        table_.user = this;
        table_.send_event = [](AppState* app, u16 code, const void* payload, u32 size) {
            EventCapture* self = static_cast<EventCapture*>(app->hooks->user);
            u8 buffer[kProtoEventBufferSize];
            // c.cursor marks the end of what ProtoEventBuild wrote, so each captured message is
            // exactly the bytes from the start of buffer up to the cursor.
            WireCursor c = ProtoEventBuild(buffer, code, payload, size);
            EXPECT_FALSE(c.error);
            self->messages.emplace_back(buffer, c.cursor);
        };
        app->hooks = &table_;
    }
    // Initialised before the constructor body runs, so app is already valid when the hooks are
    // installed.
    std::unique_ptr<AppState> holder = std::make_unique<AppState>();
    AppState* app = holder.get();
    std::vector<std::vector<u8>> messages;

private:
    SessionHooks table_;
};

TEST(EventEncoding, NumberEventsByteForByte) {
    // Each message is the 16-bit code, low byte first, followed by the value as four bytes, low
    // byte first. For example, 0x1234 gives 34 12 00 00, and 70000 (0x11170) gives 70 11 01 00.
    struct Case { u16 code; u32 value; std::vector<u8> bytes; } cases[] = {
        {kSessionEventTargetExited, 0xFFFFFFFF, {0x64, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {kSessionEventTargetLaunched, 0x1234, {0x65, 0x00, 0x34, 0x12, 0x00, 0x00}},
        {kSessionEventAttached, 8, {0x66, 0x00, 0x08, 0x00, 0x00, 0x00}},
        {kSessionEventDetachRequested, 9, {0x67, 0x00, 0x09, 0x00, 0x00, 0x00}},
        {kSessionEventTargetResumed, 0x01020304, {0x68, 0x00, 0x04, 0x03, 0x02, 0x01}},
        {kSessionEventBreakpointHit, 3, {0x58, 0x02, 0x03, 0x00, 0x00, 0x00}},
        {kSessionEventBreakpointResolved, 3, {0x59, 0x02, 0x03, 0x00, 0x00, 0x00}},
        {kSessionEventBreakpointAdded, 3, {0x5A, 0x02, 0x03, 0x00, 0x00, 0x00}},
        {kSessionEventBreakpointChanged, 3, {0x5B, 0x02, 0x03, 0x00, 0x00, 0x00}},
        {kSessionEventBreakpointRemoved, 70000, {0x5C, 0x02, 0x70, 0x11, 0x01, 0x00}},
    };
    EventCapture capture;
    for (const Case& c : cases) SessionSendEventU32(capture.app, c.code, c.value);
    // One message per send, in the order the sends were made.
    ASSERT_EQ(capture.messages.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < capture.messages.size(); i++) EXPECT_EQ(capture.messages[i], cases[i].bytes) << i;
}

TEST(EventEncoding, SourceShownAndOutputByteForByte) {
    EventCapture capture;
    SessionSendSourceShown(capture.app, "Z:\\a.c", 12, kShownStepOver);
    SessionSendSourceShown(capture.app, nullptr, 1, kShownBreakIn);
    SessionSendDebugOutput(capture.app, "hi\n", 3);
    SessionSendDebugOutput(capture.app, "", 0);
    SessionSendStartFailed(capture.app, 0x0708, "no");
    SessionSendStartFailed(capture.app, 0, nullptr);
    ASSERT_EQ(capture.messages.size(), 6u);
    // Source shown: the code, a 16-bit path length, the path without its NUL, the line as a u32
    // (12 gives 0C 00 00 00) and the reason as a u16. A null path goes out as length 0.
    EXPECT_EQ(capture.messages[0], (std::vector<u8>{0xC8, 0x00, 0x06, 0x00, 'Z', ':', '\\', 'a', '.', 'c', 0x0C, 0x00,
                                                    0x00, 0x00, 0x08, 0x00}));
    EXPECT_EQ(capture.messages[1], (std::vector<u8>{0xC8, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00}));
    EXPECT_EQ(capture.messages[2], (std::vector<u8>{0x20, 0x03, 0x03, 0x00, 'h', 'i', '\n'}));
    EXPECT_EQ(capture.messages[3], (std::vector<u8>{0x20, 0x03, 0x00, 0x00}));
    // Start failed: the u32 process id, so 0x0708 becomes 08 07 00 00, then the reason as a 16-bit
    // length and its bytes. A null reason gives length 0.
    EXPECT_EQ(capture.messages[4], (std::vector<u8>{0x69, 0x00, 0x08, 0x07, 0x00, 0x00, 0x02, 0x00, 'n', 'o'}));
    EXPECT_EQ(capture.messages[5], (std::vector<u8>{0x69, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

// A text longer than a message holds is cut, between two characters, and its length says what was kept;
// texts of 64 KiB or more are cut the same way rather than wrapping the length.
TEST(EventEncoding, LongTextsAreCutToFitWithMatchingLengths) {
    EventCapture capture;
    std::string text(200000, 'o');
    // 8188 is the most text that fits, since 2 code bytes and 2 length bytes bring the message to
    // 8192. A 16-bit length would wrap 65536 to 0 and 65537 to 1, yet both still come out as 8188.
    for (u64 length : {8188ull, 8189ull, 65535ull, 65536ull, 65537ull, 200000ull}) {
        capture.messages.clear();
        SessionSendDebugOutput(capture.app, text.data(), length);
        ASSERT_EQ(capture.messages.size(), 1u);
        const std::vector<u8>& m = capture.messages[0];
        ASSERT_EQ(m.size(), 4u + 8188) << length;
        EXPECT_EQ(m[2] | m[3] << 8, 8188) << length;
    }
    // A three-byte character that would straddle the end is left out whole.
    std::string wide(8186, 'a');
    // 8186 bytes plus three more is 8189, one over the limit. Cutting at 8188 would keep two of
    // the character's three bytes, so the text stops at 8186.
    wide += "\xE2\x82\xAC";
    capture.messages.clear();
    SessionSendDebugOutput(capture.app, wide.data(), wide.size());
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].size(), 4u + 8186);
    EXPECT_EQ(capture.messages[0][2] | capture.messages[0][3] << 8, 8186);
    // A path that leaves no room keeps the line and the reason.
    std::string path(9000, 'p');
    capture.messages.clear();
    SessionSendSourceShown(capture.app, path.c_str(), 77, kShownStepInto);
    const std::vector<u8>& m = capture.messages[0];
    ASSERT_EQ(m.size(), kProtoEventBufferSize);
    // Source shown needs 10 bytes besides the path (code, length, line and reason), so the path is
    // cut to the buffer size less 10, and the line and reason follow it.
    u16 length = static_cast<u16>(m[2] | m[3] << 8);
    EXPECT_EQ(length, kProtoEventBufferSize - 10);
    u32 line;
    u16 reason;
    memcpy(&line, &m[4 + length], 4);
    memcpy(&reason, &m[8 + length], 2);
    EXPECT_EQ(line, 77u);
    EXPECT_EQ(reason, kShownStepInto);
}

TEST(EventEncoding, APayloadTooLongForAMessageIsRefused) {
    static u8 buffer[kProtoEventBufferSize];
    static u8 payload[kProtoEventBufferSize];
    // kSessionEventPayloadMax plus the 2-byte code fills the buffer exactly; one payload byte more
    // sets error.
    WireCursor fits = ProtoEventBuild(buffer, kSessionEventDebugOutput, payload, kSessionEventPayloadMax);
    EXPECT_FALSE(fits.error);
    EXPECT_EQ(WireCursorUsed(&fits), kProtoEventBufferSize);
    WireCursor over = ProtoEventBuild(buffer, kSessionEventDebugOutput, payload, kSessionEventPayloadMax + 1);
    EXPECT_TRUE(over.error);
}

TEST(EventEncoding, TableNamesEveryEventWithItsPayload) {
    u32 count;
    const ProtocolEventInfo* events = ProtoEventTable(&count);
    ASSERT_EQ(count, 14u);
    for (u32 i = 0; i < count; i++) {
        // Each code finds its own entry, so no two entries share a code.
        EXPECT_EQ(ProtoFindEvent(events[i].code), &events[i]);
        ASSERT_GE(events[i].payload_count, 1);
    }
    EXPECT_EQ(ProtoFindEvent(kSessionEventSourceShown)->payload_count, 3);
    EXPECT_EQ(ProtoFindEvent(kSessionEventSourceShown)->payload[2].type, kFieldU16);
    // 106 comes right after 0x69, the start-failed code, and names no event.
    EXPECT_EQ(ProtoFindEvent(106), nullptr);
    // A failed start: the process id (0 for a launch) and the reason.
    const ProtocolEventInfo* failed = ProtoFindEvent(kSessionEventStartFailed);
    ASSERT_NE(failed, nullptr);
    EXPECT_STREQ(failed->name, "START_FAILED");
    ASSERT_EQ(failed->payload_count, 2);
    EXPECT_EQ(failed->payload[0].type, kFieldU32);
    EXPECT_EQ(failed->payload[1].type, kFieldString);
    // The pipe's own notice of missed output: one u32.
    ASSERT_NE(ProtoFindEvent(kProtoEventMissed), nullptr);
    EXPECT_STREQ(ProtoFindEvent(kProtoEventMissed)->name, "EVENTS_MISSED");
    EXPECT_EQ(ProtoFindEvent(kProtoEventMissed)->payload[0].type, kFieldU32);
}

} // namespace
