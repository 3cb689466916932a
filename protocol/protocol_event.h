#pragma once
// Messages of the events pipe: a u16 event code, then its payload, built in the one event buffer.
#include "protocol/command_table.h"
#include "protocol/wire_cursor.h"

enum ProtocolEventCode : u16 {
    kEventTargetExited = 100,      // u32 exit code
    kEventTargetLaunched = 101,    // u32 process id
    kEventAttached = 102,          // u32 process id
    kEventDetachRequested = 103,   // u32 process id
    kEventTargetResumed = 104,     // u32 process id
    kEventSourceShown = 200,       // string path, u32 line, u16 reason
    kEventBreakpointHit = 600,     // u32 breakpoint id
    kEventBreakpointResolved = 601,
    kEventBreakpointAdded = 602,
    kEventBreakpointChanged = 603,
    kEventBreakpointRemoved = 604,
    kEventOutputText = 800,        // string text
};

// Why a source file was shown at a line (the reason of event 200).
enum SourceShownReason : u16 {
    kShownOpenFileCommandLine = 1,
    kShownGotoFileCommand = 2,
    kShownBreakpointSource = 3,
    kShownFrameSelected = 4,
    kShownThreadChanged = 5,
    kShownBreakpointHitOrRunTo = 6,
    kShownException = 7,
    kShownStepOver = 8,
    kShownStepInto = 9,
    kShownStepOut = 10,
    kShownProgramBreakpoint = 11,
    kShownBreakIn = 12,
};

// The event buffer every sender builds its message in.
constexpr u32 kProtoEventBufferSize = kProtoMessageMax;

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

// Each builds one event at the start of buffer (kProtoEventBufferSize bytes) and returns the cursor
// standing after it. A text that does not fit is cut, at a character boundary, to what fits, and its
// length says so: a message never claims bytes it does not carry.
WireCursor ProtoEventU32(u8* buffer, u16 code, u32 value);
WireCursor ProtoEventSourceShown(u8* buffer, const char* path, u32 line, u16 reason);
WireCursor ProtoEventOutput(u8* buffer, const char* text, u64 length);
