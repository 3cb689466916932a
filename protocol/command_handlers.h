#pragma once
// The command handlers of the control pipe: what each command does to the session and the target.
#include "protocol/dispatcher.h"

struct AppState;
struct ProtoShell;

// Fills every entry of the table with the program's handlers; the window commands reach the main window
// through the shell (null: they report that nothing happened).
void ProtoInstallCommandHandlers(ProtoHandlerTable* table, const ProtoShell* shell);

// The behaviour bytes of EXIT_DEBUGGER, NEW_SESSION and OPEN_SESSION (the command's name for the log), read
// and range-checked by the request reader: returns success when the command may go on, aborted when a target
// exists and the target behaviour is 2 or the session is modified and the modified-session behaviour is 3,
// save failed when the session was to be saved first and could not be (or has no file name: no dialog asks
// for one on a client's behalf). Stopping the target is the caller's part.
u16 ProtoApplySessionBehaviors(AppState* app, u32 target_behavior, u32 modified_behavior, const char* command);
// True when the session has a file name to be saved under; otherwise logs that the command did not save it.
bool ProtoSessionHasName(const AppState* app, const char* command);
