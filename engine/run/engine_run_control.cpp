#include <stdlib.h>
#include <string.h>

#include "engine/interface/run_interface.h"
#include "engine/run/break_in_gate.h"
#include "engine/run/debug_thread.h"
#include "engine/run/parked_debug_thread.h"
#include "engine/run/stop_hooks.h"
#include "foundation/utf8.h"
#include "symbols/pe_program_check.h"

static u64 engine_text_bytes(const char* text) { return text ? strlen(text) + 1 : 0; }

static char* engine_copy_text(const char* text, char** at) {
    if (!text) return nullptr;
    u64 bytes = strlen(text) + 1;
    char* copy = *at;
    memcpy(copy, text, bytes);
    *at += bytes;
    return copy;
}

// The debug thread's start parameters in one heap block, the launch's texts and pairs copied into it
// (the caller's buffers may go as soon as the start is begun); null when out of memory.
static ThreadStartParams* engine_copy_start_params(u32 process_id, const LaunchParams* launch) {
    u64 bytes = sizeof(ThreadStartParams) + sizeof(LaunchParams);
    if (launch) {
        bytes += engine_text_bytes(launch->executable) + engine_text_bytes(launch->arguments) +
                 engine_text_bytes(launch->working_directory) +
                 static_cast<u64>(launch->environment_count) * sizeof(EnvironmentPair);
        for (u32 i = 0; i < launch->environment_count && launch->environment; i++)
            bytes += engine_text_bytes(launch->environment[i].name) + engine_text_bytes(launch->environment[i].value);
    }
    u8* block = static_cast<u8*>(calloc(1, bytes));
    if (!block) return nullptr;
    ThreadStartParams* params = reinterpret_cast<ThreadStartParams*>(block);
    params->process_id = process_id;
    if (!launch) return params;
    LaunchParams* copy = reinterpret_cast<LaunchParams*>(block + sizeof(ThreadStartParams));
    EnvironmentPair* pairs = reinterpret_cast<EnvironmentPair*>(copy + 1);
    u32 pair_count = launch->environment ? launch->environment_count : 0;
    char* at = reinterpret_cast<char*>(pairs + pair_count);
    *copy = *launch;
    copy->refusal = nullptr;  // the caller's buffer: the debug thread has nothing to say in it
    copy->refusal_size = 0;
    copy->executable = engine_copy_text(launch->executable, &at);
    copy->arguments = engine_copy_text(launch->arguments, &at);
    copy->working_directory = engine_copy_text(launch->working_directory, &at);
    for (u32 i = 0; i < pair_count; i++) {
        pairs[i].name = engine_copy_text(launch->environment[i].name, &at);
        pairs[i].value = engine_copy_text(launch->environment[i].value, &at);
    }
    copy->environment = pair_count ? pairs : nullptr;
    copy->environment_count = pair_count;
    params->launch = copy;
    return params;
}

static DebugPauseHook g_new_runs_pause_hook;
static void* g_new_runs_pause_user;

void engine_set_new_runs_pause_hook(DebugPauseHook hook, void* user) {
    g_new_runs_pause_hook = hook;
    g_new_runs_pause_user = user;
}

// Makes the run's debug thread, which builds the run's state and makes or attaches the process; returns
// at once.
static u32 engine_start_debug_thread(u32 process_id, LaunchParams* launch, EngineNotifier* notifier,
                                     EngineState** out_state) {
    // Only the record's handshake is made here: its rings and pools are built on the debug thread.
    EngineState* state = engine_record_cleared();
    if (!state) return kResultOutOfMemory;
    state->thread_end_wait_ms = kDebugThreadEndWaitMs;
    state->pause_hook = g_new_runs_pause_hook;
    state->pause_user = g_new_runs_pause_user;
    state->start_result.store(kResultStartPending);
    state->start_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ThreadStartParams* params = state->start_done ? engine_copy_start_params(process_id, launch) : nullptr;
    HANDLE thread = nullptr;
    if (params) {
        params->state = state;
        if (notifier) state->notifier = *notifier;
        thread = parked_debug_thread_take(params);
        if (!thread) thread = CreateThread(nullptr, 0, dbg_thread_proc, params, 0, nullptr);
    }
    if (!thread) {
        free(params);
        engine_release_session_memory(state);
        return params ? kResultDebugInterfaceFailure : kResultOutOfMemory;
    }
    state->debug_thread = thread;
    *out_state = state;
    return kResultOk;
}

