// Finding the session's breakpoints by the place they mark: a source line, a disassembly row.
#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"

// Whether the record marks the line of the file with that hash: a bound record where it was bound,
// an unbound source-line record where the user put it.
static bool MarksSourceLine(const Breakpoint* breakpoint, u32 file_hash, u32 line) {
    if (breakpoint->resolution == kResolutionBound) {
        return breakpoint->resolved_path && breakpoint->resolved_path_hash == file_hash &&
               breakpoint->resolved_line == line;
    }
    return breakpoint->kind == kBreakpointSourceLine && breakpoint->source_line.path_hash == file_hash &&
           breakpoint->source_line.line == line;
}

// Whether the record marks the instruction at the address: a bound record at its bound address, an
// unbound address record at its own.
static bool MarksAddress(const Breakpoint* breakpoint, u64 address) {
    if (breakpoint->resolution == kResolutionBound) return breakpoint->resolved_address == address;
    return breakpoint->kind == kBreakpointAddress && breakpoint->address.address == address;
}

Breakpoint* BreakpointFindAtLine(AppState* app, u32 file_hash, u32 line) {
    BreakpointArray* array = &app->breakpoints;
    if (file_hash == kNoFileHash) {
        u64 address = 0;
        if (!DisassemblyRowAddress(&app->disassembly, line, &address)) return nullptr;
        for (i32 i = 0; i < array->count; i++) {
            if (MarksAddress(&array->data[i], address)) return &array->data[i];
        }
        return nullptr;
    }
    for (i32 i = 0; i < array->count; i++) {
        if (MarksSourceLine(&array->data[i], file_hash, line)) return &array->data[i];
    }
    return nullptr;
}

bool BreakpointGetAtLine(AppState* app, u32 file_hash, u32 line, u8* out_enabled, u8* out_pending,
                         Breakpoint** out_breakpoint) {
    Breakpoint* breakpoint = BreakpointFindAtLine(app, file_hash, line);
    if (!breakpoint) return false;
    if (out_enabled) *out_enabled = breakpoint->enabled;
    if (out_pending) *out_pending = breakpoint->resolution == kResolutionPending ? 1 : 0;
    if (out_breakpoint) *out_breakpoint = breakpoint;
    return true;
}

u32 BreakpointCountEnabledProcessor(const AppState* app) {
    u32 count = 0;
    for (i32 i = 0; i < app->breakpoints.count; i++) {
        const Breakpoint* breakpoint = &app->breakpoints.data[i];
        if (breakpoint->kind == kBreakpointProcessor && breakpoint->enabled) count++;
    }
    return count;
}

void BreakpointGotoSource(AppState* app, const Breakpoint* breakpoint) {
    const char* path = breakpoint->resolved_path;
    u32 line = breakpoint->resolved_line;
    if (!path && breakpoint->kind == kBreakpointSourceLine) {
        path = breakpoint->source_line.path;
        line = breakpoint->source_line.line;
    }
    if (!path) return;
    SourceFile* file = app->hooks->open_source_file_at_line(app, path, static_cast<i32>(line), kShownBreakpointSource);
    if (file) file->requests[kSourceRequestFocus] = 1;
}
