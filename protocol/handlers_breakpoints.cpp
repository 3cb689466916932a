// The breakpoint commands: list, look up, add, change, enable, delete.
#include <string.h>

#include "engine/interface/breakpoint_interface.h"
#include "foundation/fnv1a.h"
#include "protocol/breakpoint_record.h"
#include "protocol/command_table.h"
#include "protocol/handlers_internal.h"
#include "protocol/proto_log.h"
#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"

namespace {

// The record named by the request's first field; logs the not-found text of the look-up commands.
const Breakpoint* FindOrLog(AppState* app, const ProtoRequest* request) {
    u32 id = FieldU32(request, 0);
    const Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, id);
    // The look-up commands answer a missing id with kProtoInvalidRequest, while the commands that
    // change a record answer kProtoNoSuchObject.
    if (!breakpoint) ProtoLog("ERROR: a breakpoint with id %u was not found in %s.", id, request->command->log_name);
    return breakpoint;
}

// The reply is a u16 count followed by each record; the loop stops at the first write error.
u16 GetBreakpoints(ProtoCommandContext* context, const ProtoRequest*, WireCursor* reply) {
    const BreakpointArray* array = &context->app->breakpoints;
    // More than a u16 counts could not fit the message anyway: the count then makes the reply too large.
    if (array->count > 0xFFFF) reply->error = 1;
    WireWriteU16(reply, static_cast<u16>(array->count));
    for (i32 i = 0; i < array->count && !reply->error; i++) ProtoWriteBreakpoint(&array->data[i], reply);
    return kProtoSuccess;
}

// A breakpoint not bound to a location answers success with an empty list; a bound one answers one
// entry with its address, module, path and line.
u16 GetBreakpointLocations(ProtoCommandContext* context, const ProtoRequest* request, WireCursor* reply) {
    const Breakpoint* breakpoint = FindOrLog(context->app, request);
    if (!breakpoint) return kProtoInvalidRequest;
    if (breakpoint->resolution != kResolutionBound) {
        WireWriteU16(reply, 0);
        return kProtoSuccess;
    }
    WireWriteU16(reply, 1);
    WireWriteU64(reply, breakpoint->resolved_address);
    ProtoWriteString(reply, breakpoint->resolved_module);
    ProtoWriteString(reply, breakpoint->resolved_path);
    WireWriteU32(reply, breakpoint->resolved_line);
    return kProtoSuccess;
}

u16 GetFunctionOverloads(ProtoCommandContext* context, const ProtoRequest* request, WireCursor* reply) {
    AppState* app = context->app;
    // Overloads are only looked up in a running target's engine.
    if (!SessionHasTarget(app)) return kProtoWrongTargetState;
    // The static array keeps the entries off the stack; its contents last only until the next
    // call.
    static FunctionOverloadEntry overloads[kMaxFunctionOverloads];
    u32 count = 0;
    const char* name = FieldText(request, 0);
    u32 result = engine_get_function_overloads(app->engine, nullptr, name, overloads, kMaxFunctionOverloads, &count);
    if (result != 0) {
        ProtoLog("ERROR: unable to retrieve function overloads for %s (%d)\n", name, static_cast<int>(result));
        return kProtoFailed;
    }
    // Clamping keeps the loop inside the array, and the count fits the single byte written next.
    if (count > static_cast<u32>(kMaxFunctionOverloads)) count = kMaxFunctionOverloads;
    WireWriteU8(reply, static_cast<u8>(count));
    for (u32 i = 0; i < count; i++) {
        WireWriteU32(reply, overloads[i].argument_list);
        // The engine's text fills its field and may lack a terminator.
        WireWriteText(reply, overloads[i].text, strnlen(overloads[i].text, kFunctionOverloadTextSize));
    }
    return kProtoSuccess;
}

// An id of 0 stands for a failed add and writes nothing; an id such as 5 is written as a u32.
u16 AnswerId(WireCursor* reply, u32 id) {
    if (!id) return kProtoFailed;
    WireWriteU32(reply, id);
    return kProtoSuccess;
}

u16 AddAtFunction(ProtoCommandContext* context, const ProtoRequest* request, WireCursor* reply) {
    // An empty third field reaches the session as null.
    u32 id = BreakpointAddAtFunction(context->app, FieldText(request, 0), FieldU32(request, 1),
                                     FieldTextOrNone(request, 2));
    return AnswerId(reply, id);
}

u16 AddAtFileLine(ProtoCommandContext* context, const ProtoRequest* request, WireCursor* reply) {
    AppState* app = context->app;
    const char* path = FieldText(request, 0);
    u32 line = FieldU32(request, 1);
    // A breakpoint already at the line is the answer, unchanged (its condition too).
    if (const Breakpoint* found = BreakpointFindAtLine(app, fnv1a_path(path, nullptr), line)) {
        return AnswerId(reply, found->id);
    }
    const Breakpoint* made = BreakpointNewSourceLine(app, path, line, FieldTextOrNone(request, 2), 1);
    if (!made) return kProtoFailed;
    u32 id = made->id;
    // The session counts as modified as soon as the record exists, even if binding merges it away
    // below.
    app->modified = 1;
    if (SessionHasTarget(app)) {
        u32 duplicate_id = 0;
        // Binding is only tried while a target exists; without one, the new record stays as it was
        // made.
        BreakpointBind(app, id, &duplicate_id, 0);
        // The line resolved to a location another record holds: that record is the breakpoint there.
        if (duplicate_id) {
            // Removes the record made just above and answers the id of the record that already
            // holds the location.
            BreakpointArrayRemove(app, id, 1);
            id = duplicate_id;
        }
    }
    // The main loop is woken in every case that reaches here, including a merge.
    app->hooks->wake_main_loop(app);
    return AnswerId(reply, id);
}

