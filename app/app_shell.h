#pragma once
// The application shell's own state beside AppState and Settings: the main window, the settings folder and
// INI file, what the frame driver keeps between frames, the control pipes and the resources start-up
// loaded. One static record, UI thread only.
#include <windows.h>

#include "app/font_substitutes.h"
#include "foundation/cng_hash.h"
#include "foundation/types.h"
#include "session/model/app_state.h"
#include "session/settings/settings.h"

struct ImFont;
struct PipeDriver;

constexpr u32 kSettingsFolderSize = 260;

struct AppShell {
    AppState* app;
    Settings* settings;
    HWND main_window;
    char settings_folder[kSettingsFolderSize];  // no trailing separator; "" = no settings folder
    u32 settings_folder_length;                 // 0 = nothing is logged or saved
    char ini_path[kSettingsFolderSize + 16];    // settings folder + "\imgui180.ini"
    u8 first_run;                               // the next frame lays out the default layout
    i32 layout_load_request;                    // the layout slot the next frame loads; -1 = none
    u8 redraw_request;                          // WM_USER: the loop owes frames (also when a dialog's loop took it)
    u32 frames_owed;                            // frames still to draw after the last change
    i64 last_frame_time;                        // performance counter when the last frame started
    u64 frames_drawn;                           // frames the main loop drew and showed since start
    u64 last_fingerprint;                       // of the picture the last frame shown drew
    u32 changed_frames;                         // frames in a row that changed it since the last change from outside
    u8 frame_held_back;                         // the last frame set the target running and was not shown
    i64 run_hold_until;                         // performance counter until which frames wait for a run's stop
    u8 start_held;                              // the start now being made has set run_hold_until
    u8 in_frame;                                // a frame is being drawn (a nested message loop must not start another)
    i32 applied_style;                          // the UiStyle whose colours were applied last; 0 = none yet
    f32 status_bar_height;                      // the bottom status bar's height of the last frame
    ImFont* default_font;                       // the built-in font, added at most once per atlas build
    u8 default_font_missing_said;               // the Output said once that the default font file is missing
    // Fonts tried in order in place of one that does not load (start-up fills the list; none = the
    // built-in font at once).
    char font_substitutes[kFontSubstitutesMax][kSettingsPathSize];
    u32 font_substitute_count;
    const void* icon_font_data;                 // resource 106, null when missing
    u32 icon_font_size;
    u32 device_retry_ms;                        // no device: the wait before the next try to make it; 0 = none
    u32 device_retry_tick;                      // GetTickCount() when the next try is due
    u8 chord_active;                            // Ctrl+L was pressed; the second key is awaited
    f32 chord_time;                             // seconds since Ctrl+L
    u32 chord_start_ms;                         // the message time of Ctrl+L's key-down; 0 when unknown
    u32 last_focused_window;                    // the window that had the keyboard in the last frame
    HANDLE instance_mutex;                      // owned by the first instance; null otherwise
    CngProviders hashes;                        // MD5, SHA1, SHA256
    PipeDriver* pipes;                          // the control pipes (no servers without a server name)
    HANDLE wait_list[2];                        // the pipes' listening events, waited on while idle
    u32 wait_count;
    UINT forward_message;                       // the registered forwarded-command message; 0 until first seen
};

extern AppShell g_AppShell;
