/*
 * Describes every event the events pipe carries (code, name and payload fields) in one static
 * table, and frames an event's message as its u16 code followed by the payload bytes the session
 * built. ProtoEventTable and ProtoFindEvent both read that table. ProtoEventBuild writes into a
 * caller's buffer of kProtoEventBufferSize bytes, and the caller must check the returned cursor's
 * error before sending.
 */
#include "protocol/protocol_event.h"

namespace {

// Each payload lists its fields in the order they follow the code, and none of them carries a
// check.
const ProtoFieldSpec kExitCode[] = {{"exit_code", kFieldU32, kCheckNone, 0, 0, 0}};
const ProtoFieldSpec kProcessId[] = {{"pid", kFieldU32, kCheckNone, 0, 0, 0}};
const ProtoFieldSpec kStartFailed[] = {{"pid", kFieldU32, kCheckNone, 0, 0, 0},
                                       {"reason", kFieldString, kCheckNone, 0, 0, 0}};
const ProtoFieldSpec kBreakpointId[] = {{"breakpoint_id", kFieldU32, kCheckNone, 0, 0, 0}};
const ProtoFieldSpec kSourceShown[] = {{"path", kFieldString, kCheckNone, 0, 0, 0},
                                       {"line", kFieldU32, kCheckNone, 0, 0, 0},
                                       {"reason", kFieldU16, kCheckNone, 0, 0, 0}};
const ProtoFieldSpec kOutputText[] = {{"text", kFieldString, kCheckNone, 0, 0, 0}};
const ProtoFieldSpec kMissed[] = {{"missed", kFieldU32, kCheckNone, 0, 0, 0}};

// Expands to the array and its element count as a u8, filling the payload and payload_count
// members; kStartFailed, for example, gives a count of 2.
#define PAYLOAD(array) array, static_cast<u8>(sizeof(array) / sizeof(array[0]))

// ProtoFindEvent scans this table from the top, so codes must be distinct; with a duplicate, only
// the first entry is ever found.
const ProtocolEventInfo kEvents[] = {
    {kSessionEventTargetExited, "TARGET_EXITED", PAYLOAD(kExitCode)},
    {kSessionEventTargetLaunched, "TARGET_LAUNCHED", PAYLOAD(kProcessId)},
    {kSessionEventAttached, "ATTACHED", PAYLOAD(kProcessId)},
    {kSessionEventDetachRequested, "DETACH_REQUESTED", PAYLOAD(kProcessId)},
    {kSessionEventTargetResumed, "TARGET_RESUMED", PAYLOAD(kProcessId)},
    {kSessionEventStartFailed, "START_FAILED", PAYLOAD(kStartFailed)},
    {kSessionEventSourceShown, "SOURCE_SHOWN", PAYLOAD(kSourceShown)},
    {kSessionEventBreakpointHit, "BREAKPOINT_HIT", PAYLOAD(kBreakpointId)},
    {kSessionEventBreakpointResolved, "BREAKPOINT_RESOLVED", PAYLOAD(kBreakpointId)},
    {kSessionEventBreakpointAdded, "BREAKPOINT_ADDED", PAYLOAD(kBreakpointId)},
    {kSessionEventBreakpointChanged, "BREAKPOINT_CHANGED", PAYLOAD(kBreakpointId)},
    {kSessionEventBreakpointRemoved, "BREAKPOINT_REMOVED", PAYLOAD(kBreakpointId)},
    {kSessionEventDebugOutput, "OUTPUT_TEXT", PAYLOAD(kOutputText)},
    {kProtoEventMissed, "EVENTS_MISSED", PAYLOAD(kMissed)},
};

} // namespace

const ProtocolEventInfo* ProtoEventTable(u32* count) {
    *count = sizeof(kEvents) / sizeof(kEvents[0]);
    return kEvents;
}

const ProtocolEventInfo* ProtoFindEvent(u16 code) {
    for (const ProtocolEventInfo& event : kEvents) {
        if (event.code == code) return &event;
    }
    return nullptr;
}

// Nothing here measures the payload against the buffer; an overflow is left for the cursor to
// record as its error.
WireCursor ProtoEventBuild(u8* buffer, u16 code, const void* payload, u32 size) {
    WireCursor c = WireCursorOver(buffer, kProtoEventBufferSize);
    WireWriteU16(&c, code);
    // A payload of kSessionEventPayloadMax bytes fills the buffer exactly: 2 code bytes plus the
    // payload.
    WireWriteBytes(&c, payload, size);
    return c;
}
