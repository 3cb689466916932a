#pragma once
// The engine interface for the UI thread: starting and ending a run, running, breaking in and
// stepping. Every call takes the run's state (the two that start a run return it); results are the
// codes of foundation/result_codes.h.
#include <windows.h>

#include "engine/state/engine_state.h"

// How long a break-in waits for the target to stop.
constexpr DWORD kBreakInWaitMs = 2500;

struct EnvironmentPair {
    const char* name;  // UTF-8
    const char* value; // UTF-8
};

struct LaunchParams {
    char* executable;        // UTF-8; '/' becomes '\' in place
    const char* arguments;   // UTF-8 or null
    char* working_directory; // UTF-8 or null
    const EnvironmentPair* environment;
    u32 environment_count;
    u8 inherit_environment;
    char* refusal;           // null, or refusal_size bytes for the reason an image is refused (NUL-ended)
    u32 refusal_size;
};

// Begins a launch: checks the executable, the working directory and the image (a 64-bit x64 program, not
// a DLL) here, then the debug thread makes the process and takes its first event while the caller goes
// on; returns 0 with the state (its start pending: see engine_start_result), 1, 5, 6, 36 or 9, or for an
// image that is no x64 program 10 (32-bit), 11, 12 or 39 with its reason in the refusal buffer.
u32 engine_begin_process(LaunchParams* params, EngineNotifier* notifier, EngineState** out_state);
// Makes the debug thread of the next launch or attach ahead of it, while nothing is being started (a
// thread's start under Wine would cost that start 4-6 ms); returns 0 (with the thread's id when
// out_thread_id is given), or 9 when no thread could be made (the start then makes its own).
u32 engine_prepare_next_start(u32* out_thread_id);
// Starts the process maker, the small program at maker_path that makes every later launch's process (Wine
// makes a process by forking the one that asks, slower the more memory it has touched); returns 0 (also when
// one runs already), 1 for no path, 5 when the file is missing, 9 without the system's debug-object calls, or
// 4 when it could not be started (also in a job that ends it with this process). Without a maker, launches make
// their processes themselves.
u32 engine_start_process_maker(const wchar_t* maker_path);
// The maker's file name, beside kestrune.exe.
constexpr wchar_t kProcessMakerFileName[] = L"kestrune_process_maker.exe";
// The running process maker's process id, or 0 when there is none (never started, or gone).
u32 engine_process_maker_id();
// Begins an attach on the debug thread; returns 0 with the state (its start pending), 1, 36 or 9.
u32 engine_begin_attach(u32 process_id, EngineNotifier* notifier, EngineState** out_state);
// Returns 38 while a begun start is in progress (the notifier is called when it ends), then its result:
// 0 (launched: stopped before the first instruction; attached: the break-in follows) or the failure, after
// which the state holds nothing but must still be given to engine_release_session_memory.
u32 engine_start_result(EngineState* state);
// Waits at most timeout_ms for a begun start to end; returns engine_start_result's answer.
u32 engine_wait_for_start(EngineState* state, u32 timeout_ms);
// Launches the program for debugging and waits for the start, stopped before its first instruction; returns 0 with the state,
// process id and entry point, 1 for a null pointer, 5 no executable, 6 bad working directory,
// 10, 11, 12 or 39 for an image that is no x64 program, or the debug thread's start-up failure.
u32 engine_create_process(LaunchParams* params, EngineNotifier* notifier, EngineState** out_state,
                          u32* out_process_id, u64* out_entry_point);
