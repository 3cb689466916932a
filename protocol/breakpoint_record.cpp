/*
 * Serializes one breakpoint into a reply cursor; the kind byte selects which of the breakpoint's
 * kind-specific fields follow it.
 */
#include "protocol/breakpoint_record.h"

#include "protocol/proto_status.h"

bool ProtoWriteBreakpoint(const Breakpoint* bp, WireCursor* reply) {
    WireWriteU32(reply, bp->id);
    WireWriteU8(reply, bp->enabled);
    ProtoWriteString(reply, nullptr);
    ProtoWriteString(reply, bp->condition);
    // Stored kinds shift up by one, leaving the Other value for anything beyond the processor
    // kind.
    u8 kind = bp->kind <= kBreakpointProcessor ? static_cast<u8>(bp->kind + 1) : kstr_BreakpointKind_Other;
    WireWriteU8(reply, kind);
    // The Other kind matches no case, so nothing follows its byte.
    switch (kind) {
    case kstr_BreakpointKind_Function:
        ProtoWriteString(reply, bp->function.name);
        WireWriteU32(reply, bp->function.overload_id);
        break;
    case kstr_BreakpointKind_FileLine:
        ProtoWriteString(reply, bp->source_line.path);
        WireWriteU32(reply, bp->source_line.line);
        break;
    case kstr_BreakpointKind_Address: WireWriteU64(reply, bp->address.address); break;
    case kstr_BreakpointKind_Processor:
        ProtoWriteString(reply, bp->processor.address_expression);
        WireWriteU8(reply, static_cast<u8>(bp->processor.size));
        WireWriteU8(reply, static_cast<u8>(bp->processor.access_kind + 1));
        break;
    }
    return !reply->error;
}
