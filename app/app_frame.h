#pragma once
// The frame driver: one complete frame of the user interface, from the font atlas to Present, with the
// main window's host, its areas, every debugger window in a fixed order and the keyboard shortcuts.
#include "app/app_shell.h"

// Draws and presents one frame; does nothing for a null state or while a frame is already being drawn, nor
// while there is no device (it tries to make one when a try is due).
void AppFrame(AppState* app);
// Without a device: the milliseconds until the next try to make it (0 when due, or when there is a device).
u32 AppDeviceRetryWaitMs(const AppShell* shell);
// Everything a frame draws between the library's NewFrame and Render: the host with its menu bar and areas,
// the windows, a new exception's location and the shortcuts tested before rendering.
void AppFrameContents(AppState* app, AppShell* shell);
// Applies the colours of the UiStyle setting when they differ from the ones applied last: the dark or light
// colours, and the memory windows' highlight colours.
void AppApplyStyleColours(AppState* app, AppShell* shell);
// Rebuilds the UI and text fonts at the given DPI scale (the library's built-in font for a file that cannot
// be read, with an Output line), with the icon glyphs merged into both.
void AppRebuildFonts(AppState* app, AppShell* shell, float dpi_scale);
// A font size in pixels scaled by the DPI scale; at least 1 whatever the settings say.
float AppScaledFontSize(i32 size_px, float dpi_scale);
// Makes the font atlas's texture and sampler; returns false when the device refuses either.
bool AppCreateFontTexture();
// Before the library's frame: builds the default layout on a first run (or after Restore Default Layout),
// else loads the requested layout file; the request is consumed either way.
void AppApplyLayoutRequests(AppState* app, AppShell* shell);
// Every debugger window, in the frame's fixed order (frame steps 14 to 19).
void AppDrawWindows(AppState* app);
