// The window commands: bring the main window forward, place it, and say where it is.
#include "protocol/command_table.h"
#include "protocol/handlers_internal.h"
#include "protocol/proto_shell.h"
#include "session/settings/settings.h"

namespace {

// Each handler here answers kProtoFailed when the context has no shell or the shell lacks the
// needed hook.
u16 BringToForeground(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    const ProtoShell* shell = context->shell;
    if (!shell || !shell->bring_to_foreground) return kProtoFailed;
    return shell->bring_to_foreground(context->app) ? kProtoSuccess : kProtoFailed;
}

u16 SetWindowPos(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    const ProtoShell* shell = context->shell;
    // The hook's outcome is not checked, so success means only that the placement was passed on.
    if (!shell || !shell->set_window_pos) return kProtoFailed;
    // The i32 fields arrive as their bits.
    shell->set_window_pos(context->app, static_cast<i32>(FieldU32(request, 0)), static_cast<i32>(FieldU32(request, 1)),
                          static_cast<i32>(FieldU32(request, 2)), static_cast<i32>(FieldU32(request, 3)));
    return kProtoSuccess;
}

u16 GetWindowPos(ProtoCommandContext* context, const ProtoRequest*, WireCursor* reply) {
    const ProtoShell* shell = context->shell;
    if (!shell || !shell->get_window_pos) return kProtoFailed;
    // Zeroed so any field the hook leaves unset goes out as 0.
    WindowPlacement placement = {};
    shell->get_window_pos(context->app, &placement);
    // Reply layout: x, y, width and height as i32, then maximized as one byte; clients read them
    // in this order.
    WireWriteI32(reply, placement.x);
    WireWriteI32(reply, placement.y);
    WireWriteI32(reply, placement.width);
    WireWriteI32(reply, placement.height);
    WireWriteU8(reply, placement.maximized);
    return kProtoSuccess;
}

} // namespace

// Binds the three window commands to their handlers in the caller's table.
void ProtoInstallWindowHandlers(ProtoHandlerTable* table) {
    ProtoSetHandler(table, KSTR_COMMAND_BRING_DEBUGGER_TO_FOREGROUND, BringToForeground);
    ProtoSetHandler(table, KSTR_COMMAND_SET_WINDOW_POS, SetWindowPos);
    ProtoSetHandler(table, KSTR_COMMAND_GET_WINDOW_POS, GetWindowPos);
}
