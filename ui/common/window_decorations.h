#pragma once
// Small drawings that several debugger windows share: the outlined location arrow (the current
// thread, the top and the selected frame, the last-hit breakpoint) and the frame of the window that
// holds the focus.
#include "foundation/types.h"

struct Settings;

// The icon font's location arrow, U+E002 (UTF-8).
constexpr char kGlyphLocationArrow[] = "\xEE\x80\x82";

// Colours of the location arrows (RGB).
constexpr u32 kArrowColourCurrent = 0xFF37D8FFu;   // (255, 216, 55): current thread, top frame, last-hit breakpoint
constexpr u32 kArrowColourSelected = 0xFFCEE7CEu;  // (206, 231, 206): the selected frame below the top

// Draws the location arrow at the cursor's screen position, outlined in black, without moving the cursor.
void DrawOutlinedIcon(u32 colour);
// Frames the current window in yellow when the setting ShowWindowFocus is on. The frame is drawn by
// DrawWindowFocusFrame once the window's children are drawn, over them.
void DrawWindowFocusOverlay(const Settings* settings);
// After the frame's last window: draws the frame that DrawWindowFocusOverlay asked for in this frame, at
// the end of the framed window's last drawn descendant (which is rendered after the window and the rest
// of its children); nothing when none was asked for.
void DrawWindowFocusFrame();
// The width of the location arrow in the current font: the width of the icon columns.
float LocationArrowWidth();
