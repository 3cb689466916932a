/*
 * Holds the request handlers shared by the code windows: opening a breakpoint's edit dialog by id,
 * and moving a view's add-watch text into the first watch window. The text is freed and the
 * pointer reset in every case, so an empty text is discarded as well.
 */
#include "ui/code/code_window_actions.h"

#include <stdlib.h>
#include <string.h>

#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "ui/watch/watch_list_ops.h"

void OpenBreakpointDialogFor(AppState* app, u32 breakpoint_id) {
    const Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, breakpoint_id);
    if (!breakpoint) return;
    u32 kind = breakpoint->kind;
    BreakpointDialogLoad(app, breakpoint_id);
    app->breakpoint_dialog.open_request = kind + 1;
}

void AddWatchFromView(AppState* app, TextView* view) {
    if (view->add_watch_text && *view->add_watch_text) {
        WatchWindow* watch = &app->watch_windows[0];
        // Using entries.count as the index places the expression after the last existing entry.
        WatchSetExpression(app, watch, watch->entries.count, view->add_watch_text,
                           static_cast<u32>(strlen(view->add_watch_text)));
    }
    free(view->add_watch_text);
    view->add_watch_text = nullptr;
}
