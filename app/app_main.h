#pragma once
// The whole life of the program on the UI thread: start-up, the main loop and shut-down.
#include <windows.h>

#include "app/app_shell.h"

// Runs the program; returns its exit code: 0 after a normal run, 1 when start-up fails at the shaders or
// the device (after a message box saying so).
int AppRun(HINSTANCE instance, int argc, char** argv, int show_command);
// Runs the main loop until WM_QUIT: frames while the window is active, an alertable wait of at most two
// seconds while it is minimised or inactive. Returns the quit message's exit code.
int AppMainLoop(AppShell* shell);