u16 AddAtAddress(ProtoCommandContext* context, const ProtoRequest* request, WireCursor* reply) {
    // Field 0 is the address as a u64, and field 1 an optional condition.
    return AnswerId(reply, BreakpointAddAtAddress(context->app, FieldU64(request, 0), FieldTextOrNone(request, 1)));
}

u16 AddProcessor(ProtoCommandContext* context, const ProtoRequest* request, WireCursor* reply) {
    // The request's checks passed the expression, the size and the access kind (1 to 3, stored one lower).
    u32 id = BreakpointAddProcessorChecked(context->app, FieldText(request, 0), FieldU32(request, 1),
                                           FieldU32(request, 2) - 1, FieldTextOrNone(request, 3));
    return AnswerId(reply, id);
}

u16 SetCondition(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    u32 id = FieldU32(request, 0);
    const Breakpoint* b = BreakpointFindById(&app->breakpoints, id);
    if (!b) return kProtoNoSuchObject;
    // An empty condition field clears the condition.
    const char* condition = FieldTextOrNone(request, 1);
    // Each update keeps the kind's own fields (they may be the record's own texts: they are copied first).
    switch (b->kind) {
    case kBreakpointFunction:
        BreakpointUpdateFunction(app, id, b->function.name, b->function.overload_id, condition);
        break;
    case kBreakpointSourceLine: BreakpointUpdateSourceLine(app, id, b->source_line.line, condition); break;
    case kBreakpointAddress: BreakpointUpdateAddress(app, id, b->address.address, condition); break;
    case kBreakpointProcessor:
        BreakpointUpdateProcessor(app, id, b->processor.address_expression, b->processor.size,
                                  b->processor.access_kind, condition);
        break;
    // Any other kind answers kProtoFailed without a change.
    default: return kProtoFailed;
    }
    return kProtoSuccess;
}

u16 UpdateLine(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    u32 id = FieldU32(request, 0);
    const Breakpoint* b = BreakpointFindById(&app->breakpoints, id);
    if (!b) return kProtoNoSuchObject;
    // Only source-line records have a line to move; the record's current condition is passed back
    // unchanged.
    if (b->kind != kBreakpointSourceLine) return kProtoNotLineBreakpoint;
    BreakpointUpdateSourceLine(app, id, FieldU32(request, 1), b->condition);
    return kProtoSuccess;
}

u16 SetEnabled(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    u32 id = FieldU32(request, 0);
    const Breakpoint* b = BreakpointFindById(&app->breakpoints, id);
    if (!b) return kProtoNoSuchObject;
    // Only a change is made (and announced).
    if ((b->enabled != 0) != (FieldU32(request, 1) != 0)) BreakpointToggleEnabled(app, id);
    return kProtoSuccess;
}

u16 DeleteBreakpoint(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    u32 id = FieldU32(request, 0);
    // The existence check comes first so that an unknown id answers kProtoNoSuchObject.
    if (!BreakpointFindById(&app->breakpoints, id)) return kProtoNoSuchObject;
    BreakpointDelete(app, id);
    return kProtoSuccess;
}

u16 DeleteAllBreakpoints(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    // Succeeds even when there are no breakpoints.
    BreakpointRemoveAll(context->app);
    return kProtoSuccess;
}

u16 GetBreakpoint(ProtoCommandContext* context, const ProtoRequest* request, WireCursor* reply) {
    const Breakpoint* breakpoint = FindOrLog(context->app, request);
    if (!breakpoint) return kProtoInvalidRequest;
    // Writes the same record layout as each entry of GetBreakpoints.
    ProtoWriteBreakpoint(breakpoint, reply);
    return kProtoSuccess;
}

} // namespace

// Enters each breakpoint command of this file into the table, keyed by its command id.
void ProtoInstallBreakpointHandlers(ProtoHandlerTable* table) {
    ProtoSetHandler(table, KSTR_COMMAND_GET_BREAKPOINTS, GetBreakpoints);
    ProtoSetHandler(table, KSTR_COMMAND_GET_BREAKPOINT_LOCATIONS, GetBreakpointLocations);
    ProtoSetHandler(table, KSTR_COMMAND_GET_FUNCTION_OVERLOADS, GetFunctionOverloads);
    ProtoSetHandler(table, KSTR_COMMAND_ADD_BREAKPOINT_AT_FUNCTION, AddAtFunction);
    ProtoSetHandler(table, KSTR_COMMAND_ADD_BREAKPOINT_AT_FILENAME_LINE, AddAtFileLine);
    ProtoSetHandler(table, KSTR_COMMAND_ADD_BREAKPOINT_AT_ADDRESS, AddAtAddress);
    ProtoSetHandler(table, KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT, AddProcessor);
    ProtoSetHandler(table, KSTR_COMMAND_SET_BREAKPOINT_CONDITION, SetCondition);
    ProtoSetHandler(table, KSTR_COMMAND_UPDATE_BREAKPOINT_LINE, UpdateLine);
    ProtoSetHandler(table, KSTR_COMMAND_SET_BREAKPOINT_ENABLED, SetEnabled);
    ProtoSetHandler(table, KSTR_COMMAND_DELETE_BREAKPOINT, DeleteBreakpoint);
    ProtoSetHandler(table, KSTR_COMMAND_DELETE_ALL_BREAKPOINTS, DeleteAllBreakpoints);
    ProtoSetHandler(table, KSTR_COMMAND_GET_BREAKPOINT, GetBreakpoint);
}
