#pragma once
// State of the window side of the program: the main window, its frame driver and its look. The window takes
// AppState and its Settings when the debugger windows arrive; until then the few settings it needs (style,
// fonts, placement) are kept here, in the settings' own types, with their defaults.
#include <windows.h>

#include "app/area_layout.h"
#include "foundation/types.h"
#include "session/settings.h"

// The settings the window uses, with the defaults of a first run.
struct ShellSettings {
    WindowPlacement window_pos;
    i32 ui_style;            // 1 dark, 2 light
    i32 scrollbar_size_px;
    u8 status_text_pos_top;  // the status text sits in the menu bar (1) or in a bar at the bottom (0)
    FontSetting ui_font;
    FontSetting text_font;
};

struct AppShell {
    HWND main_window;
    ShellSettings settings;
    char settings_folder[MAX_PATH];  // "" = no settings folder: nothing is logged or saved
    char ini_path[MAX_PATH + 16];
    u8 first_run;           // no INI file at start-up: the next frame lays out the default areas
    u8 redraw_request;      // set by WM_USER, consumed by an idle pass of the main loop
    u8 in_frame;            // a frame is being drawn (a nested message loop must not start another)
    i32 applied_style;      // the ui_style whose colours were applied last; 0 = none yet
    f32 status_bar_height;
    ImFont* default_font;   // the built-in font, added at most once per atlas build
    const void* icon_font_data;  // resource 106, null when missing
    u32 icon_font_size;
    AreaSplits splits;
    u32 active_area;        // the area whose window has the focus
    u32 selected_tab[kAreaCount];
};

// Fills the settings with the defaults of a first run (dark style, 14-pixel fonts, default placement).
void ShellSettingsDefaults(ShellSettings* settings);
