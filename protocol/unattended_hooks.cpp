/*
 * Swaps an AppState's hooks for a copy held in the scope, in which failures and questions are
 * logged, questions answer No or Cancel, and file dialogs choose nothing. ProtoUnattendedEnd puts
 * back the saved pointer. Since the app points into the scope, the scope must stay alive from
 * Begin until End.
 */
#include "protocol/unattended_hooks.h"

#include <string.h>

#include "protocol/proto_log.h"
#include "session/model/app_state.h"

namespace {

// The text without the line feeds that end it: a log line is one line.
void LogText(const char* prefix, const char* text) {
    // A null text logs as empty; trailing CR and LF are dropped by shortening the length, so
    // "Save?\r\n" logs as "Save?".
    size_t length = text ? strlen(text) : 0;
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) length--;
    // %.*s prints only length bytes, so the caller's text needs no copy or change.
    ProtoLog("%s%.*s", prefix, static_cast<int>(length), text ? text : "");
}

void LogFailure(AppState*, const char* text) { LogText("[FAIL] ", text); }

MessageBoxAnswer AnswerNo(AppState*, const char* question) {
    LogText("Not asked (a pipe command): ", question);
    return kAnswerNo;
}

MessageBoxAnswer AnswerCancel(AppState*, const char* question) {
    LogText("Not asked (a pipe command): ", question);
    return kAnswerCancel;
}

bool ChooseNoFile(AppState*, const char* title, u8, const char*, const char*, char*, u32) {
    LogText("No dialog for a pipe command: ", title);
    return false;
}

bool ChooseNoSessionFile(AppState*, char*, u32) {
    ProtoLog("No dialog for a pipe command: Save Session");
    return false;
}

} // namespace

void ProtoUnattendedBegin(UnattendedScope* scope, AppState* app) {
    scope->app = app;
    scope->previous = app ? app->hooks : nullptr;
    if (!app) return;
    // Copying the current hooks first keeps every hook not replaced below, such as wake_main_loop.
    scope->hooks = *app->hooks;
    scope->hooks.show_failure = LogFailure;
    scope->hooks.ask_yes_no = AnswerNo;
    scope->hooks.ask_yes_no_cancel = AnswerCancel;
    scope->hooks.show_open_file_dialog = ChooseNoFile;
    scope->hooks.show_save_session_dialog = ChooseNoSessionFile;
    scope->hooks.unattended = 1;
    app->hooks = &scope->hooks;
}

void ProtoUnattendedEnd(UnattendedScope* scope) {
    // Nested scopes restore correctly only when they end in the reverse order of their begins.
    if (scope->app) scope->app->hooks = scope->previous;
}
