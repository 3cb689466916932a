#pragma once
// A pipe command runs with nobody at the window: a message box or a dialog would hold its reply, and every
// other client's, until a person closed it. While a command runs the session's hooks are swapped for ones
// that never open a modal window.
#include "session/model/session_hooks.h"

struct AppState;

// The hooks a command runs with and those it replaced.
struct UnattendedScope {
    AppState* app;
    const SessionHooks* previous;
    SessionHooks hooks;
};

// Puts the unattended hooks in place (nothing for a null app): a failure goes to the log (the session
// says it on the Output as well), a question takes the answer that changes nothing (No; Cancel where
// there is one) and is logged, a file dialog chooses nothing. Every other hook stays.
void ProtoUnattendedBegin(UnattendedScope* scope, AppState* app);
// Puts back the hooks that were in place.
void ProtoUnattendedEnd(UnattendedScope* scope);
