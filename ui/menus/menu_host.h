#pragma once
// What the menus, the toolbar and the dialogs need of the application shell above them: the settings
// folder, the frame driver's layout requests, its default font and the few shell operations. The shell
// fills g_MenuHost at start-up; until then every entry is safe (no folder, no requests, operations that
// do nothing).
#include "foundation/types.h"

struct AppState;
struct FontSetting;
struct ImFont;

struct MenuHost {
    const char* settings_folder;  // UTF-8, no trailing separator; "" or null = no settings folder
    i32* layout_load_request;     // the slot whose layout the next frame loads; -1 = none
    u8* first_run;                // set: the next frame lays out the default layout again
    ImFont** default_font;        // the library's built-in font, used in place of a font that failed
    // Writes the current layout into the slot's file; true when written.
    bool (*save_layout)(u32 slot);
    // Deletes the file of the slot's layout as last saved or found.
    void (*delete_layout)(u32 slot);
    // The default font (the fonts folder's "lucon.ttf" at 14 pixels), rebuilt at the next frame.
    void (*set_default_font)(FontSetting* font);
    // Opens the read-me file beside the executable (a message box when it cannot).
    void (*open_readme)(AppState* app);
};

extern MenuHost g_MenuHost;

// The table whose entries do nothing (what g_MenuHost starts as).
const MenuHost* MenuHostDefault();
// True when the host has a settings folder.
bool MenuHostHasSettingsFolder();
