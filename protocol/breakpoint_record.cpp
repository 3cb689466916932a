#include "protocol/breakpoint_record.h"

#include "protocol/proto_status.h"

bool ProtoWriteBreakpoint(const ProtoBreakpointFields* bp, WireCursor* reply) {
    WireWriteU32(reply, bp->id);
    WireWriteU8(reply, bp->enabled);
    ProtoWriteString(reply, nullptr);
    ProtoWriteString(reply, bp->condition);
    u8 kind = bp->kind <= 3 ? static_cast<u8>(bp->kind + 1) : kstr_BreakpointKind_Other;
    WireWriteU8(reply, kind);
    switch (kind) {
    case kstr_BreakpointKind_Function:
        ProtoWriteString(reply, bp->function_name);
        WireWriteU32(reply, bp->overload_id);
        break;
    case kstr_BreakpointKind_FileLine:
        ProtoWriteString(reply, bp->path);
        WireWriteU32(reply, bp->line);
        break;
    case kstr_BreakpointKind_Address: WireWriteU64(reply, bp->address); break;
    case kstr_BreakpointKind_Processor:
        ProtoWriteString(reply, bp->address_expression);
        WireWriteU8(reply, static_cast<u8>(bp->size));
        WireWriteU8(reply, static_cast<u8>(bp->access_kind + 1));
        break;
    }
    return !reply->error;
}
