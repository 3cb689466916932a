// The frame driver's keyboard shortcuts and the Ctrl+L chord.
#include "app/frame_shortcuts.h"

#include <string.h>

#include "app/win32_platform.h"
#include "engine/interface/run_interface.h"
#include "imgui.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/debug_controller.h"
#include "session/headless/headless_actions.h"
#include "session/files/session_file.h"
#include "session/files/session_file_dialogs.h"
#include "ui/code/source_windows.h"
#include "ui/menus/attach_dialog.h"
#include "ui/menus/breakpoint_dialogs.h"
#include "ui/menus/readme.h"
#include "ui/menus/run_actions.h"

// --- the program's actions ---------------------------------------------------------------------------------

static void terminate_target(AppState* app) { RunTerminate(app); }

static void start_target(AppState* app, SessionConfig* config, u8 break_at_entry, u32 run_reason) {
    DebugStart(app, config, break_at_entry, nullptr, 0, run_reason);
}

static bool save_dialog(AppState* app, char* out, u32 size) {
    return SessionShowSaveDialog(g_AppShell.main_window, out, size);
}

static void open_readme(AppState* app) { OpenReadme(app); }
static void open_attach_dialog(AppState*) { OpenAttachDialog(); }
static void retitle(AppState* app) { app->hooks->retitle_main_window(app); }

static const FrameActions kProgramActions = {
    HeadlessStepOver,
    HeadlessStepInto,
    HeadlessStepOut,
    HeadlessBreak,
    terminate_target,
    DebugDetach,
    DebugRestart,
    start_target,
    DebugContinue,
    DebugReattachByName,
    SessionShowOpenDialog,
    save_dialog,
    SessionSave,
    ShowOpenSourceFilesDialog,
    CloseSourceFile,
    open_readme,
    open_attach_dialog,
    retitle,
    ShowBreakpointDialogs,
    ShowAttachToProcessDialog,
};

FrameActions g_FrameActions = kProgramActions;


// --- keys --------------------------------------------------------------------------------------------------

static bool pressed(int key) { return ImGui::IsKeyPressed(key, true); }

struct Modifiers {
    bool ctrl, shift, alt;
    bool ctrl_only() const { return ctrl && !shift && !alt; }
    bool shift_only() const { return shift && !ctrl && !alt; }
    bool none() const { return !ctrl && !shift && !alt; }
};

static Modifiers modifiers() {
    const ImGuiIO& io = ImGui::GetIO();
    return Modifiers{io.KeyCtrl, io.KeyShift, io.KeyAlt};
}

// The code view the search and step keys act on: the disassembly while it was the code window focused
// last, else the current source file (possibly none).
static bool disassembly_active(const AppState* app) { return app->disassembly.last_focused != 0; }

static void request_source(SourceFile* file, u32 request, bool focus) {
    if (!file) return;
    if (focus) file->requests[kSourceRequestFocus] = 1;
    file->requests[request] = 1;
}

// A request to the active code view: the current source file gets the focus with it, the disassembly only
// when asked.
static void request_code_view(AppState* app, u32 text_request, u32 source_request, bool focus_disassembly) {
    if (disassembly_active(app)) {
        if (focus_disassembly) app->disassembly.requests.request[kTextRequestFocus] = 1;
        app->disassembly.requests.request[text_request] = 1;
    } else {
        request_source(app->source_files.current, source_request, true);
    }
}

// The library's keyboard navigation takes Escape first, at the frame's start: it moves the keyboard out of
// the debugger window (a child of its area) to the area, so that in this frame no window says it has it.
// Escape goes by the window that had the keyboard when it was pressed: this frame's, else the last frame's.
static void escape(AppState* app, const AppShell* shell) {
    u32 focused = app->focused_window != kFocusedNone ? app->focused_window : shell->last_focused_window;
    if (focused == kFocusedSource || focused == kFocusedValueView) return;
    SourceFile* current = app->source_files.current;
    if (focused == kFocusedDisassembly) {
        if (current) current->requests[kSourceRequestFocus] = 1;
        return;
    }
    if (disassembly_active(app))
        app->disassembly.requests.request[kTextRequestFocus] = 1;
    else if (current)
        current->requests[kSourceRequestFocus] = 1;
}

u32 FrameNextWindowIndex(u32 focused_window, u32 first_focus_code, const u8* shown, u32 count) {
    if (focused_window < first_focus_code || focused_window >= first_focus_code + count) return 0;
    u32 k = focused_window - first_focus_code;
    for (u32 i = k + 1; i < count; i++)
        if (shown[i]) return i;
    for (u32 i = 0; i < k; i++)
        if (shown[i]) return i;
    return 0;
}

