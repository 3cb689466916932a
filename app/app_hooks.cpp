// The session's hooks as the program fills them: the main window, message boxes, the shell's dialogs, the
// Output text, the source files and disassembly of the windows, and the events pipe.
#include "app/app_hooks.h"

#include <stdio.h>
#include <string.h>

#include "app/layout_files.h"
#include "app/main_window.h"
#include "app/settings_handler.h"
#include "foundation/utf8.h"
#include "imgui.h"
#include "protocol/pipe_driver.h"
#include "session/session_file_dialogs.h"
#include "ui/disassembly.h"
#include "ui/menu_host.h"
#include "ui/readme.h"
#include "ui/source_file_load.h"
#include "ui/watch_result_store.h"

// The Output window's text until the window itself comes and owns it.
static ImGuiTextBuffer g_output_text;

static void wake_main_loop(AppState*) {
    // Any thread: the engine's notifier calls this from the debug thread.
    if (g_AppShell.main_window) PostMessageA(g_AppShell.main_window, WM_USER, 0, 0);
}

static void raise_main_window(AppState*) {
    HWND w = g_AppShell.main_window;
    if (!w) return;
    if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
    SetForegroundWindow(w);
}

static void post_quit(AppState*) { PostQuitMessage(0); }

static void show_failure(AppState*, const char* text) {
    MessageBoxA(g_AppShell.main_window, text, "Kestrune", MB_ICONHAND);
}

static MessageBoxAnswer answer_of(int result) {
    if (result == IDYES) return kAnswerYes;
    if (result == IDNO) return kAnswerNo;
    return kAnswerCancel;
}

static MessageBoxAnswer ask_yes_no(AppState*, const char* question) {
    return answer_of(MessageBoxA(g_AppShell.main_window, question, "Kestrune", MB_YESNO | MB_ICONQUESTION));
}

static MessageBoxAnswer ask_yes_no_cancel(AppState*, const char* question) {
    return answer_of(MessageBoxA(g_AppShell.main_window, question, "Kestrune", MB_YESNOCANCEL | MB_ICONQUESTION));
}

static bool show_open_file_dialog(AppState*, const char* title, u8 pick_folder, const char* filter_name,
                                  const char* filter_pattern, char* out_path, u32 size) {
    wchar_t wide_title[256], wide_name[256], wide_pattern[256];
    if (wide_from_utf8(title ? title : "", wide_title, 256) <= 0) return false;
    bool filter = filter_name && filter_pattern;
    if (filter && (wide_from_utf8(filter_name, wide_name, 256) <= 0 || wide_from_utf8(filter_pattern, wide_pattern, 256) <= 0))
        return false;
    return ShowOpenFileDialog(g_AppShell.main_window, wide_title, pick_folder, filter ? wide_name : nullptr,
                              filter ? wide_pattern : nullptr, out_path, size);
}

static bool show_save_session_dialog(AppState*, char* out_path, u32 size) {
    return SessionShowSaveDialog(g_AppShell.main_window, out_path, size);
}

static ImGuiTextBuffer* output_text(AppState* app) {
    OutputWindowState* output = &app->settings->output_window;
    if (!output->text) output->text = &g_output_text;
    return output->text;
}

static void output_append_raw(AppState* app, const char* text, u64 length) {
    if (!text || length == 0) return;
    output_text(app)->append(text, text + length);
    app->settings->output_window.new_text = 1;
}

static void output_print(AppState* app, u8 time_stamp, const char* text) {
    if (time_stamp) {
        char date[64], time[64], prefix[160];
        if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, date, sizeof(date)) > 0 &&
            GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, sizeof(time)) > 0) {
            snprintf(prefix, sizeof(prefix), "[%s %s] ", date, time);
            output_append_raw(app, prefix, strlen(prefix));
        }
    }
    if (text) output_append_raw(app, text, strlen(text));
}

static void output_clear(AppState* app) {
    output_text(app)->clear();
    app->settings->output_window.new_text = 1;
}

// The memory windows re-evaluate their expressions with their own code, when it comes.
static void memory_windows_reevaluate(AppState*) {}

static void send_event(AppState*, u16 code, const void* payload, u32 size) {
    PipeDriver* driver = g_AppShell.pipes;
    if (!driver || driver->event_client_count == 0) return;
    WireCursor event = WireCursorOver(driver->event_buffer, kProtoMessageMax);
    WireWriteU16(&event, code);
    WireWriteBytes(&event, payload, size);
    PipeBroadcastEvent(driver, &event);
}

static SessionHooks g_hooks = {
    nullptr,
    wake_main_loop,
    raise_main_window,
    AppUpdateWindowTitle,
    post_quit,
    show_failure,
    ask_yes_no,
    ask_yes_no_cancel,
    show_open_file_dialog,
    show_save_session_dialog,
    output_print,
    output_append_raw,
    output_clear,
    OpenSourceFileAtLine,
    LoadSourceFile,
    DebugUpdateFunctionDisassembly,
    memory_windows_reevaluate,
    WatchStoreSpecialViewResult,
    send_event,
};

const SessionHooks* AppSessionHooks() { return &g_hooks; }

// --- the menus' host ---------------------------------------------------------------------------------------

static bool save_layout(u32 slot) {
    return LayoutSave(g_AppShell.settings, g_AppShell.settings_folder, slot);
}

static void delete_layout(u32 slot) {
    LayoutDelete(g_AppShell.settings->layout_slots, g_AppShell.settings_folder, slot);
}

void AppFillMenuHost(AppShell* shell) {
    MenuHost host = *MenuHostDefault();
    host.settings_folder = shell->settings_folder;
    host.layout_load_request = &shell->layout_load_request;
    host.first_run = &shell->first_run;
    host.default_font = &shell->default_font;
    host.save_layout = save_layout;
    host.delete_layout = delete_layout;
    host.set_default_font = SettingsSetDefaultFont;
    host.open_readme = OpenReadme;
    g_MenuHost = host;
}
