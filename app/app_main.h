#pragma once
// The whole life of the program on the UI thread: start-up, the main loop and shut-down.
#include <windows.h>

#include "app/app_shell.h"

// The arguments in UTF-8 (the narrow vector holds the ANSI code page's text, which loses every character
// outside it); the strings live as long as the process, and an argument that cannot be converted is
// empty. Null when the memory for the vector cannot be had.
char** AppArgumentsFromWide(int argc, wchar_t** wargv);
// Runs the program and ends the process (see AppEndProcess) with its exit code: 0 after a normal run and after
// forwarding a command to a running instance, 1 when start-up fails at the shaders or the device (after a
// message box saying so). Never returns.
[[noreturn]] void AppRun(HINSTANCE instance, int argc, char** argv, int show_command);
// Ends the process with the exit code once nothing is left to save: the runtime's buffered output is
// written, and the libraries' own teardown at exit is skipped. Never returns.
[[noreturn]] void AppEndProcess(int exit_code);
// Start-up, up to the main loop. False when the program ends at once: after forwarding its command line
// (exit code 0) or when the shaders or the device fail (exit code 1, after a message box).
bool AppStartUp(HINSTANCE instance, int argc, char** argv, int show_command, int* exit_code);
// Shut-down after the main loop: the renderer and device, the platform layer, the library's context (which
// writes the INI file), the window and its class, the hash providers and the instance mutex.
void AppShutDown(HINSTANCE instance);
// One pass of the main loop: a message dispatched; or a frame when one is owed (a change not yet drawn, keys
// queued, a running delay or animation) and due (at most one a display refresh, none while the renderer still
// draws the one before), else an alertable wait for messages and the pipes' events until then (at most two
// seconds); then the engine's events, the watch windows' requests, the control pipes and the title. Returns
// false once WM_QUIT was taken.
bool AppMainLoopPass(AppState* app, AppShell* shell, MSG* msg);
// Runs passes until WM_QUIT; returns the quit message's exit code.
int AppMainLoop(AppState* app, AppShell* shell);
