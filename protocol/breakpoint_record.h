#pragma once
// The breakpoint record on the wire (replies of GET_BREAKPOINTS and GET_BREAKPOINT).
#include "protocol/wire_cursor.h"
#include "session/breakpoints/breakpoint_record.h"

// Writes u32 id, u8 enabled, an always-empty string, the condition, u8 kind (the breakpoint's kind + 1,
// or 0 for a kind outside the four, with nothing after it) and the kind's fields; a processor
// breakpoint's access kind goes out one higher than it is stored. Returns false when it did not fit.
bool ProtoWriteBreakpoint(const Breakpoint* breakpoint, WireCursor* reply);
