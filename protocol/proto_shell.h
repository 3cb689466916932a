#pragma once
// What the window commands ask of the program's shell: the main window lives above the protocol, so the
// shell fills this table. A null table, or a null entry, makes the command report that nothing happened.
#include "foundation/types.h"

struct AppState;
struct WindowPlacement;

struct ProtoShell {
    // Restores and raises the main window; true when it became the foreground window.
    bool (*bring_to_foreground)(AppState* app);
    // Moves and sizes the main window without changing its place in the z-order or activating it.
    void (*set_window_pos)(AppState* app, i32 x, i32 y, i32 width, i32 height);
    // The main window's last known normal placement and whether it is maximized.
    void (*get_window_pos)(AppState* app, WindowPlacement* out);
};
