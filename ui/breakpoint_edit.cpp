/*
 * Looks the breakpoint up by id, loads it into the dialog buffers and stores kind plus one, so
 * that kind 0 still gives a nonzero open request.
 */
#include "ui/breakpoint_edit.h"

#include "session/app_state.h"
#include "session/breakpoint_operations.h"

void OpenBreakpointDialogFor(AppState* app, u32 breakpoint_id) {
    const Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, breakpoint_id);
    if (!breakpoint) return;
    u32 kind = breakpoint->kind;
    BreakpointDialogLoad(app, breakpoint_id);
    app->breakpoint_dialog.open_request = kind + 1;
}
