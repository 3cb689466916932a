/*
 * Tells the text views whether one of four location marks (stop, exception, selected frame,
 * run-to) lies at a given source line or disassembly row. All four predicates share one
 * comparison.
 */
#include "session/model/app_state.h"
#include "session/controller/debug_controller.h"

// A file hash of -1 asks about a disassembly row: the mark's address against the row's.
static bool MarkIsAt(AppState* app, const LocationMark& mark, i32 file_hash, i32 line) {
    if (file_hash != -1) return mark.file_hash == static_cast<u32>(file_hash) && mark.line == static_cast<u32>(line);
    // Disassembly rows are 1-based, so 0 and negative lines match nothing. A row whose address
    // cannot be found matches nothing either.
    if (line < 1) return false;
    u64 address = 0;
    return DisassemblyRowAddress(&app->disassembly, static_cast<u32>(line), &address) && address == mark.address;
}

bool DebugIsStopLocation(AppState* app, i32 file_hash, i32 line) { return MarkIsAt(app, app->stop_mark, file_hash, line); }

bool DebugIsExceptionLocation(AppState* app, i32 file_hash, i32 line) {
    return MarkIsAt(app, app->exception_mark, file_hash, line);
}

bool DebugIsSelectedFrameLocation(AppState* app, i32 file_hash, i32 line) {
    return MarkIsAt(app, app->selected_frame_mark, file_hash, line);
}

bool DebugIsRunToLocation(AppState* app, i32 file_hash, i32 line) {
    return MarkIsAt(app, app->run_to_mark, file_hash, line);
}
