#pragma once
// The toolbar: a narrow strip of icon buttons at the left edge of the disassembly window and of the
// source windows, with the run and step actions of the Control menu.
#include "foundation/types.h"

struct AppState;

// Draws the strip inside the current window and places the next item on the same line (the text view
// stands to its right). The frame's target state is the session's.
void DrawToolbar(AppState* app);
// What a click on a toolbar button does (ToolbarButton), for the target state at the click.
void ToolbarAct(AppState* app, u32 button);
// The glyph colour of a button for the style (0 for the default text colour).
u32 ToolbarButtonColour(u32 button, i32 ui_style);
