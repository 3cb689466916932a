/*
 * Builds and releases the record of the user-interface side. AppStateInit zeroes the record, sets
 * up each sub-record and folds every allocation's success into one flag. AppStateDestroy frees
 * what Init and the session made and sets the freed pointers to null. Two small predicates read
 * the target state and the engine.
 */
#include "session/model/app_state.h"

#include <stdlib.h>
#include <string.h>

static const char* const kWatchWindowTitles[kWatchWindowCount] = {
    "Watch 1", "Watch 2", "Watch 3", "Watch 4", "Watch 5", "Watch 6", "Watch 7", "Watch 8",
};
static const char* const kMemoryWindowTitles[kMemoryWindowCount] = {
    "Memory 1", "Memory 2", "Memory 3", "Memory 4",
};

bool AppStateInit(AppState* app, Settings* settings) {
    // Zeroing first gives every field not set below its empty value: null pointers, no session and
    // no run. It is also why an earlier content would be lost, not released.
    memset(static_cast<void*>(app), 0, sizeof(*app));
    bool complete = true;
    app->exit_code = -1;

    for (u32 i = 0; i < kWatchWindowCount; i++) {
        // Only Watch 1 gets 1 as the third argument. All eight watch windows pass 1 as the last
        // argument, while the quick watch below passes 0.
        WatchWindowInit(&app->watch_windows[i], kWatchWindowTitles[i], i == 0 ? 1 : 0, 1);
        complete = complete && app->watch_windows[i].selection.data;
    }
    WatchWindowInit(&app->quick_watch, "##quickwatch", 1, 0);
    complete = complete && app->quick_watch.selection.data;
    app->hover.last_mouse[0] = -1.0f;
    app->hover.last_mouse[1] = -1.0f;

    app->breakpoints_window_shown = 1;
    ListRowStateReset(&app->breakpoints_rows);
    // The call is placed before && so the view is set up even when an earlier allocation has
    // failed.
    complete = DisassemblyViewInit(&app->disassembly) && complete;
    SourceFilePoolInit(&app->source_files);

    // One zeroed block holds four pages, and window i gets the page at i * kMemoryPageSize. When
    // the block is refused, every window gets null instead.
    app->memory_pages = static_cast<u8*>(calloc(kMemoryWindowCount, kMemoryPageSize));
    complete = complete && app->memory_pages;
    for (u32 i = 0; i < kMemoryWindowCount; i++) {
        MemoryWindow* window = &app->memory_windows[i];
        MemoryWindowInit(window, kMemoryWindowTitles[i],
                         app->memory_pages ? app->memory_pages + i * kMemoryPageSize : nullptr);
        // Each window starts closed, with 32 columns and 16 address digits.
        window->ShowWnd = 0;
        window->NumColumns = 32;
        window->address_digits = 16;
    }

    ticket_lock_init(&app->exception.lock);
    snapshot_buffer_init(&app->thread_snapshot, kSnapshotGrowStep);
    snapshot_buffer_init(&app->call_stack_snapshot, kSnapshotGrowStep);
    InternTableInit(&app->intern_table);
    SystemMessageCacheClear(&app->system_messages);

    app->settings = settings;
    app->hooks = SessionHooksDefault();
    return complete;
}

void AppStateDestroy(AppState* app) {
    SessionConfigFreeAll(app);
    for (i32 i = 0; i < app->breakpoints.count; i++) BreakpointRecordFree(&app->breakpoints.data[i]);
    free(app->breakpoints.data);
    app->breakpoints = BreakpointArray{};
    free(app->modules.data);
    app->modules = ModuleEntryArray{};
    for (u32 i = 0; i < kWatchWindowCount; i++) WatchWindowDestroy(&app->watch_windows[i]);
    WatchWindowDestroy(&app->quick_watch);
    DisassemblyViewDestroy(&app->disassembly);
    SourceFilePoolDestroy(&app->source_files);
    free(app->memory_pages);
    app->memory_pages = nullptr;
    // The windows' page pointers point into the freed block, so they are cleared together with it.
    for (u32 i = 0; i < kMemoryWindowCount; i++) app->memory_windows[i].page = nullptr;
    free(app->exception.source_path);
    app->exception.source_path = nullptr;
    snapshot_buffer_free(&app->thread_snapshot);
    snapshot_buffer_free(&app->call_stack_snapshot);
    InternTableRelease(&app->intern_table);
    free(app->pending_exit_path);
    app->pending_exit_path = nullptr;
}

bool DebugIsStopped(const AppState* app) { return app->target_state == kTargetStopped; }

// A target state other than none without an engine reads as no target. This is the case while a
// launch or attach is still being made.
bool SessionHasTarget(const AppState* app) { return app->target_state != kTargetNone && app->engine; }
