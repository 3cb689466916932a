#pragma once
// The Session menu: new, open and save, the recent sessions, the configurations of the session with
// their in-menu editor, the expressions every new session starts with, attaching and detaching,
// starting and stopping, and leaving the program. It also draws the attach dialog every frame.
#include "foundation/types.h"

struct AppState;

// The texts of the editor hold at most this many bytes (the shared edit buffer with its NUL).
constexpr u32 kSessionEditBufferSize = 32768;

// The first menu of the main menu bar, then the attach dialog (also when the menu is closed).
void DrawSessionMenu(AppState* app);
// The configuration editor's row of buttons "<", ">", "+" and delete, with the shortcut text (or null)
// lined up with the menu's shortcuts. Returns 0 when none was pressed, 1 "<", 2 ">", 3 "+", 4 delete
// (the highest wins); 0 when the window skips its items.
int DrawSessionConfigNavButtons(bool can_go_back, bool can_go_forward, bool can_add, const char* shortcut);

// What the menu's items do (each checks its state again).
void SessionMenuAct(AppState* app, u32 item);
// The configuration editor's navigation: 1 back, 2 forward, 3 a copy of the current configuration
// without its name (it becomes current), 4 delete the current one; then the session is modified and
// the main window retitled. Other values do nothing.
void SessionConfigNavigate(AppState* app, int action);
// Opens a recent session after the save prompt; a file that cannot be opened is offered for removal
// from the list. False when the path was removed (the list changed).
bool SessionMenuOpenRecent(AppState* app, const char* path);
// Stores an edited text as the new-session expressions (its length measured up to the first zero).
void SessionStoreNewSessionExprs(AppState* app, const char* text);
// The header of the configuration editor ("###achr" keeps its identity); at most size bytes.
void SessionConfigHeaderLabel(const AppState* app, char* out, u32 size);
// The configuration's shortcut text "Ctrl+Shift+<index + 1>", or null from index 9 on.
const char* SessionConfigShortcut(i32 index, char* out, u32 size);
