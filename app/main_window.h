#pragma once
// The main window: its procedure, its title and its last-known placement.
#include <windows.h>

#include "app/app_shell.h"

extern const char kMainWindowClass[];  // "kstr_MainWindowClass"

// The main window's procedure; the window's user data is the AppState.
LRESULT CALLBACK AppWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The current placement of a normal window; a maximized one only sets the maximized flag of the last-known
// placement and a minimized one leaves it alone. Returns out.
WindowPlacement* AppGetMainWindowPos(WindowPlacement* out, HWND window);
// Sets the last-known placement (start-up gives the one read from the settings).
void AppSetLastWindowPos(const WindowPlacement* placement);
// Retitles the main window from the session: AppFormatWindowTitle's text.
void AppUpdateWindowTitle(AppState* app);
// Sets the main window's title from UTF-8 text, cut to 255 characters.
void AppSetWindowTitleText(HWND window, const char* title);
// Clamps a window rectangle to a screen of the given size: x and y back to 0 when off the screen, the size
// cut to the screen's.
void AppClampWindowRect(i32 screen_w, i32 screen_h, i32* x, i32* y, i32* w, i32* h);
// Whether a placement from the settings fits the virtual screen at (left, top) of that size: each of its
// values is the system's default or puts the window on that screen, no smaller than kWindowSideMin.
bool AppPlacementFitsScreen(const WindowPlacement* placement, i32 left, i32 top, i32 width, i32 height);
// The window came to the front (a stop, the pipe's command): the keyboard comes with it, now and again for a
// few seconds while the window stays the active one (Win32TakeKeyboard), in messages of its own.
void AppTakeKeyboardAfterRaise(HWND window);
// Whether the message is one of those takes of the keyboard: it changes nothing the frames show.
bool AppIsKeyboardTake(const MSG* msg);
// Closing the main window: detaches from an attached target, then offers to save a modified session.
// Returns false when the user cancelled (the window stays open).
bool AppConfirmClose(AppState* app);
