#pragma once
// The session's hooks filled by the program (session/model/session_hooks.h says what each one does).
#include "app/app_shell.h"

// The program's table: the main window of g_AppShell, its message boxes and dialogs, the Output text, the
// windows' source files and disassembly, and the events pipe of g_AppShell's pipe servers.
const SessionHooks* AppSessionHooks();

// Shows the failure box that waits for a frame: at once when frame_drawn, else once it has waited a
// quarter of a second (no frame comes while the window is minimised). Nothing when none waits.
void AppShowWaitingFailure(bool frame_drawn);

struct ProtoShell;
// The window commands' view of the main window (bring to the front, place, last known placement).
const ProtoShell* AppProtocolShell();
// Fills the menus' host (ui/menu_host.h) with g_AppShell's settings folder, layout requests and default
// font, and the shell's layout files, default font and read-me file.
void AppFillMenuHost(AppShell* shell);
