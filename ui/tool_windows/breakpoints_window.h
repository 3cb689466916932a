#pragma once
// The "Breakpoints" window: one row per breakpoint of the session with its enabled box, location,
// condition, binding and last error; enabling, deleting, editing, going to the source, copying, and
// the "New ..." dialogs. UI thread.
#include "session/model/app_state.h"
#include "ui/common/text_builder.h"

// The three texts of a breakpoint's row, each null when absent.
struct BreakpointTexts {
    const char* description;  // "at func: main when: x > 3"
    const char* error;        // "<-- Parse error", drawn in a red frame
    const char* resolution;   // " (file: a.c line: 12 addr: 140001000)", drawn greyed
};

// The breakpoint's texts, in the shared scratch text (valid until its next use); texts too long for
// the scratch are cut.
void BreakpointDescribe(BreakpointTexts* out, const Breakpoint* breakpoint);

// How often the engine's location (or processor slot) of a bound breakpoint was reached in this run,
// its condition held or not; 0 for a breakpoint that is not bound.
u32 BreakpointHitCount(const Breakpoint* breakpoint);

// Which breakpoint dialog to open, one-hot.
struct BreakpointDialogRequest {
    u8 function;
    u8 source_line;
    u8 address;
    u8 processor;
};
// The dialog of a kind (0 function, 1 source line, 2 address, 3 processor); all zero for another.
BreakpointDialogRequest BreakpointKindDialogFlags(u32 kind);

// The window's actions, by id so that records added or moved while they run are handled safely.
// Each visits the records that qualify when it starts; records that binding appends meanwhile
// (overloads) are bound already and left alone.
void BreakpointsToggleSelected(AppState* app);       // Space: each selected record as its check box does
void BreakpointsEnableAll(AppState* app);            // each disabled record: enabled (603) and bound
void BreakpointsDisableAll(AppState* app);           // each enabled record: disabled (603), uninstalled
void BreakpointsDeleteSelected(AppState* app);       // Delete: each selected record deleted (604)
// The descriptions of the selected rows, each with a line feed.
void BreakpointsCopyText(TextBuilder* builder, const AppState* app);

// Draws the window when it is shown (once per frame).
void DrawBreakpointsWindow(AppState* app, u32 target_state);
