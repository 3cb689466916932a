/*
 * Puts AppState back into its state without a target, after the engine has been released (EndRun
 * calls DebugReleaseEngine first). The run's process fields, marks, modules, breakpoint
 * resolution, snapshots, row states, interned strings, message cache, watch results, memory and
 * disassembly views, source checksums and exception record are all cleared. The breakpoints and
 * watch expressions themselves stay. Shared buffers are cleared under their own ticket locks.
 */
#include <stdlib.h>

#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/debug_controller.h"
#include "session/settings/settings.h"

static void ClearSnapshot(SnapshotBuffer* buffer) {
    TicketLockGuard guard(&buffer->lock);
    // Only the size is reset; the buffer keeps its storage.
    buffer->size = 0;
}

static void ResetWatchWindow(WatchWindow* window) {
    WatchListResetEval(&window->entries);
    window->tree_request = WatchTreeRequest{};
}

void DebugResetProcessState(AppState* app) {
    // -1 together with exit_code_known 0 stands for no known exit code.
    app->exit_code = -1;
    app->exit_code_known = 0;
    app->exit_by_debugger = 0;
    app->engine = nullptr;
    app->target_state = kTargetNone;
    app->reason = 0;
    app->run_mode = 0;
    app->step_flags = 0;
    app->stop_work_due = 0;
    app->stop_entering = 0;
    app->process_id = 0;
    app->attached = 0;
    app->selected_frame = 0;
    LocationMarkClear(&app->stop_mark);
    LocationMarkClear(&app->exception_mark);
    LocationMarkClear(&app->selected_frame_mark);
    LocationMarkClear(&app->run_to_mark);
    app->modules.count = 0;
    app->last_hit_breakpoint_id = 0;
    DebugClearActionNote(app);

    BreakpointArrayResetResolution(&app->breakpoints);

    ClearSnapshot(&app->thread_snapshot);
    ClearSnapshot(&app->call_stack_snapshot);
    if (app->settings) {
        ListRowStateReset(&app->settings->threads_window.rows);
        ListRowStateReset(&app->settings->modules_window.rows);
    }
    ListRowStateReset(&app->breakpoints_rows);

    InternTableRelease(&app->intern_table);
    SystemMessageCacheClear(&app->system_messages);

    for (u32 w = 0; w < kWatchWindowCount; w++) ResetWatchWindow(&app->watch_windows[w]);
    ResetWatchWindow(&app->quick_watch);
    // Quick Watch rows are set to -1, which is not a valid row index.
    app->quick_watch.cursor_row = -1;
    app->quick_watch.anchor_row = -1;
    app->hover.tip_shown = 0;

    for (u32 i = 0; i < kMemoryWindowCount; i++) {
        MemoryWindow* window = &app->memory_windows[i];
        // Both ends at kMemoryNoOffset mean that no highlight is shown.
        window->highlight_start = kMemoryNoOffset;
        window->highlight_end = kMemoryNoOffset;
        window->expression[0] = 0;
        window->address_label[0] = 0;
        window->reread_request = 0;
        window->goto_request = 0;
    }
    app->disassembly.range_start = 0;
    app->disassembly.range_end = 0;
    // All ones rather than 0, so the text range differs from the cleared range_start.
    app->disassembly.text_range_start = ~0ull;

    {
        TicketLockGuard guard(&app->source_files.lock);
        for (SourceFile* file = app->source_files.open_list; file; file = file->next) {
            // The files stay open; only their checksum kind is forgotten and a recheck is flagged.
            file->checksum_kind = kChecksumNone;
            file->recheck = 1;
        }
    }

    // This guard holds until the function returns, so it covers both the show state and the path.
    TicketLockGuard guard(&app->exception.lock);
    app->exception_show_state = kExceptionShowNone;
    free(app->exception.source_path);
    app->exception.source_path = nullptr;
}
