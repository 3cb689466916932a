/*
 * Keeps the session's breakpoint records in one growable array. It appends records with fresh ids,
 * builds a record of each kind, finds records by id or by engine handle, removes a record by
 * shifting the later ones down, and frees the heap texts a record owns. Uninstalling hands a
 * record's location handle or processor slot back to the engine of the current run and forgets the
 * resolved location; resetting also clears the condition's result and message. Appending may
 * reallocate and removing shifts records, so a pointer into the array is stale after either and
 * callers hold ids instead.
 */
#include "session/breakpoints/breakpoint_record.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "engine/breakpoints/breakpoints.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/breakpoints/processor_breakpoints.h"
#include "foundation/fnv1a.h"
#include "session/model/app_state.h"
#include "session/model/session_ids.h"
#include "session/model/session_text.h"

Breakpoint* BreakpointArrayAppend(BreakpointArray* array) {
    // A full array doubles, starting from kBreakpointGrowStep. Past INT32_MAX / 2 the doubled i32
    // capacity would overflow, so the append returns null, as it does when realloc fails; the old
    // array stays valid in both cases.
    if (array->count == array->capacity) {
        // Doubling: a load of tens of thousands of records must not copy the array at every step.
        if (array->capacity > INT32_MAX / 2) return nullptr;
        i32 capacity = array->capacity ? array->capacity * 2 : kBreakpointGrowStep;
        Breakpoint* grown =
            static_cast<Breakpoint*>(realloc(array->data, sizeof(Breakpoint) * static_cast<u64>(capacity)));
        if (!grown) return nullptr;
        array->data = grown;
        array->capacity = capacity;
    }
    Breakpoint* breakpoint = &array->data[array->count];
    // Zeroing leaves every text pointer null, so freeing a record that never received its texts
    // frees nothing.
    memset(breakpoint, 0, sizeof(*breakpoint));
    breakpoint->id = SessionNewId();
    breakpoint->enabled = 1;
    // Only a record appended to an empty array starts selected.
    breakpoint->selected = array->count == 0 ? 1 : 0;
    array->count += 1;
    return breakpoint;
}

// The resolved location's part, as uninstalling forgets it; the condition's result stays.
static void ClearResolvedLocation(Breakpoint* breakpoint) {
    breakpoint->resolution = kResolutionNotBound;
    breakpoint->engine_location = nullptr;
    breakpoint->resolved_address = 0;
    free(breakpoint->resolved_path);
    breakpoint->resolved_path = nullptr;
    breakpoint->resolved_path_hash = 0;
    breakpoint->resolved_name_part = nullptr;
    breakpoint->resolved_line = 0;
    free(breakpoint->resolved_module);
    breakpoint->resolved_module = nullptr;
}

// Frees the texts of the record's own kind, then the condition, the resolved path and the module.
// Address records own no kind text. Each pointer is nulled afterwards, so a second call frees
// nothing twice. Name parts point into a path and are only cleared.
void BreakpointRecordFree(Breakpoint* breakpoint) {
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
    free(breakpoint->resolved_module);
    breakpoint->resolved_module = nullptr;
}

Breakpoint* BreakpointFindById(const BreakpointArray* array, u32 id) {
    // Id 0 stands for none and finds nothing, even if a record held it.
    if (id == 0) return nullptr;
    for (i32 i = 0; i < array->count; i++) {
        if (array->data[i].id == id) return &array->data[i];
    }
    return nullptr;
}

Breakpoint* BreakpointFindByEngineHandle(const BreakpointArray* array, const void* handle) {
    // A null handle would otherwise match every record that has no engine location.
    if (!handle) return nullptr;
    for (i32 i = 0; i < array->count; i++) {
        if (array->data[i].engine_location == handle) return &array->data[i];
    }
    return nullptr;
}

// A copy of the text, or none for null and the empty text.
static char* CopyUnlessEmpty(const char* text) { return text && text[0] ? SessionCopyString(text) : nullptr; }

// Appends a record of the kind with its condition; null when the heap refuses.
static Breakpoint* NewRecord(AppState* app, u32 kind, const char* condition) {
    Breakpoint* breakpoint = BreakpointArrayAppend(&app->breakpoints);
    if (!breakpoint) return nullptr;
    breakpoint->kind = kind;
    breakpoint->condition = CopyUnlessEmpty(condition);
    return breakpoint;
}

Breakpoint* BreakpointNewFunction(AppState* app, const char* name, u32 overload_id, const char* condition) {
    Breakpoint* breakpoint = NewRecord(app, kBreakpointFunction, condition);
    if (!breakpoint) return nullptr;
    breakpoint->function.name = CopyUnlessEmpty(name);
    breakpoint->function.overload_id = overload_id;
    SessionSendEventU32(app, kSessionEventBreakpointAdded, breakpoint->id);
    return breakpoint;
}

