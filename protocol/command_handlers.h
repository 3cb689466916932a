#pragma once
// The command handlers of the control pipe: what each command does to the session and the target.
#include "protocol/dispatcher.h"

struct AppState;
struct ProtoShell;

// Fills every entry of the table with the program's handlers; the window commands reach the main window
// through the shell (null: they report that nothing happened).
void ProtoInstallCommandHandlers(ProtoHandlerTable* table, const ProtoShell* shell);

// The behaviour bytes of EXIT_DEBUGGER, NEW_SESSION and OPEN_SESSION, read and range-checked by the
// request reader: returns success when the command may go on, aborted when a target exists and the
// target behaviour is 2 or the session is modified and the modified-session behaviour is 3 (or the save
// dialog was cancelled), save failed when the session was to be saved first and could not be. Stopping
// the target is the caller's part.
u16 ProtoApplySessionBehaviors(AppState* app, u32 target_behavior, u32 modified_behavior);
