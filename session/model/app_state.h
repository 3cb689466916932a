#pragma once
// The one record of the user-interface side: the user's session (configurations, breakpoints,
// watches, open source files) and the state of the current debugging run as the windows see it.
// Only the UI thread touches it; the sub-records that are read across frames carry their own locks.
#include "foundation/snapshot_buffer.h"
#include "session/model/action_origin.h"
#include "session/breakpoints/breakpoint_dialog.h"
#include "session/breakpoints/breakpoint_record.h"
#include "session/controller/debug_refusals.h"
#include "session/views/disassembly_view.h"
#include "session/model/exception_info.h"
#include "session/views/list_rows.h"
#include "session/model/location_mark.h"
#include "session/views/memory_window.h"
#include "session/views/module_entry.h"
#include "session/model/pending_actions.h"
#include "session/controller/run_stop_reason.h"
#include "session/model/session_config.h"
#include "session/model/session_hooks.h"
#include "session/views/source_file.h"
#include "session/model/value_text_cache.h"
#include "session/views/watch_window.h"

struct CngProviders;
struct EngineState;
struct Settings;

constexpr u32 kSessionPathSize = 261;  // 260 bytes and a NUL
constexpr u64 kSnapshotGrowStep = 0x100000;
constexpr u32 kLastAttachedNameSize = 260;

struct AppState {
    // The session: replaced by SessionReset and the session loader.
    char session_path[kSessionPathSize];  // UTF-8 full path of the session file; empty for an unnamed session
    SessionConfig* configs;               // heap array, in the user's order
    i32 config_count;
    i32 current_config;                   // index of the active configuration (0 when there is none)
    u8 modified;                          // the session differs from its file: "*" in the title, the save prompt

    // The current debugging run: cleared when the run ends.
    EngineState* engine;                  // null when no run exists (and while a launch or attach is starting)
    // A launch or attach the debug thread is still making: its engine, and what the start does once it
    // is made (the target state is already running; the event drain finishes the start).
    struct {
        EngineState* engine;              // null when no launch or attach is starting
        u8 attach;                        // an attach (to process_id), not a launch
        u8 continue_after_attach;
        u8 break_at_entry;
        u8 break_at_nominal_entry;
        u8 cancelled;                     // ended before it was made: a launch is terminated once it is,
                                          // an attach detached (the process lives on)
        u32 process_id;                   // the process an attach is being made to
        u32 run_reason;
        u32 reason_before;                // the status reason to put back if the start fails
        u32 run_to_line;
        char* run_to_path;                // heap copy or null
        // Who began it: a failure found on the debug thread is told as its start's caller tells one, so a
        // start that a pipe command began never opens a message box later, when nobody may be there.
        ActionOrigin origin;
    } starting;
    u32 process_id;
    i32 exit_code;                        // the target's exit code once it exited; -1 when none was recorded
    u8 exit_code_known;                   // exit_code holds a real exit code (a target may exit with -1 too)
    u8 attached;                          // the run began by attaching
    u32 target_state;                     // TargetState
    u32 reason;                           // RunStopReason: the run reason while running, the stop reason while stopped
    u32 run_mode;                         // the run reason of the start or run-to that planted a one-shot
                                          // breakpoint; 0 for a plain continue
    u32 step_flags;                       // StepFlag bits
    u32 selected_frame;                   // the call-stack frame the user selected (0 = innermost)
    LocationMark stop_mark;               // where the target stopped
    LocationMark exception_mark;          // where the last exception stopped it
    LocationMark selected_frame_mark;     // the selected call-stack frame
    LocationMark run_to_mark;             // the target of the current run to a location
    ModuleEntryArray modules;             // the Modules window's rows

