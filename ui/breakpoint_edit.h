#pragma once
// Asking for a breakpoint's edit dialog from a window.
#include "foundation/types.h"

struct AppState;

// Loads the breakpoint into the dialogs' buffers and asks for the dialog of its kind; an unknown id
// does nothing.
void OpenBreakpointDialogFor(AppState* app, u32 breakpoint_id);
