// The breakpoints of the disassembly's rows and the run to a row.
#include "engine/breakpoints/breakpoints.h"
#include "engine/interface/breakpoint_interface.h"
#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/debug_controller.h"
#include "ui/code/disassembly.h"

void DisassemblyToggleBreakpoint(AppState* app, u32 row) {
    const Breakpoint* breakpoint = BreakpointFindAtLine(app, kNoFileHash, row);
    if (breakpoint) {
        // Through the session's own delete and toggle: events are sent and the last hit stays right.
        if (breakpoint->enabled) BreakpointDelete(app, breakpoint->id);
        else BreakpointToggleEnabled(app, breakpoint->id);
    } else {
        u64 address = 0;
        if (!DisassemblyRowAddress(&app->disassembly, row, &address)) return;
        BreakpointAddAtAddress(app, address, nullptr);
    }
    app->modified = 1;
}

void DisassemblyToggleBreakpointEnabled(AppState* app, u32 row) {
    const Breakpoint* breakpoint = BreakpointFindAtLine(app, kNoFileHash, row);
    if (breakpoint) BreakpointToggleEnabled(app, breakpoint->id);
}

void DisassemblyRunToRow(AppState* app, i32 row, bool from_menu) {
    if (!DebugIsStopped(app) || !app->engine || row < 1) return;
    u64 address = 0;
    if (!DisassemblyRowAddress(&app->disassembly, static_cast<u32>(row), &address)) return;
    DebugRunToAddress(app, address, from_menu ? kRunToCursorMenu : kRunToCursorKey);
}
