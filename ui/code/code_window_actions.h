#pragma once
// What the source and disassembly windows both do with their view's requests.
#include "foundation/types.h"

struct AppState;
struct TextView;

// Windows' virtual-key codes of the function keys the code windows read.
constexpr int kKeyF9 = 0x78;
constexpr int kKeyF10 = 0x79;

// What a key does in a code window.
enum CodeKeyAction : u32 {
    kCodeKeyNone = 0,
    kCodeKeyToggleBreakpoint = 1,         // F9
    kCodeKeyToggleBreakpointEnabled = 2,  // Ctrl+F9
    kCodeKeyRunToCursor = 3,              // Ctrl+F10
    kCodeKeySetNextStatement = 4,         // Ctrl+Shift+F10
};

// Loads the breakpoint into the dialogs' buffers and asks for the dialog of its kind; an unknown id
// does nothing.
void OpenBreakpointDialogFor(AppState* app, u32 breakpoint_id);
// Appends the view's non-empty add-watch text to watch window 1 and empties the text.
void AddWatchFromView(AppState* app, TextView* view);
