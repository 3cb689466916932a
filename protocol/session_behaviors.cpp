// What the behaviour bytes of the exit, new-session and open-session commands decide before the command
// acts: whether a target or a modified session lets it go on, and saving the session first.
#include <string.h>

#include "protocol/command_handlers.h"
#include "protocol/proto_log.h"
#include "protocol/proto_status.h"
#include "session/model/app_state.h"
#include "session/files/session_file.h"

bool ProtoSessionHasName(const AppState* app, const char* command) {
    if (strchr(app->session_path, '\\')) return true;
    ProtoLog("ERROR: the session has no file name in %s; it was not saved (KSTR_COMMAND_SAVE_AS_SESSION names it).",
             command);
    return false;
}

// Saves the session as behaviour 1 asks, where it is. A session that could not be saved, or has no name to be
// saved under, keeps its changes, so the command must not replace it (nor quit).
static u16 SaveBeforeGoingOn(AppState* app, const char* command) {
    if (!ProtoSessionHasName(app, command)) return kProtoSaveFailed;
    return SessionSave(app) ? kProtoSuccess : kProtoSaveFailed;
}

u16 ProtoApplySessionBehaviors(AppState* app, u32 target_behavior, u32 modified_behavior, const char* command) {
    if (SessionHasTarget(app) && target_behavior == kstr_DebugggingTargetBehavior_Abort) return kProtoAborted;
    if (!app->modified) return kProtoSuccess;
    if (modified_behavior == kstr_ModifiedSessionBehavior_Abort) return kProtoAborted;
    if (modified_behavior == kstr_ModifiedSessionBehavior_Discard) return kProtoSuccess;
    return SaveBeforeGoingOn(app, command);
}
