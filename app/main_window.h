#pragma once
// The main window: its procedure, its title and its last-known placement.
#include <windows.h>

#include "app/app_shell.h"

extern const char kMainWindowClass[];  // "kstr_MainWindowClass"

// The main window's procedure; the window's user data is the AppShell.
LRESULT CALLBACK AppWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The current placement of a normal window; a maximized one only sets the maximized flag of the last-known
// placement and a minimized one leaves it alone. Returns out.
WindowPlacement* AppGetMainWindowPos(WindowPlacement* out, HWND window);
// Sets the last-known placement (start-up gives the one read from the settings).
void AppSetLastWindowPos(const WindowPlacement* placement);
// The window title: the session file's name (else the current configuration's program, else "Untitled"),
// "*" when modified, " (name)" for a named configuration, then " - Kestrune". Returns the length written.
u32 AppBuildWindowTitle(const char* session_path, const char* config_command, const char* config_name, bool modified,
                        char* out, u32 cap);
// Titles the main window as AppBuildWindowTitle says.
void AppSetWindowTitle(HWND window, const char* session_path, const char* config_command, const char* config_name,
                       bool modified);
// Clamps a window rectangle to a screen of the given size: x and y back to 0 when off the screen, the
// size cut to the screen's.
void AppClampWindowRect(i32 screen_w, i32 screen_h, i32* x, i32* y, i32* w, i32* h);
