// Adding breakpoints from the windows, the source views' toggle and the control pipes: each makes
// or finds a record, binds it when a target exists and wakes the main loop.
#include <string.h>

#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"

bool BreakpointProcessorSizeValid(u32 size) { return size <= 8 && ((kProcessorSizeMask >> size) & 1) != 0; }

u32 BreakpointAddAtAddress(AppState* app, u64 address, const char* condition) {
    Breakpoint* breakpoint = BreakpointNewAddress(app, address, condition);
    u32 id = breakpoint ? breakpoint->id : 0;
    if (id) {
        if (SessionHasTarget(app)) BreakpointBind(app, id, nullptr, 0);
        app->modified = 1;
    }
    app->hooks->wake_main_loop(app);
    return id;
}

static bool IsFunctionRecord(const Breakpoint* breakpoint, const char* name, u32 overload_id) {
    return breakpoint->kind == kBreakpointFunction && breakpoint->function.overload_id == overload_id &&
           breakpoint->function.name && strcmp(breakpoint->function.name, name) == 0;
}

// With a target: the first record with that name and overload, enabled as it is or enabled and
// bound; else a new record, bound.
static u32 AddAtFunctionWithTarget(AppState* app, const char* name, u32 overload_id, const char* condition) {
    BreakpointArray* array = &app->breakpoints;
    for (i32 i = 0; i < array->count; i++) {
        Breakpoint* match = &array->data[i];
        if (!IsFunctionRecord(match, name, overload_id)) continue;
        u32 id = match->id;
        if (!match->enabled) {
            BreakpointSetEnabled(app, match, 1);
            BreakpointBind(app, id, nullptr, 0);
        }
        return id;
    }
    Breakpoint* breakpoint = BreakpointNewFunction(app, name, overload_id, condition);
    if (!breakpoint) return 0;
    u32 id = breakpoint->id;
    app->modified = 1;
    BreakpointBind(app, id, nullptr, 0);
    return id;
}

// Without a target: every matching record enabled, the last one returned; else a new record that
// stands for every overload until a run expands it.
static u32 AddAtFunctionWithoutTarget(AppState* app, const char* name, u32 overload_id, const char* condition) {
    BreakpointArray* array = &app->breakpoints;
    u32 last_match = 0;
    for (i32 i = 0; i < array->count; i++) {
        Breakpoint* match = &array->data[i];
        if (!IsFunctionRecord(match, name, overload_id)) continue;
        BreakpointSetEnabled(app, match, 1);
        last_match = match->id;
    }
    if (last_match) return last_match;
    Breakpoint* breakpoint = BreakpointNewFunction(app, name, 0, condition);
    if (!breakpoint) return 0;
    app->modified = 1;
    return breakpoint->id;
}

u32 BreakpointAddAtFunction(AppState* app, const char* name, u32 overload_id, const char* condition) {
    u32 id = 0;
    // A function breakpoint without a name could never bind.
    if (name && name[0]) {
        id = SessionHasTarget(app) ? AddAtFunctionWithTarget(app, name, overload_id, condition)
                                   : AddAtFunctionWithoutTarget(app, name, overload_id, condition);
    }
    app->hooks->wake_main_loop(app);
    return id;
}

u32 BreakpointAddProcessorChecked(AppState* app, const char* address_expression, u32 size, u32 access_kind,
                                  const char* condition) {
    if (!address_expression || !address_expression[0] || !BreakpointProcessorSizeValid(size)) return 0;
    u32 enabled = BreakpointCountEnabledProcessor(app);
    Breakpoint* breakpoint = BreakpointNewProcessor(app, address_expression, size, access_kind, condition);
    u32 id = breakpoint ? breakpoint->id : 0;
    if (id) {
        // The engine has four slots: a fifth enabled record could never be armed.
        if (enabled >= kMaxEnabledProcessorBreakpoints) breakpoint->enabled = 0;
        else if (SessionHasTarget(app)) BreakpointBind(app, id, nullptr, 0);
        app->modified = 1;
    }
    app->hooks->wake_main_loop(app);
    return id;
}

// Steps 1 and 2 of the toggle: the record at the line, or a new one. A new one that binds where
// another record already is gives way to that record. Null when a new record was made (its id in
// *out_new_id) or nothing could be made.
static Breakpoint* FindOrAddAtLine(AppState* app, const char* path, u32 path_hash, u32 line, u32* out_new_id) {
    *out_new_id = 0;
    Breakpoint* found = BreakpointFindAtLine(app, path_hash, line);
    if (found) return found;
    Breakpoint* breakpoint = BreakpointNewSourceLine(app, path, line, nullptr, 0);
    if (!breakpoint) return nullptr;
    u32 id = breakpoint->id;
    app->modified = 1;
    if (!SessionHasTarget(app)) {
        SessionSendEventU32(app, kSessionEventBreakpointAdded, id);
        *out_new_id = id;
        return nullptr;
    }
    u32 duplicate_id = 0;
    BreakpointBind(app, id, &duplicate_id, 1);
    if (!duplicate_id) {
        *out_new_id = id;
        return nullptr;
    }
    // The line resolved to a location another record holds (a line without code): that record is
    // the one at this line. It is looked up at the line it resolved to; when its path spells the
    // file differently from the caller's hash, the holder itself is taken, so the search ends here.
    BreakpointArrayRemove(app, id, 0);
    Breakpoint* holder = BreakpointFindById(&app->breakpoints, duplicate_id);
    found = holder ? BreakpointFindAtLine(app, path_hash, holder->resolved_line) : nullptr;
    return found ? found : holder;
}

u32 BreakpointAddOrToggleAtLine(AppState* app, const char* path, u32 path_hash, u32 line, u8 delete_when_enabled) {
    u32 id = 0;
    Breakpoint* found = FindOrAddAtLine(app, path, path_hash, line, &id);
    if (found) {
        id = found->id;
        if (!found->enabled) {
            BreakpointSetEnabled(app, found, 1);
            BreakpointBind(app, id, nullptr, 0);
        } else if (delete_when_enabled) {
            BreakpointDelete(app, id);
        }
    }
    app->hooks->wake_main_loop(app);
    return id;
}
