#include "protocol/protocol_event.h"

#include <string.h>

#include "foundation/text_helpers.h"

namespace {

const ProtoFieldSpec kExitCode[] = {{"exit_code", kFieldU32, kCheckNone, 0, 0, 0}};
const ProtoFieldSpec kProcessId[] = {{"pid", kFieldU32, kCheckNone, 0, 0, 0}};
const ProtoFieldSpec kBreakpointId[] = {{"breakpoint_id", kFieldU32, kCheckNone, 0, 0, 0}};
const ProtoFieldSpec kSourceShown[] = {{"path", kFieldString, kCheckNone, 0, 0, 0},
                                       {"line", kFieldU32, kCheckNone, 0, 0, 0},
                                       {"reason", kFieldU16, kCheckNone, 0, 0, 0}};
const ProtoFieldSpec kOutputText[] = {{"text", kFieldString, kCheckNone, 0, 0, 0}};

#define PAYLOAD(array) array, static_cast<u8>(sizeof(array) / sizeof(array[0]))

const ProtocolEventInfo kEvents[] = {
    {kEventTargetExited, "TARGET_EXITED", PAYLOAD(kExitCode)},
    {kEventTargetLaunched, "TARGET_LAUNCHED", PAYLOAD(kProcessId)},
    {kEventAttached, "ATTACHED", PAYLOAD(kProcessId)},
    {kEventDetachRequested, "DETACH_REQUESTED", PAYLOAD(kProcessId)},
    {kEventTargetResumed, "TARGET_RESUMED", PAYLOAD(kProcessId)},
    {kEventSourceShown, "SOURCE_SHOWN", PAYLOAD(kSourceShown)},
    {kEventBreakpointHit, "BREAKPOINT_HIT", PAYLOAD(kBreakpointId)},
    {kEventBreakpointResolved, "BREAKPOINT_RESOLVED", PAYLOAD(kBreakpointId)},
    {kEventBreakpointAdded, "BREAKPOINT_ADDED", PAYLOAD(kBreakpointId)},
    {kEventBreakpointChanged, "BREAKPOINT_CHANGED", PAYLOAD(kBreakpointId)},
    {kEventBreakpointRemoved, "BREAKPOINT_REMOVED", PAYLOAD(kBreakpointId)},
    {kEventOutputText, "OUTPUT_TEXT", PAYLOAD(kOutputText)},
};

constexpr u32 kEventCount = sizeof(kEvents) / sizeof(kEvents[0]);

// Writes a text field in the room left but for `after` bytes that must follow it.
void WriteFittedText(WireCursor* c, const char* text, u64 length, u32 after) {
    u64 room = WireCursorLeft(c) - 2 - after; // the events' fixed parts always leave room for this
    WireWriteText(c, text, utf8_fit_length(text, length, room));
}

} // namespace

const ProtocolEventInfo* ProtoEventTable(u32* count) {
    *count = kEventCount;
    return kEvents;
}

const ProtocolEventInfo* ProtoFindEvent(u16 code) {
    for (const ProtocolEventInfo& event : kEvents) {
        if (event.code == code) return &event;
    }
    return nullptr;
}

WireCursor ProtoEventU32(u8* buffer, u16 code, u32 value) {
    WireCursor c = WireCursorOver(buffer, kProtoEventBufferSize);
    WireWriteU16(&c, code);
    WireWriteU32(&c, value);
    return c;
}

WireCursor ProtoEventSourceShown(u8* buffer, const char* path, u32 line, u16 reason) {
    WireCursor c = WireCursorOver(buffer, kProtoEventBufferSize);
    WireWriteU16(&c, kEventSourceShown);
    WriteFittedText(&c, path ? path : "", path ? strlen(path) : 0, 4 + 2);
    WireWriteU32(&c, line);
    WireWriteU16(&c, reason);
    return c;
}

WireCursor ProtoEventOutput(u8* buffer, const char* text, u64 length) {
    WireCursor c = WireCursorOver(buffer, kProtoEventBufferSize);
    WireWriteU16(&c, kEventOutputText);
    WriteFittedText(&c, text ? text : "", text ? length : 0, 0);
    return c;
}
