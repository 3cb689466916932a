// Binding the session's breakpoints to the engine of the current run, and following what the engine
// reports later (a pending location bound when its module loads, a bound one unbound when it unloads).
#include <stdlib.h>
#include <string.h>

#include "engine/breakpoints/breakpoints.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/watch_interface.h"
#include "engine/breakpoints/processor_breakpoints.h"
#include "foundation/fnv1a.h"
#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/model/session_text.h"

// The engine's error text of an address expression is not kept; it only needs a buffer.
constexpr u64 kAddressErrorSize = 32;
// A module's file name, as Windows names files (at most 259 characters, in UTF-8 up to three bytes each).
constexpr u32 kBreakpointModuleNameSize = 780;

// Replaces the record's resolved source place with a copy of the location's file and its line.
static void StoreResolvedSource(Breakpoint* breakpoint, const SourceLocation* source) {
    free(breakpoint->resolved_path);
    breakpoint->resolved_path = nullptr;
    breakpoint->resolved_path_hash = 0;
    breakpoint->resolved_name_part = nullptr;
    breakpoint->resolved_line = source ? source->line : 0;
    if (!source || !source->file_path) return;
    breakpoint->resolved_path = SessionCopyString(source->file_path);
    if (!breakpoint->resolved_path) return;
    breakpoint->resolved_path_hash = fnv1a_path(breakpoint->resolved_path, nullptr);
    breakpoint->resolved_name_part = strrchr(breakpoint->resolved_path, '\\');
}

// Replaces the record's module with a copy of the file name of the module its location is bound in.
static void StoreResolvedModule(AppState* app, Breakpoint* breakpoint, BreakpointLocation* location) {
    free(breakpoint->resolved_module);
    breakpoint->resolved_module = nullptr;
    char name[kBreakpointModuleNameSize];
    if (engine_get_breakpoint_module(app->engine, location, name, sizeof(name)) == 0 && name[0])
        breakpoint->resolved_module = SessionCopyString(name);
}

// A record that is bound with a condition the engine refused, or that stopped with a condition
// error, asks the Breakpoints window for attention.
static void AskAttentionWhenConditionFailed(AppState* app, u32 id) {
    Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, id);
    if (breakpoint && breakpoint->resolution == kResolutionBound &&
        (breakpoint->condition_result != 0 || breakpoint->message[0])) {
        app->breakpoints_window_focus_request = 1;
    }
}

// The record is bound at the location: its place, its condition, 602 when asked, 601.
static void RecordBound(AppState* app, Breakpoint* breakpoint, void* handle, u8 send_added_event) {
    EngineState* engine = app->engine;
    if (breakpoint->kind == kBreakpointProcessor) {
        HardwareSlot* slot = static_cast<HardwareSlot*>(handle);
        if (breakpoint->condition) {
            breakpoint->condition_result =
                engine_set_processor_breakpoint_condition(engine, slot, breakpoint->condition);
        }
    } else {
        BreakpointLocation* location = static_cast<BreakpointLocation*>(handle);
        u64 address = 0;
        SourceLocation source = {};
        engine_get_breakpoint_location(engine, location, &address, &source);
        breakpoint->resolved_address = address;
        if (breakpoint->condition) {
            breakpoint->condition_result = engine_set_breakpoint_condition(engine, location, breakpoint->condition);
        }
        StoreResolvedSource(breakpoint, &source);
        StoreResolvedModule(app, breakpoint, location);
        // A line without code binds at the next line that has some: the record moves there.
        if (breakpoint->kind == kBreakpointSourceLine && breakpoint->resolved_path) {
            BreakpointSetSourcePath(breakpoint, breakpoint->resolved_path);
            breakpoint->source_line.line = breakpoint->resolved_line;
        }
    }
    breakpoint->resolution = kResolutionBound;
    breakpoint->engine_location = static_cast<BreakpointLocation*>(handle);
    if (send_added_event) SessionSendEventU32(app, kSessionEventBreakpointAdded, breakpoint->id);
    SessionSendEventU32(app, kSessionEventBreakpointResolved, breakpoint->id);
}

