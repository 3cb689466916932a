/*
 * Records whether work was asked for under unattended hooks, keeping a copy of them. It later puts
 * that copy in place around the work and restores the previous hooks afterwards.
 */
#include "session/model/action_origin.h"

#include "session/model/app_state.h"

ActionOrigin ActionOriginNow(const AppState* app) {
    ActionOrigin origin = {};
    if (app->hooks->unattended) {
        origin.unattended = 1;
        // The table is copied by value, so the origin does not depend on which hooks are in place
        // later.
        origin.hooks = *app->hooks;
    }
    return origin;
}

const SessionHooks* ActionOriginEnter(AppState* app, const ActionOrigin* origin) {
    const SessionHooks* previous = app->hooks;
    if (origin->unattended && !app->hooks->unattended) app->hooks = &origin->hooks;
    return previous;
}

void ActionOriginLeave(AppState* app, const SessionHooks* previous) { app->hooks = previous; }