// Waits for the start begun by engine_start_debug_thread; its result, the state released on failure.
static u32 engine_finish_start(EngineState* state) {
    u32 result = engine_wait_for_start(state, INFINITE);
    if (result != kResultOk) engine_release_session_memory(state);
    return result;
}

static void engine_slashes_to_backslashes(char* path) {
    for (; path && *path; path++) {
        if (*path == '/') *path = '\\';
    }
}

// An image that is no x64 program is refused before any process is made, with its reason, however the
// system would fail on it. A file that cannot be read is left to the system to judge.
static u32 engine_check_image(LaunchParams* params) {
    char reason[160];
    u32 result = pe_check_program_file(params->executable, reason, sizeof(reason));
    if (result != kResult32BitImage && result != kResultInvalidPeHeader && result != kResultMachineTypeMismatch &&
        result != kResultNotAProgram)
        return kResultOk;
    if (params->refusal && params->refusal_size) {
        size_t length = strlen(reason);
        if (length >= params->refusal_size) length = params->refusal_size - 1;
        memcpy(params->refusal, reason, length);
        params->refusal[length] = 0;
    }
    return result;
}

u32 engine_begin_process(LaunchParams* params, EngineNotifier* notifier, EngineState** out_state) {
    if (!params || !notifier || !params->executable || !out_state) return kResultBadArgument;
    engine_slashes_to_backslashes(params->executable);
    engine_slashes_to_backslashes(params->working_directory);
    DWORD attributes = utf8_get_file_attributes(params->executable);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return kResultExecutableNotFound;
    if (params->working_directory && params->working_directory[0]) {
        DWORD directory = utf8_get_file_attributes(params->working_directory);
        if (directory == INVALID_FILE_ATTRIBUTES || !(directory & FILE_ATTRIBUTE_DIRECTORY))
            return kResultWorkingDirectoryInvalid;
    }
    if (params->refusal && params->refusal_size) params->refusal[0] = 0;
    u32 image = engine_check_image(params);
    if (image != kResultOk) return image;
    return engine_start_debug_thread(0, params, notifier, out_state);
}

u32 engine_prepare_next_start(u32* out_thread_id) {
    return parked_debug_thread_make(out_thread_id) ? kResultOk : kResultDebugInterfaceFailure;
}

u32 engine_begin_attach(u32 process_id, EngineNotifier* notifier, EngineState** out_state) {
    if (!notifier || !out_state) return kResultBadArgument;
    return engine_start_debug_thread(process_id, nullptr, notifier, out_state);
}

u32 engine_start_result(EngineState* state) {
    if (!state) return kResultBadArgument;
    return state->start_result.load();
}

u32 engine_wait_for_start(EngineState* state, u32 timeout_ms) {
    if (!state) return kResultBadArgument;
    if (state->start_done) WaitForSingleObject(state->start_done, timeout_ms);
    return state->start_result.load();
}

u32 engine_create_process(LaunchParams* params, EngineNotifier* notifier, EngineState** out_state,
                          u32* out_process_id, u64* out_entry_point) {
    if (!out_state) return kResultBadArgument;
    EngineState* state = nullptr;
    u32 result = engine_begin_process(params, notifier, &state);
    if (result == kResultOk) result = engine_finish_start(state);
    if (result != kResultOk) return result;
    *out_state = state;
    if (out_process_id) *out_process_id = state->process_id;
    if (out_entry_point) *out_entry_point = state->entry_point;
    return kResultOk;
}

