#pragma once
// Reading a request's fields by the command table: every field is read and checked before a handler
// runs, so a malformed request changes nothing.
#include "protocol/command_table.h"
#include "protocol/wire_cursor.h"

constexpr u32 kProtoMaxRequestFields = 8;

// One request field as read: numbers (bools, ids and enumerations too) widened to u64; strings in place,
// terminated once the whole request was read.
struct ProtoValue {
    u64 number;
    char* text;    // null for a number and for an optional string that was not sent
    u16 length;
    u8 present;    // 0 only for an optional field missing at the end of the message
};

struct ProtoRequest {
    const ProtoCommandInfo* command;
    u32 count;
    ProtoValue fields[kProtoMaxRequestFields];
};

// Reads and checks the command's fields in order from the cursor (which stands after the command id).
// The first missing or bad field is logged with its text; the result is then the command's malformed
// status, else kProtoSuccess. On success every string is terminated in place: the byte after it was
// already read, and the request buffer has kProtoRequestSpare bytes behind the message for the last one.
u16 ProtoReadRequest(const ProtoCommandInfo* command, WireCursor* request, ProtoRequest* out);
