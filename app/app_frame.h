#pragma once
// The frame driver: one complete frame of the user interface, from the font atlas to Present.
#include "app/app_shell.h"

// Draws and presents one frame; does nothing for a null shell or while a frame is already being drawn.
void AppFrame(AppShell* shell);
// Applies the colours of the shell's ui_style when they differ from the ones applied last.
void AppApplyStyleColours(AppShell* shell);
// Rebuilds the UI and text fonts at the given DPI scale (the library's built-in font for a file that
// cannot be read), with the icon glyphs merged into both.
void AppRebuildFonts(AppShell* shell, float dpi_scale);
// A font size in pixels scaled by the DPI scale; at least 1 whatever the settings say.
float AppScaledFontSize(i32 size_px, float dpi_scale);
// Makes the font atlas's texture and sampler; returns false when the device refuses either.
bool AppCreateFontTexture();
// The tab bars of the main window's areas (placeholders until the debugger windows exist).
void AppDrawAreaHosts(AppShell* shell);
// The menu bar of the main window; returns the height of a status bar at the bottom (0 while the status
// text sits in the menu bar).
float AppDrawMainMenuBar(AppShell* shell);
