#pragma once
// The main menu bar: the Session, "Source File", "Control", "Window" and "Help" menus and the status
// text, in the menu bar or in a bar of its own at the bottom of the main window.
#include "foundation/types.h"

struct AppState;

// Inside the host window (which has a menu bar), once per frame with the frame's target state. Returns
// the menu bar's height (0 when the window has no menu bar), which the frame driver keeps for the
// bottom status bar.
float DrawMainMenuBar(AppState* app, u32 target_state);
// The menus one by one, each inside the menu bar.
void DrawSourceFileMenu(AppState* app, u32 target_state);
void DrawControlMenu(AppState* app, u32 target_state);
void DrawWindowMenu(AppState* app);
void DrawHelpMenu(AppState* app);
// The Style and Save Layout submenus of the Window menu.
void DrawStyleMenu(AppState* app);
void DrawSaveLayoutMenu(AppState* app);

// What a click on a Control menu item does, for the target state at the click; an item whose state
// no longer holds does nothing.
void ControlMenuAct(AppState* app, u32 item);
// What a click on a Source File menu item does.
void SourceFileMenuAct(AppState* app, u32 item);