bool FrameOpenChordWindow(AppState* app, int key) {
    Settings* s = app->settings;
    switch (key) {
    case 'B':
        app->breakpoints_window_shown = 1;
        app->breakpoints_window_focus_request = 1;
        return true;
    case 'C':
        s->call_stack_window.ShowWnd = 1;
        s->call_stack_window.focus_request = 1;
        return true;
    case 'D':
        app->disassembly.ShowWnd = 1;
        app->disassembly.requests.request[kTextRequestFocus] = 1;
        return true;
    case 'M': {
        u8 shown[kMemoryWindowCount];
        for (u32 i = 0; i < kMemoryWindowCount; i++) shown[i] = app->memory_windows[i].ShowWnd;
        MemoryWindow* w = &app->memory_windows[FrameNextWindowIndex(app->focused_window, kFocusedMemoryFirst, shown,
                                                                    kMemoryWindowCount)];
        w->ShowWnd = 1;
        w->focus_request = 1;
        return true;
    }
    case 'O':
        s->output_window.ShowWnd = 1;
        s->output_window.focus_request = 1;
        return true;
    case 'R':
        s->registers_window.ShowWnd = 1;
        s->registers_window.focus_request = 1;
        return true;
    case 'T':
        s->threads_window.ShowWnd = 1;
        s->threads_window.focus_request = 1;
        return true;
    case 'U':
        s->modules_window.ShowWnd = 1;
        s->modules_window.focus_request = 1;
        return true;
    case 'K': {
        u8 shown[kWatchWindowCount];
        for (u32 i = 0; i < kWatchWindowCount; i++) shown[i] = app->watch_windows[i].ShowWnd;
        WatchWindow* w =
            &app->watch_windows[FrameNextWindowIndex(app->focused_window, kFocusedWatchFirst, shown, kWatchWindowCount)];
        w->ShowWnd = 1;
        w->focus_request = 1;
        return true;
    }
    default: return false;
    }
}

// Ctrl+L, then (Ctrl held) the release of one of the window keys within a second. The second counts by
// the frames' time, and also by the keys' own message times: frames slower than the typing (a loaded
// machine, a software renderer) must not make a quick Ctrl+L, O time out before its O is seen.
static bool typed_within_chord(const AppShell* shell, u32 key_ms) {
    return shell->chord_start_ms != 0 && key_ms != 0 && key_ms - shell->chord_start_ms < kChordTimeoutMs;
}

static void run_chord(AppState* app, AppShell* shell, bool started_now) {
    if (!shell->chord_active) return;
    if (!started_now) shell->chord_time += ImGui::GetIO().DeltaTime;
    bool frames_expired = shell->chord_time >= kChordTimeoutSeconds;
    static const int kChordKeys[] = {'B', 'C', 'D', 'M', 'O', 'R', 'T', 'U', 'K'};
    if (modifiers().ctrl_only()) {
        for (int key : kChordKeys) {
            if (!ImGui::IsKeyReleased(key)) continue;
            if (frames_expired && !typed_within_chord(shell, Win32KeyDownTime(key))) continue;
            if (FrameOpenChordWindow(app, key)) shell->chord_active = 0;
        }
    }
    // Keys typed in time that the frames have not taken yet (slow frames take one press a frame) keep it too.
    if (!shell->chord_active || !frames_expired || typed_within_chord(shell, Win32InputTime())) return;
    // A key typed in time whose release the next frame brings keeps the chord for that frame.
    for (int key : kChordKeys)
        if (ImGui::IsKeyDown(key) && typed_within_chord(shell, Win32KeyDownTime(key))) return;
    shell->chord_active = 0;
}

void FrameShortcutsBeforeRender(AppState* app, AppShell* shell) {
    const FrameActions& act = g_FrameActions;
    Modifiers m = modifiers();

    if (m.ctrl_only() && !shell->chord_active && pressed('B')) {
        BreakpointDialogPrepareNew(app, kBreakpointFunction);
        ImGui::OpenPopup("###wndfnbp");
    }
    if (m.ctrl_only() && pressed('P') && DebugIsStopped(app) && BreakpointCountEnabledProcessor(app) < 4) {
        BreakpointDialogPrepareNew(app, kBreakpointProcessor);
        ImGui::OpenPopup("###wndprbp");
    }
    bool dialog_open = act.draw_breakpoint_dialogs(app);

    if (!dialog_open && pressed(VK_ESCAPE)) escape(app, shell);
    if (m.ctrl_only() && !dialog_open && pressed('G'))
        request_code_view(app, kTextRequestGoTo, kSourceRequestGoTo, true);
    if (m.ctrl_only() && !dialog_open && pressed('F')) request_code_view(app, kTextRequestFind, kSourceRequestFind, false);
    bool chord_started = false;
    if (m.ctrl_only() && !dialog_open && pressed('L')) {
        shell->chord_active = 1;
        shell->chord_time = ImGui::GetIO().DeltaTime;
        shell->chord_start_ms = Win32KeyDownTime('L');
        chord_started = true;
    }
    run_chord(app, shell, chord_started);
    if (m.none() && !dialog_open && pressed(VK_F3))
        request_code_view(app, kTextRequestFindNext, kSourceRequestFindNext, false);

    act.draw_attach_dialog(app);
    if (m.shift_only() && pressed(VK_F6)) {
        if (app->target_state != kTargetNone)
            act.detach(app);
        else
            act.open_attach_dialog(app);
    }
    if (m.shift_only() && !dialog_open && pressed(VK_F3))
        request_code_view(app, kTextRequestFindPrevious, kSourceRequestFindPrevious, false);
    if (m.ctrl && m.shift && !m.alt && app->last_attached_name[0] && pressed(VK_F6)) act.reattach(app);
    if (m.ctrl_only()) {
        for (u32 k = 0; k < kLayoutSlotCount; k++)
            if (pressed('0' + (int)k) && app->settings->layout_slots[k].used) shell->layout_load_request = (i32)k;
    }
    shell->last_focused_window = app->focused_window;
}

