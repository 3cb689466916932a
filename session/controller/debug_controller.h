#pragma once
// The controller: the UI thread's side of a debugging run. It launches the active configuration or
// attaches to a process, plants the breakpoint at which a start stops, continues, runs to a location,
// detaches, restarts, reattaches by name, terminates and waits, and clears the run's part of AppState
// when the run ends. Stepping and breaking are not here: their callers use the engine interface.
#include "foundation/types.h"

struct AppState;
struct EngineState;
struct EnvironmentPair;
struct SessionConfig;

// The functions a start to the entry point tries, in this order, before the image's entry address.
constexpr u32 kNominalEntryCount = 6;
extern const char* const kNominalEntryFunctions[kNominalEntryCount];

// DebugRunToLocation's kinds: which caller asks (they choose the run reason).
enum RunToKind : u32 {
    kRunToFromMenu = 1,     // run reason 1
    kRunToFromKey = 2,      // Ctrl+F10, run reason 2
    kRunToFromCommand = 3,  // the 'run-to-cursor' command, run reason 3
};

// Begins launching the configuration when no target exists and it has a command: the target is
// running from here on while the engine's debug thread makes the process; DebugFinishStart completes
// the start. A failure of the checks made here (no executable, a bad folder, a 32-bit image) shows its
// text in a message box and on the Output at once.
void DebugStart(AppState* app, SessionConfig* config, u8 break_at_entry, const char* run_to_path, u32 run_to_line,
                u32 run_reason);
// Completes a begun launch or attach once the engine has made it. A launch: Output lines, rebinding of
// the session's breakpoints, the start's one-shot breakpoint (at the run-to line; else with
// break_at_entry at the first nominal entry function or the entry address), the watch lists and the
// first continue. An attach: the attached run, event 102, "[OK]", rebinding, the watch lists and the
// continue after the attach (at its first stop). A failed one is reported and leaves no target, with
// the status reason it had before. Returns false while the start is still being made or when it
// failed, true when no start is pending or it was completed.
bool DebugFinishStart(AppState* app);
// Waits at most timeout_ms for a begun launch or attach, finishing it; returns true when none is
// starting any more.
bool DebugWaitForStart(AppState* app, u32 timeout_ms);
// Begins launching the configuration with the engine; returns the engine's result (0 with the starting
// engine, or 5, 6, 36, 9, or 10, 11, 12, 39 for an image that is no x64 program, whose reason then goes
// to refusal: refusal_size bytes, NUL-ended, empty when there is none).
u32 DebugLaunchConfig(AppState* app, SessionConfig* config, EngineState** out_engine, char* refusal, u32 refusal_size);
// Splits an environment text (modified in place) into name=value pairs, one per line; lines without
// '=' or with an empty value are skipped. Returns the number of pairs written (at most capacity).
u32 DebugParseEnvironment(char* text, EnvironmentPair* pairs, u32 capacity);
// The number of pairs an environment text can hold: its line feeds plus one (0 for null).
u32 DebugEnvironmentPairCapacity(const char* text);

