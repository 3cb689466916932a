#pragma once
// Messages of the events pipe: a u16 event code, then its payload. The session builds the payloads
// (SessionSendEventU32 and its siblings) and hands them over through its send_event hook; here they are
// framed into one message and described for clients.
#include "protocol/command_table.h"
#include "protocol/wire_cursor.h"
#include "session/model/session_hooks.h"

// The event buffer every sender builds its message in.
constexpr u32 kProtoEventBufferSize = kProtoMessageMax;
static_assert(kSessionEventPayloadMax + 2 == kProtoEventBufferSize, "a payload fills the message after its code");

// Sent by the events pipe itself, not the session: a client that fell behind missed this many debug output
// events (800) just before this one (u32 count).
constexpr u16 kProtoEventMissed = 900;

struct ProtocolEventInfo {
    u16 code;
    const char* name;
    const ProtoFieldSpec* payload;
    u8 payload_count;
};

// Returns every event in code order and their number through count.
const ProtocolEventInfo* ProtoEventTable(u32* count);
// Returns the event with that code, null when there is none.
const ProtocolEventInfo* ProtoFindEvent(u16 code);

// Builds the message of one event (the code, then the payload's bytes) at the start of buffer
// (kProtoEventBufferSize bytes) and returns the cursor after it; its error is set, and the message must
// not be sent, when the payload does not fit.
WireCursor ProtoEventBuild(u8* buffer, u16 code, const void* payload, u32 size);
