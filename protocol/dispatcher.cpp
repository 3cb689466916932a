#include "protocol/dispatcher.h"

#include "protocol/proto_log.h"
#include "protocol/proto_status.h"
#include "protocol/unattended_hooks.h"

bool ProtoSetHandler(ProtoHandlerTable* table, u16 id, ProtoHandler handler) {
    i32 index = ProtoCommandIndex(id);
    if (index < 0) return false;
    table->handlers[index] = handler;
    return true;
}

// Rewinds the reply to a failing status, with the u32 0 that some commands keep on failure.
static u32 ProtoFailureReply(WireCursor* reply, const ProtoCommandInfo* command, u16 status) {
    *reply = WireCursorOver(reply->base, kProtoMessageMax);
    WireWriteU16(reply, status);
    if (command && command->failure_has_u32 && status != kProtoReplyTooLarge) WireWriteU32(reply, 0);
    return WireCursorUsed(reply);
}

// Runs the handler of a request read and checked; 0 when it waits for the stop (and may), else the reply's
// length.
static u32 RunHandler(const ProtoHandlerTable* table, ProtoCommandContext* context, i32 index,
                      const ProtoRequest* fields, u8* reply) {
    u32 count;
    const ProtoCommandInfo* command = &ProtoCommandTable(&count)[index];
    WireCursor out = WireCursorOver(reply, kProtoMessageMax);
    ProtoHandler handler = table ? table->handlers[index] : nullptr;
    if (!handler) {
        ProtoLog("ERROR: no handler for %s.", command->name);
        return ProtoFailureReply(&out, command, kProtoFailed);
    }
    context->shell = table->shell;
    WireWriteU16(&out, kProtoSuccess); // the handler's status replaces it below
    // No message box or dialog holds the reply, nor the other clients' replies behind it.
    UnattendedScope unattended;
    ProtoUnattendedBegin(&unattended, context->app);
    u16 status = handler(context, fields, &out);
    ProtoUnattendedEnd(&unattended);
    if (status == kProtoWaitForStop) {
        if (context->may_wait) return 0;
        status = kProtoWrongTargetState; // a handler that may not wait finds the target not (yet) stopped
    }
    if (out.error) return ProtoFailureReply(&out, nullptr, kProtoReplyTooLarge);
    if (status != kProtoSuccess) return ProtoFailureReply(&out, command, status);
    return WireCursorUsed(&out);
}

u32 ProtoDispatchOrWait(const ProtoHandlerTable* table, ProtoCommandContext* context, u8* request, u32 size,
                        u8* reply, ProtoWaitingRequest* waiting) {
    WireCursor in = WireCursorOver(request, size);
    WireCursor out = WireCursorOver(reply, kProtoMessageMax);
    u16 id;
    if (!WireReadU16(&in, &id)) return ProtoFailureReply(&out, nullptr, kProtoInvalidRequest);
    i32 index = ProtoCommandIndex(id);
    if (index < 0) return ProtoFailureReply(&out, nullptr, kProtoInvalidRequest);
    u32 count;
    const ProtoCommandInfo* command = &ProtoCommandTable(&count)[index];

    ProtoRequest fields;
    u16 status = ProtoReadRequest(command, &in, &fields);
    if (status != kProtoSuccess) return ProtoFailureReply(&out, command, status);
    if (!waiting) context->may_wait = 0;
    u32 length = RunHandler(table, context, index, &fields, reply);
    if (length == 0) {
        waiting->index = index;
        waiting->fields = fields;
    }
    return length;
}

u32 ProtoDispatch(const ProtoHandlerTable* table, ProtoCommandContext* context, u8* request, u32 size, u8* reply) {
    return ProtoDispatchOrWait(table, context, request, size, reply, nullptr);
}

u32 ProtoDispatchWaiting(const ProtoHandlerTable* table, ProtoCommandContext* context,
                         const ProtoWaitingRequest* waiting, u8* reply) {
    return RunHandler(table, context, waiting->index, &waiting->fields, reply);
}
