// The questions around session files: saving a modified session before it is replaced, opening
// another one while a target exists, and the Open Session dialog.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "session/model/app_state.h"
#include "session/controller/debug_controller.h"
#include "session/controller/debug_run_end.h"
#include "session/files/session_file.h"
#include "session/model/session_text.h"
#include "session/settings/settings.h"

// Saves and tells the user when that failed; true when the session was saved.
static bool SaveOrTell(AppState* app) {
    if (SessionSave(app)) return true;
    char text[kSessionPathSize + 64];
    snprintf(text, sizeof(text), "Unable to save the session to %s.", app->session_path);
    app->hooks->show_failure(app, text);
    return false;
}

bool SessionPromptSaveChanges(AppState* app) {
    app->hooks->raise_main_window(app);
    char question[kSessionPathSize + 64];
    if (strchr(app->session_path, '\\')) {
        if (app->settings && app->settings->AutoSaveEnabled) return !SaveOrTell(app);
        snprintf(question, sizeof(question), "Do you want to save changes to the session %s?",
                 SessionFileNamePart(app->session_path));
        MessageBoxAnswer answer = app->hooks->ask_yes_no_cancel(app, question);
        if (answer == kAnswerCancel) return true;
        if (answer == kAnswerNo) return false;
        // A failed save does not let the caller go on to replace the session.
        return !SaveOrTell(app);
    }
    MessageBoxAnswer answer = app->hooks->ask_yes_no_cancel(app, "Do you want to save changes to the unnamed session?");
    if (answer == kAnswerCancel) return true;
    if (answer == kAnswerNo) return false;
    char chosen[kSessionPathSize] = {};
    if (!app->hooks->show_save_session_dialog(app, chosen, kSessionPathSize - 1)) return true;
    memcpy(app->session_path, chosen, sizeof(chosen));
    app->hooks->retitle_main_window(app);
    if (SaveOrTell(app)) return false;
    // The session was not saved there: it stays unnamed.
    app->session_path[0] = 0;
    app->hooks->retitle_main_window(app);
    return true;
}

// With a target: asks to stop debugging; on Yes the target is terminated and the file is loaded
// once it has exited.
static void StopThenLoad(AppState* app, const char* path) {
    if (app->hooks->ask_yes_no(app, "Do you want to stop debugging?") != kAnswerYes) return;
    // The load follows the target's exit; a target that cannot be ended keeps running (which is
    // reported), and nothing waits for its exit.
    if (DebugTerminate(app, "Open Session") != 0) return;
    char* copy = SessionCopyString(path);
    if (copy) DebugSetPendingExitAction(app, kExitActionLoadSession, 0, copy, 0);
}

bool SessionOpenPrompted(AppState* app, const char* path) {
    if (!SessionHasTarget(app)) return SessionLoad(app, path);
    StopThenLoad(app, path);
    return true;
}

void SessionShowOpenDialog(AppState* app) {
    if (app->modified && SessionPromptSaveChanges(app)) return;
    char path[kSourceFilePathSize] = {};
    if (!app->hooks->show_open_file_dialog(app, "Open Session", 0, "Kestrune Session Files", "*.kstr", path,
                                           sizeof(path))) {
        return;
    }
    if (!SessionHasTarget(app)) {
        if (!SessionLoad(app, path)) return;
    } else {
        StopThenLoad(app, path);
    }
    app->hooks->retitle_main_window(app);
}