u32 engine_attach_to_process(u32 process_id, EngineNotifier* notifier, EngineState** out_state) {
    if (!out_state) return kResultBadArgument;
    EngineState* state = nullptr;
    u32 result = engine_begin_attach(process_id, notifier, &state);
    if (result == kResultOk) result = engine_finish_start(state);
    if (result == kResultOk) *out_state = state;
    return result;
}

const char* engine_start_result_text(u32 result, bool attach) {
    switch (result) {
    case 3: return "no such process exists";
    case 5: return "executable not found";
    case 6: return "working directory not valid";
    case 7: return "access denied";
    case 8: return "timeout expired";
    case 9: return "initialization failed";
    case 10: return "32-bit processes are not supported";
    case 11: return "PE header is invalid";
    case 12: return attach ? "unknown reason" : "CreateProcess failed with error 216 (ERROR_EXE_MACHINE_TYPE_MISMATCH)";
    case 39: return "not a valid Win32 application (it is a DLL, not a program)";
    default: return "unknown reason";
    }
}

bool engine_process_is_running(u32 process_id) {
    if (process_id == 0) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    // One that the system guards even from this question exists all the same.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD exit_code = 0;
    bool running = GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

int engine_stopped_state(EngineState* state) { return (state->stopped.load() & kStoppedWordStopped) ? 1 : 0; }

u32 engine_wait_until_stopped(EngineState* state, u32 timeout_ms) {
    if (!state) return kResultBadArgument;
    if (engine_wait_stopped_word(state, timeout_ms)) return kResultOk;
    return engine_run_over(state) ? kResultNoProcess : kResultTargetRunning;
}

u32 engine_detach(EngineState* state) {
    if (!state) return kResultBadArgument;
    if (!state->process) return kResultNoProcess;
    // From here on the program is left, never ended (engine_terminate_process refuses).
    state->detach_requested = 1;
    // While the debug thread handles an event the program is held there and the end is served on it:
    // a break-in would only add a thread of the debugger's that the detach leaves half-way (under
    // Wine the program can die of it).
    bool broke_in = false;
    if (engine_stopped_state(state) == 0 && state->handling_event.load() == kEventIdle) {
        broke_in = true;
        // The debugger's own break-in: its stop is no stop of the program's, and no event tells it.
        break_in_ask(state, true);
        if (!engine_wait_stopped_word(state, kBreakInWaitMs)) engine_wait_stopped_word(state, kBreakInWaitMs);
    }
    state->ending = 1;
    while (state->breakpoints) bp_delete_location(state, state->breakpoints);
    engine_post_command(state, kHandshakeEndRun);
    // The event was continued before the request came: the next event serves it, and a break-in makes one.
    if (!broke_in && engine_stopped_state(state) == 0 && state->handling_event.load() == kEventIdle &&
        (state->commands.load() & (1u << kHandshakeEndRun)))
        break_in_request(state);
    return kResultOk;
}

u32 engine_terminate_process(EngineState* state, u32 exit_code) {
    if (!state) return kResultBadArgument;
    if (!state->process) return kResultNoProcess;
    // A program being detached from is left running: its run ends with the detach.
    if (state->detach_requested) return kResultDetaching;
    u8 was_ending = state->ending;
    state->ending = 1;
    state->terminate_exit_code = exit_code;
    // Whoever claims the word ends the process: this thread while the debug thread waits for an
    // event, the debug thread once it has handled the one it holds.
    for (;;) {
        u32 seen = kEventIdle;
        if (state->handling_event.compare_exchange_strong(seen, kEventEndedByDebugger)) {
            if (!TerminateProcess(state->process, exit_code)) {
                // The run goes on: its stops must still be reported.
                state->ending = was_ending;
                state->handling_event.store(kEventIdle);
                return kResultTerminateFailed;
            }
            break;
        }
        if (seen == kEventHandling && state->handling_event.compare_exchange_strong(seen, kEventEndOnEvent)) break;
        if (seen == kEventEndedByDebugger || seen == kEventEndOnEvent) break; // ended already
    }
    // The exit that follows is the debugger's doing, not the program's own end. Written before the
    // stopped word is read: a stop being entered meanwhile sees it and lets the target go itself.
    __atomic_store_n(&state->terminate_requested, static_cast<u8>(1), __ATOMIC_SEQ_CST);
    if (engine_stopped_state(state) == 1) engine_request_resume(state);
    return kResultOk;
}

u32 engine_release_session_memory(EngineState* state) {
    if (!state) return kResultBadArgument;
    // The debug thread may still be returning from its last post: let it end first. One that does not
    // end in time may still read or write anything of the run, so the record, its memory and its
    // handles are left to it for good; the next run has a record of its own.
    if (state->debug_thread) {
        if (WaitForSingleObject(state->debug_thread, state->thread_end_wait_ms) != WAIT_OBJECT_0)
            return kResultDebugThreadStillRunning;
        CloseHandle(state->debug_thread);
        state->debug_thread = nullptr;
    }
    thread_close_handles(state);
    if (state->process) CloseHandle(state->process);
    if (state->main_thread) CloseHandle(state->main_thread);
    state->process = state->main_thread = nullptr;
    if (state->start_done) CloseHandle(state->start_done);
    state->start_done = nullptr;
    engine_release_memory(state);
    free(state);
    return kResultOk;
}

u32 engine_release_module(EngineState* state, ModuleRecord* module) {
    if (!state || !module) return kResultBadArgument;
    module_release(module);
    TicketLockGuard guard(&state->lock);
    u16 handle = module->handle;
    memset(static_cast<void*>(module), 0, sizeof(*module));
    module->handle = handle;
    record_pool_give(&state->module_records, module);
    return kResultOk;
}

u32 engine_continue_execution(EngineState* state) {
    if (!state) return kResultBadArgument;
    int stopped = engine_stopped_state(state);
    if (stopped < 0) return kResultStoppedTestFailed;
    // A program that ended under its stop (killed from outside) left the stop without a request: it does
    // not run, and its end follows.
    if (stopped == 0)
        return WaitForSingleObject(state->process, 0) == WAIT_OBJECT_0 ? kResultNoProcess : kResultTargetRunning;
    engine_request_resume(state);
    return kResultOk;
}

u32 engine_break_execution(EngineState* state) {
    if (!state) return kResultBadArgument;
    if (!state->process) return kResultNoProcess;
    if (engine_run_over(state)) return kResultNoProcess; // ended: its last events wait for the UI
    int stopped = engine_stopped_state(state);
    if (stopped != 0) return kResultNotRunning; // already stopped, or the test failed
    // A stop being entered as the break is asked for is the break's stop.
    break_in_ask(state, false);
    if (engine_wait_stopped_word(state, kBreakInWaitMs)) return kResultOk;
    // The program ended as the break came: nothing stopped, and the caller is not held any longer.
    return engine_run_over(state) ? kResultNoProcess : kResultOk;
}

u32 engine_is_target_running(EngineState* state, u8* out_running) {
    if (!state || !out_running) return kResultBadArgument;
    int stopped = engine_stopped_state(state);
    if (stopped < 0) return kResultStoppedTestFailed;
    *out_running = stopped ? 0 : 1;
    return kResultOk;
}

u32 engine_set_instruction_pointer(EngineState* state, u64 address) {
    if (!state) return kResultBadArgument;
    if (engine_stopped_state(state) != 1) return kResultTargetRunning;
    ThreadRecord* thread = state->current_thread;
    if (!thread) return kResultNoCurrentThread;
    ContextSlot* slot = thread_get_context(thread);
    if (!slot->context) return kResultNoThreadContext;
    slot->context->Rip = address;
    if (!thread_commit_context(thread)) return kResultNoThreadContext;
    engine_post_command(state, kHandshakeRegisterContextSet);
    return kResultOk;
}