    // The windows' records. The watch lists, the breakpoints and the open source files are part of the
    // session; SessionReset and the end of a run each clear what is theirs.
    WatchWindow watch_windows[kWatchWindowCount];  // "Watch 1" to "Watch 8"
    u8 breakpoints_window_shown;
    u8 breakpoints_window_focus_request;
    // The last stop's breakpoint and the one loaded into a breakpoint dialog, by id (0 = none): the
    // breakpoint array moves its records when it grows or loses one. An id whose record was deleted
    // reads as none.
    u32 last_hit_breakpoint_id;           // cleared by every continue and step
    u32 edited_breakpoint_id;
    ListRowState breakpoints_rows;        // the Breakpoints window's current row and anchor (-1)
    DisassemblyView disassembly;
    SourceFilePool source_files;
    WatchWindow quick_watch;              // "##quickwatch", the source hover's watch
    HoverEvaluation hover;
    MemoryWindow memory_windows[kMemoryWindowCount];
    BreakpointArray breakpoints;          // in creation order
    ExceptionInfo exception;
    SnapshotBuffer thread_snapshot;       // the engine's thread-list snapshot
    SnapshotBuffer call_stack_snapshot;   // the engine's call-stack snapshot
    InternTable intern_table;
    SystemMessageCache system_messages;
    u32 pending_exit_action;              // PendingExitAction: what to do once the target has exited
    u64 pending_exit_argument;            // run reason (1) or process id (4)
    char* pending_exit_path;              // owned heap copy of the session path to load (2)
    u8 pending_exit_continue;             // continue after attach (4)
    ActionOrigin pending_exit_origin;     // who asked for it: a pipe command's action opens no box when it runs
    u8 quit_on_clean_exit;                // "-q": quit when the target exits with 0 without having stopped
    u32 pending_stop_action;              // PendingStopAction: what to do at the next stop
    u64 pending_stop_argument;            // run reason (1) or event handle (2)
    u32 stop_work_due;                    // DeferredStopWork bits: what the last stop event left for the moment
                                          // the engine has entered the stopped state
    u8 stop_entering;                     // a stop event was drained and the engine has not yet been seen
                                          // in its stopped state: the target still reads as stopped
    u8 engine_events_waiting;             // the last drain stopped at its budget: the main loop must not sleep
    u32 focused_window;                   // FocusedWindow
    // Why the last action on the target was not done (or the automatic step out failed): shown after
    // the status text until the next stop or the next action that lets the target run.
    char action_note[kActionNoteSize];
    u8 exit_by_debugger;                  // the last run's exit was the debugger ending the process

    // Process-wide state kept here with the rest.
    u32 exception_show_state;             // ExceptionShowState
    char last_attached_name[kLastAttachedNameSize];  // process name last chosen in the attach dialog
    BreakpointDialogBuffers breakpoint_dialog;
    u8* memory_pages;                     // one block holding the four memory windows' pages
    Settings* settings;                   // the settings the session reads (Output switches, Source Mode, ...)
    const CngProviders* hash_providers;   // MD5, SHA1 and SHA256, opened by start-up; null, or a null handle,
                                          // leaves that digest of a source file as it was
    const SessionHooks* hooks;            // never null: the default table until the layers above fill theirs
};

// Builds the record with every initial value: no session, no run, exit code -1, eight watch windows
// (only "Watch 1" shown) and the quick watch, the Breakpoints window shown, the disassembly view,
// 512 free source-file records, four closed memory windows of 32 columns, the snapshot buffers, the
// empty caches and the default hooks. The memory windows' page callbacks stay for the windows' code
// to install. False when the heap refuses the row arrays or the pages (AppStateDestroy still
// releases what was made). Build it once: it does not release an earlier content.
bool AppStateInit(AppState* app, Settings* settings);
// Releases everything the record owns (not what the windows' code made for it).
void AppStateDestroy(AppState* app);
// True when the target is stopped.
bool DebugIsStopped(const AppState* app);
// True while a debugging run has a target (stopped or running) and its engine.
bool SessionHasTarget(const AppState* app);
// A new, empty, unnamed session (no breakpoints, disassembly, open files, watches, configurations),
// then the main window is retitled. Called only when no target exists.
void SessionReset(AppState* app);
// The main window's title: the session file's name, else the current configuration's executable
// name, else "Untitled"; "*" when modified; " (name)" for a named configuration; " - Kestrune".
// Writes at most capacity bytes with the NUL and returns the title's full length.
u32 AppFormatWindowTitle(const AppState* app, char* out, u32 capacity);
