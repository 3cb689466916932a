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
#include "protocol/proto_shell.h"
#include "session/files/session_file_dialogs.h"
#include "ui/common/ui_hooks.h"
#include "ui/menus/menu_host.h"
#include "ui/menus/readme.h"
#include "ui/tool_windows/output_window.h"

static void wake_main_loop(AppState*) {
    // Any thread: the engine's notifier calls this from the debug thread.
    if (g_AppShell.main_window) PostMessageA(g_AppShell.main_window, WM_USER, 0, 0);
}

static void raise_main_window(AppState*) {
    HWND w = g_AppShell.main_window;
    if (!w) return;
    if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
    SetForegroundWindow(w);
    AppTakeKeyboardAfterRaise(w);
}

static void post_quit(AppState*) { PostQuitMessage(0); }

// A failure found outside a frame, kept for the box that shows it after the next frame.
static char g_failure_text[1024];
static bool g_failure_waits;
static DWORD g_failure_since;

void AppShowWaitingFailure(bool frame_drawn) {
    if (!g_failure_waits) return;
    // Without a frame for long (the window minimised, no device) the box is not held back any more.
    if (!frame_drawn && GetTickCount() - g_failure_since < 250) return;
    g_failure_waits = false;
    MessageBoxA(g_AppShell.main_window, g_failure_text, "Kestrune", MB_ICONHAND);
}

static void show_failure(AppState*, const char* text) {
    // Boxes keep their order: one still waiting comes first.
    AppShowWaitingFailure(true);
    if (g_AppShell.in_frame || !g_AppShell.main_window) {
        MessageBoxA(g_AppShell.main_window, text, "Kestrune", MB_ICONHAND);
        return;
    }
    // Outside a frame (a start that failed on the debug thread, found by the loop's event drain), the frame
    // that shows the state the failure left is drawn first: the box holds the loop while it is open, and
    // the window under it would show the state before the failure.
    snprintf(g_failure_text, sizeof(g_failure_text), "%s", text);
    g_failure_waits = true;
    g_failure_since = GetTickCount();
    if (g_AppShell.frames_owed == 0) g_AppShell.frames_owed = 1;
}

static MessageBoxAnswer answer_of(int result) {
    if (result == IDYES) return kAnswerYes;
    if (result == IDNO) return kAnswerNo;
    return kAnswerCancel;
}

static MessageBoxAnswer ask_yes_no(AppState*, const char* question) {
    AppShowWaitingFailure(true);
    return answer_of(MessageBoxA(g_AppShell.main_window, question, "Kestrune", MB_YESNO | MB_ICONQUESTION));
}

static MessageBoxAnswer ask_yes_no_cancel(AppState*, const char* question) {
    AppShowWaitingFailure(true);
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

static void send_event(AppState*, u16 code, const void* payload, u32 size) {
    if (g_AppShell.pipes) PipeSendEvent(g_AppShell.pipes, code, payload, size);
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
    nullptr, // the Output window's and the debugger windows' entries: filled below
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    send_event,
};

const SessionHooks* AppSessionHooks() {
    static bool filled = false;
    if (!filled) {
        OutputInstallHooks(&g_hooks);
        UiFillSessionHooks(&g_hooks);
        filled = true;
    }
    return &g_hooks;
}

// The window commands of the control pipe.
static bool bring_to_foreground(AppState* app) {
    raise_main_window(app);
    return g_AppShell.main_window && GetForegroundWindow() == g_AppShell.main_window;
}

static void set_window_pos(AppState*, i32 x, i32 y, i32 width, i32 height) {
    if (g_AppShell.main_window)
        SetWindowPos(g_AppShell.main_window, nullptr, x, y, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

static void get_window_pos(AppState*, WindowPlacement* out) { AppGetMainWindowPos(out, g_AppShell.main_window); }

const ProtoShell* AppProtocolShell() {
    static const ProtoShell shell = {bring_to_foreground, set_window_pos, get_window_pos};
    return &shell;
}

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
