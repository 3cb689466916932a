#pragma once
// The frame that the simple debugger windows (Threads, Modules, Call Stack, Breakpoints, Registers,
// Output) share: the close box on the window's shown flag, its focus request, the tab of its area,
// the focus frame and the focused-window code while it has the keyboard focus.
#include "imgui.h"
#include "session/model/app_state.h"

struct DebuggerWindowFrame {
    u8* show;      // the window's shown flag: cleared when the close box is pressed
    bool shown;    // the close box's state this frame
    bool begun;    // the window began: DebuggerWindowFrameEnd ends it
    bool focused;  // the keyboard focus is in the window (DebuggerWindowFocused)
};

// False, with nothing begun, while *show is 0. Otherwise a set *focus_request asks for the focus and is
// cleared, and the window begins as a tab of its area (with the window padding (0, 0) while it begins,
// when zero_padding). Returns true when its contents are drawn; DebuggerWindowFrameEnd follows in every case.
bool DebuggerWindowFrameBegin(DebuggerWindowFrame* frame, AppState* app, const char* name, u8* show, u8* focus_request,
                              ImGuiWindowFlags flags, bool zero_padding);
// Ends what the begin began and clears the shown flag when the close box was pressed.
void DebuggerWindowFrameEnd(DebuggerWindowFrame* frame);
