#pragma once
// The watch windows: "Watch 1" to "Watch 8" and, in tooltip mode, the source hover's quick watch. Each
// is a table of its watches' rows (Name, Value, Type, Comment) with an empty row for a new expression,
// selection by keys and mouse, inline edits, and the "watch-wnd" context menu. UI thread.
#include "imgui.h"
#include "session/model/app_state.h"
#include "ui/watch/watch_rows.h"

struct WatchWindowDrawResult {
    ImVec2 size;  // the window's size (the hover places and closes its tooltip by it)
    u8 hovered;   // the window is hovered, or one of its items is active
};

// Draws the window; zeros when it is not open.
void DrawWatchWindow(WatchWindowDrawResult* out, AppState* app, WatchWindow* window, u8 tooltip);

// The drawing of rows into the window's table (shared with the value views' tables).
struct WatchDrawerState {
    AppState* app;
    WatchWindow* window;
    u8 enter_pressed;  // Enter in the edit field this frame
    u8 edit_hovered;   // the edit field is under the mouse
    u8 disabled;       // the rows are drawn disabled (an edit is pending)
};
// The drawer that puts each walked row into the current table.
const WatchRowDrawer* WatchTableRowDrawer();

// The freeze toggle of a watch's own row: nothing for child rows and unreadable values; true when
// hovered.
bool DrawWatchFreezeToggle(const AppState* app, u32 flags);
// A glyph of the icon font as a frameless button; hovered tells whether the mouse is over it.
bool DrawGlyphButton(const char* glyph, ImU32 colour, bool* hovered);
// The value column's colour of a row.
ImVec4 WatchValueColour(u8 colour);

// The icon font's glyphs the watch rows use (UTF-8).
constexpr char kGlyphFreeze[] = "\xEE\x80\x81";     // U+E001
constexpr char kGlyphExpanded[] = "\xEE\x80\x83";   // U+E003
constexpr char kGlyphCollapsed[] = "\xEE\x80\x84";  // U+E004
constexpr char kGlyphViewClosed[] = "\xEE\x80\x8D"; // U+E00D
constexpr char kGlyphViewOpen[] = "\xEE\x80\x8E";   // U+E00E
