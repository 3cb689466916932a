/*
 * Keeps the session's breakpoint records in an array grown with realloc, finds them by id, and
 * frees the heap strings each record owns. Uninstalling asks the engine to drop a record's
 * location or processor slot, then clears its resolved fields. BreakpointRemoveAll does both for
 * every record, empties the array, marks the session modified and forgets the last hit.
 */
#include "session/breakpoint_record.h"

#include <stdlib.h>
#include <string.h>

#include "engine/breakpoints.h"
#include "engine/processor_breakpoints.h"
#include "session/app_state.h"
#include "session/session_ids.h"

Breakpoint* BreakpointArrayAppend(BreakpointArray* array) {
    // On a failed realloc, null is returned and the array is unchanged. After growing, records may
    // have moved, so pointers taken before an append must be looked up again.
    if (array->count == array->capacity) {
        i32 capacity = array->capacity + kBreakpointGrowStep;
        Breakpoint* grown =
            static_cast<Breakpoint*>(realloc(array->data, sizeof(Breakpoint) * static_cast<u64>(capacity)));
        if (!grown) return nullptr;
        array->data = grown;
        array->capacity = capacity;
    }
    Breakpoint* breakpoint = &array->data[array->count];
    // Zeroing leaves every owned pointer null, so freeing an unset field does nothing; the first
    // record in an empty array starts selected.
    memset(breakpoint, 0, sizeof(*breakpoint));
    breakpoint->id = SessionNewId();
    breakpoint->enabled = 1;
    breakpoint->selected = array->count == 0 ? 1 : 0;
    array->count += 1;
    return breakpoint;
}

// resolved_name_part points into resolved_path, so it is nulled along with the freed path.
static void ClearResolvedPart(Breakpoint* breakpoint) {
    breakpoint->resolution = kResolutionNotBound;
    breakpoint->engine_location = nullptr;
    breakpoint->resolved_address = 0;
    free(breakpoint->resolved_path);
    breakpoint->resolved_path = nullptr;
    breakpoint->resolved_path_hash = 0;
    breakpoint->resolved_name_part = nullptr;
    breakpoint->resolved_line = 0;
}

void BreakpointRecordFree(Breakpoint* breakpoint) {
    // The kind decides which owned string is freed.
    switch (breakpoint->kind) {
    case kBreakpointFunction:
        free(breakpoint->function.name);
        breakpoint->function.name = nullptr;
        break;
    case kBreakpointSourceLine:
        free(breakpoint->source_line.path);
        breakpoint->source_line.path = nullptr;
        breakpoint->source_line.name_part = nullptr;
        break;
    case kBreakpointProcessor:
        free(breakpoint->processor.address_expression);
        breakpoint->processor.address_expression = nullptr;
        break;
    default:
        break;
    }
    free(breakpoint->condition);
    breakpoint->condition = nullptr;
    free(breakpoint->resolved_path);
    breakpoint->resolved_path = nullptr;
    breakpoint->resolved_name_part = nullptr;
}

Breakpoint* BreakpointFindById(const BreakpointArray* array, u32 id) {
    // Id zero never matches, so it can stand for no record.
    if (id == 0) return nullptr;
    for (i32 i = 0; i < array->count; i++) {
        if (array->data[i].id == id) return &array->data[i];
    }
    return nullptr;
}

void BreakpointUninstall(AppState* app, Breakpoint* breakpoint) {
    // Without a target there is no engine to ask, and the resolved fields are left as they are.
    if (app->target_state == kTargetNone) return;
    // The engine refuses a record without a handle; nothing else happens then.
    if (breakpoint->kind == kBreakpointProcessor) {
        engine_clear_processor_breakpoint(app->engine, breakpoint->engine_slot);
    } else {
        engine_remove_breakpoint(app->engine, breakpoint->engine_location);
    }
    ClearResolvedPart(breakpoint);
}

void BreakpointRemoveAll(AppState* app) {
    BreakpointArray* array = &app->breakpoints;
    for (i32 i = 0; i < array->count; i++) {
        BreakpointUninstall(app, &array->data[i]);
        BreakpointRecordFree(&array->data[i]);
    }
    // Only count is reset; the storage and capacity stay for later appends.
    array->count = 0;
    app->modified = 1;
    app->last_hit_breakpoint_id = 0;
}
