// What the behaviour bytes of the exit, new-session and open-session commands decide before the command
// acts: whether a target or a modified session lets it go on, and saving the session first.
#include <string.h>

#include "protocol/command_handlers.h"
#include "protocol/proto_status.h"
#include "session/app_state.h"
#include "session/session_file.h"

// Saves the session as behaviour 1 asks: a named one where it is, an unnamed one where the save dialog
// says. A session that could not be saved keeps its changes, so the command must not replace it.
static u16 SaveBeforeGoingOn(AppState* app) {
    if (strchr(app->session_path, '\\')) return SessionSave(app) ? kProtoSuccess : kProtoSaveFailed;
    char chosen[kSessionPathSize] = {};
    if (!app->hooks->show_save_session_dialog(app, chosen, kSessionPathSize - 1)) return kProtoAborted;
    memcpy(app->session_path, chosen, sizeof(chosen));
    if (SessionSave(app)) {
        app->hooks->retitle_main_window(app);
        return kProtoSuccess;
    }
    app->session_path[0] = 0;
    return kProtoSaveFailed;
}

u16 ProtoApplySessionBehaviors(AppState* app, u32 target_behavior, u32 modified_behavior) {
    if (SessionHasTarget(app) && target_behavior == kstr_DebugggingTargetBehavior_Abort) return kProtoAborted;
    if (!app->modified) return kProtoSuccess;
    if (modified_behavior == kstr_ModifiedSessionBehavior_Abort) return kProtoAborted;
    if (modified_behavior == kstr_ModifiedSessionBehavior_Discard) return kProtoSuccess;
    return SaveBeforeGoingOn(app);
}