// Continues a stopped target: 0 (also when it is not stopped: nothing is done), or the engine's code
// (26 also while the engine has not entered the stop yet); a refusal is reported.
u32 DebugContinue(AppState* app, u32 run_reason, u32 run_mode);
// Continues a stopped target (run mode 0) as soon as the engine has entered its stop: at once when it has,
// else as the stop's pending action, which the event drain applies then, without holding this thread.
// Nothing when the target is not stopped.
void DebugContinueOnceStopEntered(AppState* app, u32 run_reason);
// Runs a stopped target to a source line, or starts the current configuration to it when there is no
// target; a running target is left alone. A stop the engine has not yet entered, a line without code
// or a refused continue leaves nothing behind and is reported.
void DebugRunToLocation(AppState* app, const char* path, u32 line, u32 kind);
// Runs a stopped target to an address (the run reason is the run mode too); 0, or the engine's
// refusal (reported): the stop not yet entered (26), no code there, the continue refused.
u32 DebugRunToAddress(AppState* app, u64 address, u32 run_reason);
// Set Next Statement (Ctrl+Shift+F10 and the menus of the source and disassembly windows): moves the
// current thread's next instruction to the address (a source line's when path is not null), which
// must lie in the current function; a refusal says why on Output and in the status text. True when
// moved; reason becomes the stop reason then.
bool DebugSetNextStatement(AppState* app, u64 address, const char* path, u32 line, u32 reason);
// Ends the target with exit code 0 after clearing the quit-on-clean-exit flag; 0, or the engine's
// refusal, which is reported as the action's. Nothing without a target (0).
u32 DebugTerminate(AppState* app, const char* action);
// Begins attaching to a process when no target exists: the target is running (attached) from here on
// while the engine's debug thread attaches; DebugFinishStart completes the attach. Returns 0 once
// begun, or 37 while a target exists, or when the id names no running process or the debugger itself
// (shown in a message box, on the Output and by event 105 at once), or the engine's refusal to begin.
u32 DebugAttachToProcessId(AppState* app, u32 process_id, u8 continue_after_attach);
// Attaches, or with a target asks to stop debugging first and attaches once it has exited; 0 unless the
// attach itself was begun and failed at once (37 for the debugger's own process, refused before asking).
u32 DebugAttachPrompted(AppState* app, u32 process_id, u8 continue_after_attach);
// Why an attach to the debugger's own process is refused.
constexpr char kAttachToSelfText[] = "Kestrune cannot attach to itself";
// True, after telling of the refusal as of any failed attach, when the id is the debugger's own process.
bool DebugRefuseAttachToSelf(AppState* app, u32 process_id);
// Asks the engine to detach; the run ends with the engine's detach event. An attach still being made
// is detached as soon as it is made.
void DebugDetach(AppState* app);
// Terminates a launched target and relaunches it with the run reason once it has exited.
void DebugRestart(AppState* app, u32 run_reason);
// Attaches to the process of the name last chosen in the attach dialog.
void DebugReattachByName(AppState* app);
// The id of the first 64-bit process whose image base name is the name (case folded), leaving out the
// debugger itself and other instances of its image; 0 when none. out_skipped (may be null) counts the
// matching processes left out.
u32 DebugFindProcessIdByName(const char* name, u32* out_skipped);
// Called for each listed process with its id and its first module's base name (UTF-16); false stops
// the walk.
typedef bool (*DebugProcessVisitor)(void* user, u32 process_id, const wchar_t* base_name);
// Walks the running processes that are 64-bit and whose first module can be named (processes that
// cannot be opened are left out), in the system's order; returns how many were visited.
u32 DebugEnumerateProcesses64(DebugProcessVisitor visit, void* user);
// Ends the target and waits (at most about ten seconds) until the run is over; nothing deferred to the
// target's exit runs. True when no target is left.
bool DebugStopAndWait(AppState* app);
// Detaches from an attached target and waits (at most about ten seconds) until the run is over, so that
// the target lives on when the debugger exits; nothing deferred to the run's end runs. True when no
// target is left (at once when there was none; a launched target is left alone and gives false).
bool DebugDetachAndWait(AppState* app);
// Clears the run's part of AppState after the engine's detach or exit event.
void DebugResetProcessState(AppState* app);
// Brings the target state up to date with the engine (stopped or running) while a target exists, as
// the per-frame driver does once per frame; a drained stop that the engine is still entering stays
// stopped.
void DebugRefreshTargetState(AppState* app);

// Wakes the main loop so that it drains the engine's events (the engine's notifier).
void DebugWakeMainWindow(AppState* app);
// Restores a minimised main window and brings it to the front.
void DebugRaiseMainWindow(AppState* app);

// Location predicates for the text views' markers: with a file hash, the mark's file hash and line
// equal the arguments; with -1, the line is a 1-based disassembly row whose address is the mark's.
bool DebugIsStopLocation(AppState* app, i32 file_hash, i32 line);
bool DebugIsExceptionLocation(AppState* app, i32 file_hash, i32 line);
bool DebugIsSelectedFrameLocation(AppState* app, i32 file_hash, i32 line);
bool DebugIsRunToLocation(AppState* app, i32 file_hash, i32 line);
