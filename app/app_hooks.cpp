// The session's hooks as the program fills them: the main window, message boxes, the shell's dialogs, the
// Output text, the source files and disassembly of the windows, and the events pipe.
#include "app/app_hooks.h"

#include <stdio.h>
#include <string.h>

#include "app/main_window.h"
#include "foundation/utf8.h"
#include "imgui.h"
#include "protocol/pipe_driver.h"
#include "session/session_file_dialogs.h"
#include "ui/disassembly.h"
#include "ui/memory_editor.h"
#include "ui/output_window.h"
#include "ui/source_file_load.h"
#include "ui/watch_result_store.h"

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
    OutputHookPrint,
    OutputHookAppendRaw,
    OutputHookClear,
    OpenSourceFileAtLine,
    LoadSourceFile,
    DebugUpdateFunctionDisassembly,
    MemoryWindowsReevaluate,
    WatchStoreSpecialViewResult,
    send_event,
};

const SessionHooks* AppSessionHooks() { return &g_hooks; }