void BreakpointSetSourcePath(Breakpoint* breakpoint, const char* path) {
    // An empty path is stored as none, which leaves a hash of 0 and no name part.
    ReplaceString(&breakpoint->source_line.path, path && path[0] ? path : nullptr);
    const char* copy = breakpoint->source_line.path;
    breakpoint->source_line.path_hash = copy ? fnv1a_path(copy, nullptr) : 0;
    // The name part points at the last backslash inside the owned path, so it goes stale whenever
    // the path is replaced. For "C:\src\a.c" it points at "\a.c"; a path without a backslash gives
    // null.
    breakpoint->source_line.name_part = copy ? strrchr(breakpoint->source_line.path, '\\') : nullptr;
}

Breakpoint* BreakpointNewSourceLine(AppState* app, const char* path, u32 line, const char* condition, u8 send_event) {
    Breakpoint* breakpoint = NewRecord(app, kBreakpointSourceLine, condition);
    if (!breakpoint) return nullptr;
    BreakpointSetSourcePath(breakpoint, path);
    breakpoint->source_line.line = line;
    // This is the only constructor that lets the caller skip the added event.
    if (send_event) SessionSendEventU32(app, kSessionEventBreakpointAdded, breakpoint->id);
    return breakpoint;
}

Breakpoint* BreakpointNewAddress(AppState* app, u64 address, const char* condition) {
    Breakpoint* breakpoint = NewRecord(app, kBreakpointAddress, condition);
    if (!breakpoint) return nullptr;
    breakpoint->address.address = address;
    SessionSendEventU32(app, kSessionEventBreakpointAdded, breakpoint->id);
    return breakpoint;
}

Breakpoint* BreakpointNewProcessor(AppState* app, const char* address_expression, u32 size, u32 access_kind,
                                   const char* condition) {
    Breakpoint* breakpoint = NewRecord(app, kBreakpointProcessor, condition);
    if (!breakpoint) return nullptr;
    breakpoint->processor.address_expression = CopyUnlessEmpty(address_expression);
    breakpoint->processor.size = size;
    breakpoint->processor.access_kind = access_kind;
    SessionSendEventU32(app, kSessionEventBreakpointAdded, breakpoint->id);
    return breakpoint;
}

void BreakpointArrayRemove(AppState* app, u32 id, u8 send_event) {
    BreakpointArray* array = &app->breakpoints;
    Breakpoint* breakpoint = BreakpointFindById(array, id);
    if (!breakpoint) return;
    // The removed event goes out while the record still exists and can be found by its id.
    if (send_event) SessionSendEventU32(app, kSessionEventBreakpointRemoved, id);
    BreakpointRecordFree(breakpoint);
    i64 index = breakpoint - array->data;
    // Later records move down one place: with a count of 5, removing index 1 moves 3 records. A
    // pointer to any later record now points at the record after it.
    memmove(breakpoint, breakpoint + 1, sizeof(Breakpoint) * static_cast<u64>(array->count - index - 1));
    array->count -= 1;
}

void BreakpointResetResolution(Breakpoint* breakpoint) {
    ClearResolvedLocation(breakpoint);
    breakpoint->condition_result = 0;
    breakpoint->message[0] = 0;
}

void BreakpointArrayResetResolution(BreakpointArray* array) {
    for (i32 i = 0; i < array->count; i++) BreakpointResetResolution(&array->data[i]);
}

void BreakpointUninstall(AppState* app, Breakpoint* breakpoint) {
    if (!SessionHasTarget(app)) return;
    // The engine refuses a record without a handle; nothing else happens then.
    if (breakpoint->kind == kBreakpointProcessor) {
        engine_clear_processor_breakpoint(app->engine, breakpoint->engine_slot);
    } else {
        engine_remove_breakpoint(app->engine, breakpoint->engine_location);
    }
    // The resolved part is cleared even when the engine refused the handle.
    ClearResolvedLocation(breakpoint);
}

void BreakpointRemoveAll(AppState* app) {
    BreakpointArray* array = &app->breakpoints;
    for (i32 i = 0; i < array->count; i++) {
        BreakpointUninstall(app, &array->data[i]);
        BreakpointRecordFree(&array->data[i]);
    }
    // The storage and capacity are kept, so the next append reuses them without reallocating.
    array->count = 0;
    app->modified = 1;
    app->last_hit_breakpoint_id = 0;
}
