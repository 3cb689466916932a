#pragma once
// The global keyboard shortcuts of the frame driver: those tested before rendering (dialogs, search and
// go-to requests, the Ctrl+L chord that opens a window, detach and attach, layouts) and those tested after
// rendering (sessions, files, running and stepping). Keys are virtual-key codes read through the library.
#include "app/app_shell.h"

struct SessionConfig;
struct SourceFile;

constexpr f32 kChordTimeoutSeconds = 1.0f;
constexpr u32 kChordTimeoutMs = 1000;

// What the shortcuts do, as a table so that tests can watch the calls; g_FrameActions holds the program's.
struct FrameActions {
    // The engine's steps and breaks with their run reasons, the target state, marks and events that go with
    // them; each returns the engine's result.
    u32 (*step_over)(AppState* app, u32 run_reason, u8 by_instruction);
    u32 (*step_into)(AppState* app, u32 run_reason, u8 by_instruction);
    u32 (*step_out)(AppState* app, u32 run_reason);
    u32 (*break_in)(AppState* app, u32 run_reason);
    // Ends a launched target (exit code 0) without restarting it.
    void (*terminate)(AppState* app);
    void (*detach)(AppState* app);
    void (*restart)(AppState* app, u32 run_reason);
    void (*start)(AppState* app, SessionConfig* config, u8 break_at_entry, u32 run_reason);
    u32 (*continue_run)(AppState* app, u32 run_reason, u32 run_mode);
    void (*reattach)(AppState* app);
    void (*show_open_session_dialog)(AppState* app);
    // The save dialog for an unnamed session: true with the chosen path in out.
    bool (*show_save_session_dialog)(AppState* app, char* out, u32 size);
    bool (*save_session)(AppState* app);
    void (*show_open_source_files_dialog)(AppState* app);
    void (*close_source_file)(AppState* app, SourceFile* file);
    void (*open_readme)(AppState* app);
    // Opens the attach dialog with a fresh process list.
    void (*open_attach_dialog)(AppState* app);
    void (*retitle)(AppState* app);
    // Draws the four breakpoint dialogs; true when one of them is open.
    bool (*draw_breakpoint_dialogs)(AppState* app);
    void (*draw_attach_dialog)(AppState* app);
};

extern FrameActions g_FrameActions;

// The shortcuts tested before rendering, with the dialogs drawn between them (frame step 21).
void FrameShortcutsBeforeRender(AppState* app, AppShell* shell);
// The shortcuts tested after rendering (frame step 23).
void FrameShortcutsAfterRender(AppState* app, AppShell* shell);
// The memory (first) or watch (second) window Ctrl+L M or K opens: the first shown one after the focused
// one, else the first shown one before it, else the first; the first when none of them has the focus.
u32 FrameNextWindowIndex(u32 focused_window, u32 first_focus_code, const u8* shown, u32 count);
// Opens the Ctrl+L chord's window for a key (B, C, D, M, O, R, T, U or K); false for another key.
bool FrameOpenChordWindow(AppState* app, int key);
