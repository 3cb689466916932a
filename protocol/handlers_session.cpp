// The session commands: quitting, the session file (new, open, save, save as), and the configurations.
#include <string.h>

#include "protocol/command_handlers.h"
#include "protocol/command_table.h"
#include "protocol/handlers_internal.h"
#include "session/model/app_state.h"
#include "session/controller/debug_controller.h"
#include "session/files/session_file.h"
#include "session/model/session_text.h"

namespace {

void Retitle(AppState* app) { app->hooks->retitle_main_window(app); }

// Ends the current target for a command that needs none; false when it could not be ended.
bool EndTarget(AppState* app) { return app->target_state == kTargetNone || DebugStopAndWait(app); }

// The index of the configuration with that id, or -1.
i32 FindConfig(const AppState* app, u32 id) {
    for (i32 i = 0; i < app->config_count; i++) {
        if (app->configs[i].id == id) return i;
    }
    return -1;
}

// The behaviour bytes, the request's first two fields.
u16 ApplyBehaviors(AppState* app, const ProtoRequest* request) {
    return ProtoApplySessionBehaviors(app, FieldU32(request, 0), FieldU32(request, 1), request->command->log_name);
}

u16 ExitDebugger(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    u16 status = ApplyBehaviors(context->app, request);
    // The program quits once this reply has been written; the target goes with it.
    if (status == kProtoSuccess) context->exit_requested = 1;
    return status;
}

u16 GetIsSessionModified(ProtoCommandContext* context, const ProtoRequest*, WireCursor* reply) {
    WireWriteU8(reply, context->app->modified ? 1 : 0);
    return kProtoSuccess;
}

u16 GetSessionFilename(ProtoCommandContext* context, const ProtoRequest*, WireCursor* reply) {
    ProtoWriteString(reply, context->app->session_path);
    return kProtoSuccess;
}

u16 NewSession(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    u16 status = ApplyBehaviors(app, request);
    if (status != kProtoSuccess) return status;
    if (!EndTarget(app)) return kProtoFailed;
    SessionReset(app);
    return kProtoSuccess;
}

u16 OpenSession(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    // The filename was read and checked with the behaviour bytes: a bad request never saves first.
    u16 status = ApplyBehaviors(app, request);
    if (status != kProtoSuccess) return status;
    if (!EndTarget(app)) return kProtoFailed;
    if (!SessionLoad(app, FieldText(request, 2))) return kProtoOpenFailed;
    Retitle(app);
    return kProtoSuccess;
}

u16 SaveSession(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    // No dialog asks for a name on behalf of a client: an unnamed session is not saved, and says so.
    if (!ProtoSessionHasName(app, request->command->log_name)) return kProtoSaveFailed;
    bool saved = SessionSave(app);
    Retitle(app);
    return saved ? kProtoSuccess : kProtoSaveFailed;
}

u16 SaveAsSession(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    char previous[kSessionPathSize];
    memcpy(previous, app->session_path, sizeof(previous));
    // The request's checks keep the name within the session path.
    memcpy(app->session_path, FieldText(request, 0), FieldLength(request, 0) + 1u);
    if (!SessionSave(app)) {
        memcpy(app->session_path, previous, sizeof(previous));
        return kProtoSaveFailed;
    }
    Retitle(app);
    return kProtoSuccess;
}

u16 GetSessionConfigs(ProtoCommandContext* context, const ProtoRequest*, WireCursor* reply) {
    AppState* app = context->app;
    WireWriteU16(reply, static_cast<u16>(app->config_count));
    for (i32 i = 0; i < app->config_count; i++) {
        const SessionConfig* config = &app->configs[i];
        WireWriteU32(reply, config->id);
        ProtoWriteString(reply, config->command);
        ProtoWriteString(reply, config->arguments);
        ProtoWriteString(reply, config->working_directory);
        ProtoWriteString(reply, config->environment);
        WireWriteU8(reply, config->inherit_environment);
        WireWriteU8(reply, config->break_at_nominal_entry);
        ProtoWriteString(reply, config->name);
    }
    return kProtoSuccess;
}

u16 AddSessionConfig(ProtoCommandContext* context, const ProtoRequest* request, WireCursor* reply) {
    AppState* app = context->app;
    SessionConfig* config = SessionConfigAdd(app);
    if (!config) return kProtoFailed;
    // An empty text leaves its field absent.
    ReplaceString(&config->command, FieldTextOrNone(request, 0));
    ReplaceString(&config->arguments, FieldTextOrNone(request, 1));
    ReplaceString(&config->working_directory, FieldTextOrNone(request, 2));
    ReplaceString(&config->environment, FieldTextOrNone(request, 3));
    config->inherit_environment = FieldU32(request, 4) ? 1 : 0;
    config->break_at_nominal_entry = FieldU32(request, 5) ? 1 : 0;
    if (request->fields[6].present) ReplaceString(&config->name, FieldTextOrNone(request, 6));
    SessionConfigDeriveDir(config);
    // The current configuration and the modified flag stay as they are.
    WireWriteU32(reply, config->id);
    return kProtoSuccess;
}

u16 SetActiveSessionConfig(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    i32 index = FindConfig(app, FieldU32(request, 0));
    if (index < 0) return kProtoNoSuchObject;
    if (index != app->current_config) {
        app->current_config = index;
        app->modified = 1;
        Retitle(app);
    }
    return kProtoSuccess;
}

u16 DeleteSessionConfig(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    i32 index = FindConfig(app, FieldU32(request, 0));
    if (index < 0) return kProtoNoSuchObject;
    // The deleted one is made current first, so the one that takes its place is current afterwards.
    app->current_config = index;
    SessionConfigDeleteCurrent(app);
    // A deletion is a change of the session that a save must keep.
    app->modified = 1;
    Retitle(app);
    return kProtoSuccess;
}

u16 DeleteAllSessionConfigs(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    AppState* app = context->app;
    if (app->config_count > 0) app->modified = 1;
    SessionConfigFreeAll(app);
    Retitle(app);
    return kProtoSuccess;
}

} // namespace

void ProtoInstallSessionHandlers(ProtoHandlerTable* table) {
    ProtoSetHandler(table, KSTR_COMMAND_EXIT_DEBUGGER, ExitDebugger);
    ProtoSetHandler(table, KSTR_COMMAND_GET_IS_SESSION_MODIFIED, GetIsSessionModified);
    ProtoSetHandler(table, KSTR_COMMAND_GET_SESSION_FILENAME, GetSessionFilename);
    ProtoSetHandler(table, KSTR_COMMAND_NEW_SESSION, NewSession);
    ProtoSetHandler(table, KSTR_COMMAND_OPEN_SESSION, OpenSession);
    ProtoSetHandler(table, KSTR_COMMAND_SAVE_SESSION, SaveSession);
    ProtoSetHandler(table, KSTR_COMMAND_SAVE_AS_SESSION, SaveAsSession);
    ProtoSetHandler(table, KSTR_COMMAND_GET_SESSION_CONFIGS, GetSessionConfigs);
    ProtoSetHandler(table, KSTR_COMMAND_ADD_SESSION_CONFIG, AddSessionConfig);
    ProtoSetHandler(table, KSTR_COMMAND_SET_ACTIVE_SESSION_CONFIG, SetActiveSessionConfig);
    ProtoSetHandler(table, KSTR_COMMAND_DELETE_SESSION_CONFIG, DeleteSessionConfig);
    ProtoSetHandler(table, KSTR_COMMAND_DELETE_ALL_SESSION_CONFIGS, DeleteAllSessionConfigs);
}