// Asks the engine for one record's location or slot (no overload expansion) and records the answer.
static void BindOne(AppState* app, u32 id, u32* out_duplicate_id, u8 send_added_event) {
    Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, id);
    if (!breakpoint) return;
    EngineState* engine = app->engine;
    u8 no_run_to = 0;
    BreakpointLocation* location = nullptr;
    HardwareSlot* slot = nullptr;
    u32 result = 1;
    switch (breakpoint->kind) {
    case kBreakpointFunction:
        if (breakpoint->function.name) {
            result = engine_add_breakpoint_at_function(engine, nullptr, breakpoint->function.name,
                                                       breakpoint->function.overload_id, &no_run_to, &location);
        }
        break;
    case kBreakpointSourceLine:
        if (breakpoint->source_line.path) {
            result = engine_add_breakpoint_at_file_line(engine, nullptr, breakpoint->source_line.path,
                                                        breakpoint->source_line.line, &no_run_to, &location);
        }
        break;
    case kBreakpointAddress:
        result = engine_add_breakpoint_at_address(engine, breakpoint->address.address, &no_run_to, &location);
        break;
    case kBreakpointProcessor: {
        // An expression that is missing or does not evaluate (always so while the target runs) is
        // recorded as such, so that the Breakpoints window can say why the record is not bound.
        u64 address = 0;
        char error[kAddressErrorSize];
        const char* expression = breakpoint->processor.address_expression;
        if (!expression || engine_evaluate_address(engine, expression, &address, error, sizeof(error)) != 0) {
            breakpoint->resolution = kResolutionExpressionFailed;
            if (send_added_event) SessionSendEventU32(app, kSessionEventBreakpointAdded, id);
            return;
        }
        breakpoint->resolved_address = address;
        result = engine_add_processor_breakpoint(engine, address, breakpoint->processor.size,
                                                 breakpoint->processor.access_kind, &slot);
        if (result == 0) {
            RecordBound(app, breakpoint, slot, send_added_event);
            return;
        }
        break;
    }
    default:
        break;
    }

    if (result == kResultBreakpointExists) {
        Breakpoint* holder = BreakpointFindByEngineHandle(&app->breakpoints, location);
        if (holder == breakpoint) return;  // bound already
        if (holder) {
            if (out_duplicate_id) *out_duplicate_id = holder->id;
            return;
        }
        // A location that no record holds would stay armed with nobody to remove it: take it over.
        result = 0;
    }
    if (result == kResultLocationNotFound && location) {
        breakpoint->resolution = kResolutionPending;
        breakpoint->engine_location = location;
        if (breakpoint->condition) {
            breakpoint->condition_result = engine_set_breakpoint_condition(engine, location, breakpoint->condition);
        }
    } else if (result == 0 && location) {
        RecordBound(app, breakpoint, location, send_added_event);
        return;
    } else {
        // Also a success without a location (the engine could not read the byte to patch).
        breakpoint->resolution = kResolutionFailed;
    }
    // A record that is pending or failed is still news to the event clients when it was just added.
    if (send_added_event) SessionSendEventU32(app, kSessionEventBreakpointAdded, id);
}

// True when another function record of that name already stands for the overload key.
static bool OverloadHasRecord(const AppState* app, const char* name, u32 key, u32 except_id) {
    for (i32 i = 0; i < app->breakpoints.count; i++) {
        const Breakpoint* other = &app->breakpoints.data[i];
        if (other->id != except_id && other->kind == kBreakpointFunction && other->function.overload_id == key &&
            other->function.name && strcmp(other->function.name, name) == 0) {
            return true;
        }
    }
    return false;
}

// A function record for every overload becomes one record per overload, each bound. False when the
// engine knows no overload of the name (the record is then bound for every overload at once).
static bool BindEveryOverload(AppState* app, u32 id, u32* out_duplicate_id, u8 send_added_event) {
    Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, id);
    FunctionOverloadEntry* overloads =
        static_cast<FunctionOverloadEntry*>(malloc(sizeof(FunctionOverloadEntry) * kMaxFunctionOverloads));
    if (!overloads) return false;
    u32 count = 0;
    if (engine_get_function_overloads(app->engine, nullptr, breakpoint->function.name, overloads,
                                      kMaxFunctionOverloads, &count) != 0 ||
        count == 0) {
        free(overloads);
        return false;
    }
    // The record's texts move with it when the array grows: the new records copy these.
    char* name = SessionCopyString(breakpoint->function.name);
    char* condition = SessionCopyString(breakpoint->condition);
    breakpoint->function.overload_id = overloads[0].argument_list;
    u32 added[kMaxFunctionOverloads];
    u32 added_count = 0;
    for (u32 i = 1; i < count && name; i++) {
        if (OverloadHasRecord(app, name, overloads[i].argument_list, id)) continue;
        Breakpoint* added_record = BreakpointNewFunction(app, name, overloads[i].argument_list, condition);
        if (added_record) added[added_count++] = added_record->id;
    }
    free(overloads);
    free(name);
    free(condition);
    BindOne(app, id, out_duplicate_id, send_added_event);
    for (u32 i = 0; i < added_count; i++) {
        BindOne(app, added[i], nullptr, 0);
        AskAttentionWhenConditionFailed(app, added[i]);
    }
    return true;
}

