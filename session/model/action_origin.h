#pragma once
// Who asked for work that is done later: a relaunch once the target has exited, a launch or an attach
// that the debug thread finishes. A pipe command runs with nobody at the window; what it leaves for a
// later frame must not open a message box or a dialog either when it is done there.
#include "session/model/session_hooks.h"

struct AppState;

struct ActionOrigin {
    u8 unattended;       // asked for while the unattended hooks were in place (a pipe command)
    SessionHooks hooks;  // those hooks; kept only when unattended
};

// The origin of work asked for now, under the hooks in place.
ActionOrigin ActionOriginNow(const AppState* app);
// Puts the hooks of an unattended origin in place for the work it asked for, unless unattended hooks are
// in place already (work a person asked for that a pipe command's drain runs opens no box either);
// returns the hooks to put back.
const SessionHooks* ActionOriginEnter(AppState* app, const ActionOrigin* origin);
// Puts back the hooks that ActionOriginEnter replaced.
void ActionOriginLeave(AppState* app, const SessionHooks* previous);
