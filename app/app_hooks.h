#pragma once
// The session's hooks filled by the program (session/session_hooks.h says what each one does).
#include "app/app_shell.h"

// The program's table: the main window of g_AppShell, its message boxes and dialogs, the Output text, the
// windows' source files and disassembly, and the events pipe of g_AppShell's pipe servers.
const SessionHooks* AppSessionHooks();
