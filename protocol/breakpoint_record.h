#pragma once
// The breakpoint record on the wire (replies of GET_BREAKPOINTS and GET_BREAKPOINT).
#include "protocol/wire_cursor.h"

// What a breakpoint record carries, as the session's breakpoint holds it: kind 0 function, 1 source file
// and line, 2 address, 3 processor; access kind 0 write, 1 read or write, 2 execute. Texts may be null.
struct ProtoBreakpointFields {
    u32 id;
    u8 enabled;
    const char* condition;
    u32 kind;
    const char* function_name;
    u32 overload_id;
    const char* path;
    u32 line;
    u64 address;
    const char* address_expression;
    u32 size;
    u32 access_kind;
};

// Writes u32 id, u8 enabled, an always-empty string, the condition, u8 kind (stored kind + 1, or 0 for a
// kind outside the four, with nothing after it) and the kind's fields. Returns false when it did not fit.
bool ProtoWriteBreakpoint(const ProtoBreakpointFields* breakpoint, WireCursor* reply);