void BreakpointBind(AppState* app, u32 id, u32* out_duplicate_id, u8 send_added_event) {
    if (out_duplicate_id) *out_duplicate_id = 0;
    Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, id);
    if (!breakpoint) return;
    if (SessionHasTarget(app)) {
        bool expanded = breakpoint->kind == kBreakpointFunction && breakpoint->function.overload_id == 0 &&
                        breakpoint->function.name &&
                        BindEveryOverload(app, id, out_duplicate_id, send_added_event);
        if (!expanded) BindOne(app, id, out_duplicate_id, send_added_event);
    }
    AskAttentionWhenConditionFailed(app, id);
}

void BreakpointRebindAll(AppState* app) {
    BreakpointArray* array = &app->breakpoints;
    // Only the records present now: those that binding adds for further overloads are bound already.
    i32 end = array->count;
    for (i32 i = 0; i < end && i < array->count;) {
        Breakpoint* breakpoint = &array->data[i];
        if (!breakpoint->enabled || breakpoint->kind > kBreakpointProcessor) {
            i++;
            continue;
        }
        if (breakpoint->kind == kBreakpointProcessor) {
            breakpoint->enabled = 0;  // processor breakpoints do not carry over into a new run
            i++;
            continue;
        }
        u32 id = breakpoint->id;
        u32 duplicate_id = 0;
        BreakpointBind(app, id, &duplicate_id, 0);
        if (duplicate_id) {
            BreakpointArrayRemove(app, id, 1);
            end -= 1;
            continue;
        }
        i++;
    }
}

void BreakpointOnResolved(AppState* app, BreakpointLocation* location, u64 address, const SourceLocation* source,
                          u32 overload_key) {
    Breakpoint* breakpoint = BreakpointFindByEngineHandle(&app->breakpoints, location);
    if (!breakpoint) return;
    u32 id = breakpoint->id;
    breakpoint->resolution = kResolutionBound;
    breakpoint->resolved_address = address;
    StoreResolvedSource(breakpoint, source);
    StoreResolvedModule(app, breakpoint, location);
    SessionSendEventU32(app, kSessionEventBreakpointResolved, id);
    if (breakpoint->kind != kBreakpointFunction) return;
    // Only a record that stood for every overload grows into the others; one the user pinned to a
    // single overload stays that one.
    bool every_overload = breakpoint->function.overload_id == 0;
    breakpoint->function.overload_id = overload_key;
    if (!every_overload || !breakpoint->function.name || !SessionHasTarget(app)) return;
    FunctionOverloadEntry* overloads =
        static_cast<FunctionOverloadEntry*>(malloc(sizeof(FunctionOverloadEntry) * kMaxFunctionOverloads));
    char* name = SessionCopyString(breakpoint->function.name);
    char* condition = SessionCopyString(breakpoint->condition);
    u32 count = 0;
    if (overloads && name &&
        engine_get_function_overloads(app->engine, nullptr, name, overloads, kMaxFunctionOverloads, &count) == 0) {
        for (u32 i = 0; i < count; i++) {
            if (overloads[i].argument_list != overload_key) {
                BreakpointAddAtFunction(app, name, overloads[i].argument_list, condition);
            }
        }
    }
    free(overloads);
    free(name);
    free(condition);
}

void BreakpointOnUnbound(AppState* app, BreakpointLocation* location) {
    Breakpoint* breakpoint = BreakpointFindByEngineHandle(&app->breakpoints, location);
    if (!breakpoint) return;
    // The engine keeps the location and binds it again when a module that has it loads.
    BreakpointResetResolution(breakpoint);
    breakpoint->resolution = kResolutionPending;
    breakpoint->engine_location = location;
}