// Attaches to a running process and waits for the start; returns 0 with the state (the run stops at the attach break-in),
// 1 without a notifier, 3 when no process of that id runs, 7 when the system denies it (another debugger holds
// the process), 37 when DebugActiveProcess refuses otherwise, or another start-up failure.
u32 engine_attach_to_process(u32 process_id, EngineNotifier* notifier, EngineState** out_state);
// Breaks in when running, removes every breakpoint and asks the debug thread to detach; returns 0
// (the run-detached event follows), 1 for a null state, 3 without a process.
u32 engine_detach(EngineState* state);
// Terminates the target in either state; returns 0 (the process-exited event follows), 1, 3, or 37
// when TerminateProcess refuses (the run goes on).
u32 engine_terminate_process(EngineState* state, u32 exit_code);
// After the run's last event: waits for the debug thread (at most kDebugThreadEndWaitMs) and releases
// the run, its record with it (the state must not be used afterwards); returns 0, 1 for a null state,
// or 37 when the thread did not end: the run's memory, handles and record are then left to that
// thread for good (never freed or reused under it).
u32 engine_release_session_memory(EngineState* state);
// After a module-unloaded event: gives the module record back; returns 0, or 1 for a null argument.
u32 engine_release_module(EngineState* state, ModuleRecord* module);
// Returns the user's text for a failed start (attach maps 12 to the general text).
const char* engine_start_result_text(u32 result, bool attach);
// Whether a process of that id runs now (0 never does: an attach to it is no launch; one the system will not
// even open counts as running).
bool engine_process_is_running(u32 process_id);
// A test's hook that the debug thread of every run begun from now on calls at its pause points (none in
// the program: the programs built for tests set it before any run, to make a race happen every time).
void engine_set_new_runs_pause_hook(DebugPauseHook hook, void* user);

// Returns 1 stopped, 0 running, -1 when the stopped event could not be tested.
int engine_stopped_state(EngineState* state);
// Waits at most timeout_ms for the target to be stopped (a stop event is posted before the debug thread
// has entered the stopped state); returns 0 stopped, 26 still running, 3 when the run ended (no stop
// will come), 1 for a null state.
u32 engine_wait_until_stopped(EngineState* state, u32 timeout_ms);
// Returns 0 (the target runs on), 26 while running, 3 once the program has ended (its end follows), 37 when
// the test failed, 1 for a null state.
u32 engine_continue_execution(EngineState* state);
// Breaks in and waits up to kBreakInWaitMs for the stop; returns 0 (stopped, or the break is still under
// way when the wait ran out), 37 when already stopped, 3 without a process or when the program ended
// before it stopped (the wait ends as soon as the run does), 1 for a null state.
u32 engine_break_execution(EngineState* state);
// Returns 0 with out_running set, 37 when the test failed, 1 for a null pointer.
u32 engine_is_target_running(EngineState* state, u8* out_running);

// The steps start only while stopped and end with a stop event. Each returns 0 (also while running,
// doing nothing), 37 without a current thread (or, stepping out, without a readable return address)
// or when the stopped test failed, 1 for a null state.
u32 engine_step_over_by_line(EngineState* state);
u32 engine_step_over_by_instruction(EngineState* state);
u32 engine_step_into_by_line(EngineState* state);
u32 engine_step_into_by_instruction(EngineState* state);
u32 engine_step_out(EngineState* state);

// Sets the current thread's instruction pointer while stopped; returns 0, 26 while running, 37
// without a current thread or its context, 1 for a null state.
u32 engine_set_instruction_pointer(EngineState* state, u64 address);
// Returns the address of a source line: the first module in load order whose line tables have the
// file (case and slash direction folded) and a line record for it; 0 when none.
u64 engine_address_of_file_line(EngineState* state, const char* path, u32 line);
// Whether the next statement may move to address: 0 when it lies in the function holding the selected
// frame's instruction and the thread stands in that function; 37 outside it, or when no function
// holds that instruction; 26 running, 37 without a current thread. function (when not null) gets the
// function's name, "" when none is known.
u32 engine_next_statement_allowed(EngineState* state, u64 address, char* function, u64 function_size);
// Sets the instruction pointer to an address that engine_next_statement_allowed allows; returns as it
// does, or as engine_set_instruction_pointer.
u32 engine_set_next_statement_at(EngineState* state, u64 address);
// Sets the instruction pointer to the address of a source line, as engine_set_next_statement_at does;
// returns 0, 26 running, 37 no current thread or outside the current function, 23 no module has the
// line, 1 for a null argument.
u32 engine_set_next_statement_at_file_line(EngineState* state, const char* path, u32 line);
