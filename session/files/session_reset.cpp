#include "session/model/app_state.h"

void SessionReset(AppState* app) {
    BreakpointRemoveAll(app);
    DisassemblyViewEmpty(&app->disassembly);
    // The pages are stale, but each window keeps its address expression.
    for (u32 i = 0; i < kMemoryWindowCount; i++) {
        app->memory_windows[i].page_valid = 0;
        app->memory_windows[i].evaluated_address = 0;
    }
    while (app->source_files.open_list) CloseSourceFile(app, app->source_files.open_list);
    for (u32 i = 0; i < kWatchWindowCount; i++) WatchWindowEmpty(&app->watch_windows[i]);
    app->session_path[0] = 0;
    app->modified = 0;
    SessionConfigFreeAll(app);
    app->target_state = kTargetNone;
    app->exit_code = -1;
    app->exit_code_known = 0;
    app->exit_by_debugger = 0;
    // The path of a session that an exit action loads is not freed here: that action holds it while
    // the loader resets the session; whoever sets or runs an exit action owns the path.
    app->pending_exit_action = kExitActionNone;
    app->pending_exit_argument = 0;
    app->pending_exit_continue = 0;
    app->pending_stop_action = kStopActionNone;
    app->pending_stop_argument = 0;
    app->hooks->retitle_main_window(app);
}