static void show_disassembly_focused(AppState* app) {
    app->disassembly.ShowWnd = 1;
    app->disassembly.requests.request[kTextRequestFocus] = 1;
}

static void ctrl_shift_group(AppState* app) {
    const FrameActions& act = g_FrameActions;
    if (pressed('O')) {
        act.show_open_session_dialog(app);
        return;
    }
    if (pressed('X') && app->target_state == kTargetRunning) {
        act.break_in(app, kRunBreakKey);
        return;
    }
    if (pressed(VK_F5) && app->target_state != kTargetNone && !app->attached) {
        act.restart(app, kRunRestartKey);
        return;
    }
    for (i32 i = 0; i < app->config_count && i < 9; i++) {
        if (i != app->current_config && pressed('1' + i)) {
            app->current_config = i;
            app->modified = 1;
            act.retitle(app);
        }
    }
}

static void ctrl_group(AppState* app) {
    const FrameActions& act = g_FrameActions;
    bool chord = g_AppShell.chord_active != 0;
    if (!chord && pressed('O')) {
        act.show_open_source_files_dialog(app);
        return;
    }
    if (pressed('S')) {
        bool save = app->session_path[0] != 0;
        if (!save) save = act.show_save_session_dialog(app, app->session_path, kSessionPathSize - 1);
        if (save) act.save_session(app);
        act.retitle(app);
        return;
    }
    if (!chord && pressed('W') && app->source_files.focused) act.close_source_file(app, app->source_files.focused);
}

static void shift_group(AppState* app) {
    const FrameActions& act = g_FrameActions;
    if (pressed(VK_F5) && app->target_state != kTargetNone) {
        if (app->attached)
            act.detach(app);
        else
            act.terminate(app);
        return;
    }
    if (pressed(VK_F11) && DebugIsStopped(app)) act.step_out(app, kRunStepOutKey);
}

// F9 belongs to the source and disassembly windows; pressed while neither has the keyboard it would do
// nothing at all, so the Output (brought to the front) says what it needs.
static void explain_f9(AppState* app) {
    if (app->focused_window == kFocusedSource || app->focused_window == kFocusedDisassembly) return;
    // Short enough to read in the Output's default width, the remedy first.
    if (app->source_files.open_list)
        SessionOutputPrintf(app, 1, "F9 acts on the source file that has the keyboard: click into its text first.\n");
    else
        SessionOutputPrintf(app, 1, "No source file is open for F9: open one with Source File > Open... (Ctrl+O).\n");
    if (app->settings) {
        app->settings->output_window.ShowWnd = 1;
        app->settings->output_window.focus_request = 1;
    }
}

static void plain_group(AppState* app) {
    const FrameActions& act = g_FrameActions;
    SessionConfig* config = SessionConfigCurrent(app);
    if (pressed(VK_F1)) {
        act.open_readme(app);
        return;
    }
    // Once a press: a held key's repeats say it once.
    if (ImGui::IsKeyPressed(VK_F9, false)) {
        explain_f9(app);
        return;
    }
    if (pressed(VK_F5)) {
        if (DebugIsStopped(app))
            act.continue_run(app, kRunContinueKey, 0);
        else if (app->target_state == kTargetNone && config)
            act.start(app, config, 0, kRunStartKey);
        return;
    }
    if (pressed(VK_F10)) {
        if (DebugIsStopped(app)) {
            bool by_instruction = disassembly_active(app);
            if (by_instruction) show_disassembly_focused(app);
            act.step_over(app, by_instruction ? kRunStepOverInstructionKey : kRunStepOverLineKey, by_instruction);
        } else if (app->target_state == kTargetNone && config) {
            act.start(app, config, 1, kRunStartStepOverKey);
        }
        return;
    }
    if (pressed(VK_F11)) {
        if (DebugIsStopped(app)) {
            bool by_instruction = disassembly_active(app);
            if (by_instruction) show_disassembly_focused(app);
            act.step_into(app, by_instruction ? kRunStepIntoInstructionKey : kRunStepIntoLineKey, by_instruction);
        } else if (app->target_state == kTargetNone && config) {
            act.start(app, config, 1, kRunStartStepIntoKey);
        }
    }
}

void FrameShortcutsAfterRender(AppState* app, AppShell*) {
    Modifiers m = modifiers();
    if (m.alt) return;
    if (m.ctrl && m.shift)
        ctrl_shift_group(app);
    else if (m.ctrl)
        ctrl_group(app);
    else if (m.shift)
        shift_group(app);
    else
        plain_group(app);
}
