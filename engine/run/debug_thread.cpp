#include "engine/run/debug_thread.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/breakpoints/breakpoints.h"
#include "engine/breakpoints/hardware_breakpoints.h"
#include "engine/interface/run_interface.h"
#include "engine/modules/module_loader.h"
#include "engine/modules/module_lookup.h"
#include "engine/modules/program_preload.h"
#include "engine/modules/start_tables.h"
#include "engine/run/break_in_gate.h"
#include "engine/run/debug_loop.h"
#include "engine/run/event_log.h"
#include "engine/run/stop_hooks.h"
#include "foundation/scratch_arena.h"
#include "foundation/utf8.h"

void dbg_post_stop_at(EngineState* state, u32 reason, u64 address, u64 location_address, u64 second_argument) {
    EngineEvent event = {};
    event.kind = kEventStopped;
    event.argument = reason;
    event.address = address;
    sym_source_location(&event.location, state, location_address);
    event.second_argument = second_argument;
    dbg_post_event(state, &event);
}

void dbg_post_stop(EngineState* state, u32 reason, u64 address, u64 second_argument) {
    dbg_post_stop_at(state, reason, address, address, second_argument);
}

void dbg_post_output_text(EngineState* state, const char* text) {
    EngineEvent event = {};
    event.kind = kEventOutputText;
    event.argument = reinterpret_cast<u64>(text);
    // Where the text ends in the ring's count: the UI hands it back at its pop (output room).
    event.extra[0] = state->text_ring.reserved_total;
    if (dbg_post_event(state, &event)) state->output_posted_end = event.extra[0];
}

void dbg_pause_point(EngineState* state, u32 point, u32 thread_id) {
    if (state->pause_hook) state->pause_hook(state, point, thread_id, state->pause_user);
}

bool dbg_is_break_in_thread(const DebugLoop* loop, u32 thread_id) {
    for (u32 i = 0; i < loop->break_in_count; i++) {
        if (loop->break_in_threads[i] == thread_id) return true;
    }
    return false;
}

static void dbg_forget_break_in_thread(DebugLoop* loop, u32 thread_id) {
    for (u32 i = 0; i < loop->break_in_count; i++) {
        if (loop->break_in_threads[i] == thread_id) {
            loop->break_in_threads[i] = loop->break_in_threads[--loop->break_in_count];
            return;
        }
    }
}

// The image of an attached process when its first event carries no file handle.
static HANDLE dbg_open_process_image(EngineState* state, const LaunchParams* launch) {
    if (launch && launch->executable) {
        return utf8_create_file(launch->executable, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    wchar_t path[MAX_PATH * 2];
    DWORD length = MAX_PATH * 2;
    if (!QueryFullProcessImageNameW(state->process, 0, path, &length)) return INVALID_HANDLE_VALUE;
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

static u32 dbg_take_first_event(DebugLoop* loop, const LaunchParams* launch) {
    EngineState* state = loop->state;
    if (!loop->wait(&loop->event, kFirstEventTimeoutMs))
        return GetLastError() == ERROR_SEM_TIMEOUT ? kResultFirstEventTimeout : kResultDebugInterfaceFailure;
    if (loop->event.dwDebugEventCode != CREATE_PROCESS_DEBUG_EVENT) return kResultDebugInterfaceFailure;
    const CREATE_PROCESS_DEBUG_INFO& info = loop->event.u.CreateProcessInfo;
    state->process = info.hProcess;
    state->main_thread = info.hThread;
    loop->first_thread_id = loop->event.dwThreadId;
    state->current_thread = thread_add(state, &loop->event);
    HANDLE file = info.hFile;
    if (!file || file == INVALID_HANDLE_VALUE) file = dbg_open_process_image(state, launch);
    if (file == INVALID_HANDLE_VALUE) return kResultReadError;
    DWORD began = GetTickCount();
    u32 result = sym_load_module(state, file, reinterpret_cast<u64>(info.lpBaseOfImage), &state->entry_point);
    dbg_event_log_note(loop->event_log, state->process_id, "image and symbols read in %lu ms", GetTickCount() - began);
    CloseHandle(file);
    if (result != kResultOk) return result;
    if (!ContinueDebugEvent(loop->event.dwProcessId, loop->event.dwThreadId, DBG_CONTINUE))
        return kResultDebugInterfaceFailure;
    return kResultOk;
}

static void dbg_resolve_functions(DebugLoop* loop) {
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    loop->wait = reinterpret_cast<WaitForDebugEventFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "WaitForDebugEventEx")));
    if (!loop->wait)
        loop->wait = reinterpret_cast<WaitForDebugEventFn>(
            reinterpret_cast<void*>(GetProcAddress(kernel32, "WaitForDebugEvent")));
}

// ntdll is mapped at the same address in every process: its break-in start, its breakpoint routine
// and its image range are taken from the debugger's own copy.
static void dbg_locate_system_code(DebugLoop* loop) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll) return;
    loop->remote_breakin = reinterpret_cast<u64>(GetProcAddress(ntdll, "DbgUiRemoteBreakin"));
    loop->debug_break_point = reinterpret_cast<u64>(GetProcAddress(ntdll, "DbgBreakPoint"));
    const u8* base = reinterpret_cast<const u8*>(ntdll);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS64* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    loop->system_code_start = reinterpret_cast<u64>(base);
    loop->system_code_end = loop->system_code_start + nt->OptionalHeader.SizeOfImage;
}

static void dbg_close_run_handles(EngineState* state) {
    thread_close_handles(state);
    if (state->process) CloseHandle(state->process);
    if (state->main_thread) CloseHandle(state->main_thread);
    state->process = nullptr;
    state->main_thread = nullptr;
}

// Lets the program go on from the event; the run loop then leaves the event alone.
static void dbg_continue_event(DebugLoop* loop) {
    EngineState* state = loop->state;
    // From here on the thread may meet the engine's 0xCC bytes again.
    ThreadRecord* ran_on = thread_find_by_id(state, loop->event.dwThreadId);
    if (ran_on) bp_note_ran_on(state, ran_on);
    thread_flush_contexts(state);
    kept_pages_note_continue(state, loop->break_in_count > 0);
    break_in_note_continue(loop, loop->event.dwDebugEventCode);
    ContinueDebugEvent(loop->event.dwProcessId, loop->event.dwThreadId, loop->continue_status);
    loop->event_continued = 1;
    if (break_in_after_continue(loop))
        dbg_event_log_note(loop->event_log, state->process_id, "break-in owed for long made");
}

// The run cannot go on; report it as ended so that the UI releases it.
static void dbg_post_wait_failure(EngineState* state) {
    EngineEvent event = {};
    event.kind = kEventRunDetached;
    event.argument = kResultDebugInterfaceFailure;
    dbg_post_event(state, &event);
}

// Whether the process has ended: the thread-pool wait on its handle says so without a request to the
// system (the handle is asked directly only when that wait could not be registered).
static bool dbg_process_gone(EngineState* state) {
    if (state->process_watch) return (state->commands.load() & (1u << kHandshakeProcessGone)) != 0;
    return WaitForSingleObject(state->process, 0) == WAIT_OBJECT_0;
}

// A program killed from outside (SIGKILL of its Wine process) can end without any exit event: its
// process handle is signalled, and no event comes. Its end is told as the exit event would tell it.
static void dbg_post_silent_exit(DebugLoop* loop) {
    EngineState* state = loop->state;
    DWORD code = 0;
    if (!GetExitCodeProcess(state->process, &code)) code = 0;
    dbg_event_log_note(loop->event_log, state->process_id, "the process ended without its exit event (code %lu)", code);
    EngineEvent exited = {};
    exited.kind = kEventProcessExited;
    exited.argument = code;
    loop->run_over = 1;
    dbg_post_event(state, &exited);
}

// Waits for the program's next debug event, making the break-in owed meanwhile. False when the run
// ended without one (the wait failed, or the program is gone and its exit event did not come within
// kProcessGoneSilenceMs): its end is posted.
static bool dbg_wait_next_event(DebugLoop* loop) {
    EngineState* state = loop->state;
    u64 gone_since = 0;
    DWORD wait_ms = break_in_event_wait_ms(loop);
    while (!loop->wait(&loop->event, wait_ms)) {
        if (GetLastError() != ERROR_SEM_TIMEOUT) {
            dbg_post_wait_failure(state);
            return false;
        }
        if (dbg_process_gone(state)) {
            u64 now = GetTickCount64();
            if (!gone_since) gone_since = now;
            if (now - gone_since >= kProcessGoneSilenceMs) {
                dbg_post_silent_exit(loop);
                return false;
            }
        }
        if (break_in_wait_timed_out(loop))
            dbg_event_log_note(loop->event_log, state->process_id, "break-in made");
        wait_ms = break_in_event_wait_ms(loop);
    }
    return true;
}

static void dbg_run_loop(DebugLoop* loop) {
    EngineState* state = loop->state;
    for (;;) {
        thread_begin_event(state, loop->flip != 0);
        loop->flip = 0;
        loop->event_continued = 0;
        if (loop->event_log)
            dbg_event_log_write(loop->event_log, state->process_id, &loop->event,
                                dbg_is_break_in_thread(loop, loop->event.dwThreadId) ? "break-in thread"
                                : thread_find_by_id(state, loop->event.dwThreadId)  ? "recorded thread"
                                                                                     : "unknown thread");
        kept_pages_note_event(state, &loop->event);
        break_in_note_event(loop, loop->event.dwDebugEventCode);
        u32 idle = kEventIdle;
        if (!state->handling_event.compare_exchange_strong(idle, kEventHandling)) {
            // The UI thread is ending the process: its events are handled once it is gone.
            while (state->handling_event.load() == kEventEndedByDebugger &&
                   !__atomic_load_n(&state->terminate_requested, __ATOMIC_SEQ_CST))
                Sleep(1);
        }
        dbg_dispatch_event(loop);
        u32 busy = kEventHandling;
        if (!state->handling_event.compare_exchange_strong(busy, kEventIdle) && busy == kEventEndOnEvent) {
            // A terminate asked for while the event was handled: ended here, where nothing reads the process.
            state->handling_event.store(kEventEndedByDebugger);
            TerminateProcess(state->process, state->terminate_exit_code);
        }
        if (loop->run_over) return;
        // An end asked for while the event was handled is served on it, the program still held; when the
        // case let the program go on early, at the next event, which a break-in makes.
        if (state->ending && (state->commands.load() & (1u << kHandshakeEndRun))) {
            if (!loop->event_continued) {
                dbg_take_command(state, kHandshakeEndRun);
                dbg_end_run(loop);
                return;
            }
            break_in_request(state);
        }
        if (!loop->event_continued) dbg_continue_event(loop);
        // Cleared only now: the contexts written as the event is let go tell the event's thread apart.
        state->event_thread_id = 0;
        if (loop->read_start_tables) {
            DWORD began = GetTickCount();
            if (!state->ending) engine_read_start_tables(state);
            loop->read_start_tables = 0;
            dbg_event_log_note(loop->event_log, state->process_id, "start tables read in %lu ms", GetTickCount() - began);
        }
        loop->continue_status = kDbgContinue;
        if (!dbg_wait_next_event(loop)) return;
    }
}

// The process handle is signalled once the process has ended: under Wine at once when it is killed
// while the debug thread holds one of its events, whose exit event comes only after that event is
// continued. The stopped debug thread waits on its command word, so the thread pool's wait tells it.
static void CALLBACK dbg_on_process_ended(void* user, BOOLEAN) {
    engine_post_command(static_cast<EngineState*>(user), kHandshakeProcessGone);
}

static void dbg_watch_process(EngineState* state) {
    if (!RegisterWaitForSingleObject(&state->process_watch, state->process, dbg_on_process_ended, state, INFINITE,
                                     WT_EXECUTEONLYONCE | WT_EXECUTEINWAITTHREAD))
        state->process_watch = nullptr;
}

// Waits for a callback under way: the record must outlive it.
static void dbg_unwatch_process(EngineState* state) {
    if (!state || !state->process_watch) return;
    UnregisterWaitEx(state->process_watch, INVALID_HANDLE_VALUE);
    state->process_watch = nullptr;
}

static void dbg_close_event_log(DebugLoop* loop) {
    if (loop->event_log) fclose(loop->event_log);
    loop->event_log = nullptr;
}

// Publishes the start's outcome: the caller waiting on it, or the UI thread woken by the notifier.
static void dbg_publish_start(EngineState* state, u32 result) {
    state->start_result.store(result);
    SetEvent(state->start_done);
    if (state->notifier.callback) state->notifier.callback(state, state->notifier.user_data);
}

static void dbg_thread_run(DebugLoop* loop, ThreadStartParams* params) {
    EngineState* state = params->state;
    loop->state = state;
    if (!engine_build(state)) {
        free(params);
        dbg_publish_start(state, kResultOutOfMemory);
        return;
    }
    dbg_resolve_functions(loop);
    u32 attach_pid = params->process_id;
    LaunchParams* launch = params->launch;
    // The parameters say which start this is: an attach to id 0 is an attach that fails, never a launch.
    bool launched = launch != nullptr;

    u32 result = kResultOk;
    DWORD start_error = 0, start_began = GetTickCount();
    bool by_maker = false;
    if (!launched) {
        state->process_id = attach_pid;
        if (!DebugActiveProcess(attach_pid)) {
            start_error = GetLastError();
            // An id that names no running process (none, or one that has ended, which the system may answer
            // with a denial), and a refusal by the system (another debugger holds the process, or it is
            // protected): each said as such.
            if (!engine_process_is_running(attach_pid)) result = kResultNoProcess;
            else result = start_error == ERROR_ACCESS_DENIED ? kResultAccessDenied : kResultAttachFailed;
        }
    } else {
        // The program's PDB is read while the system makes the process.
        engine_begin_program_preload(state, launch->executable);
        result = dbg_launch_process(launch, &state->process_id, &start_error, &by_maker);
    }
    if (result == kResultOk && !loop->wait) result = kResultDebugInterfaceFailure;
    if (result == kResultOk) {
        dbg_event_log_note(loop->event_log, state->process_id, "%s made%s after %lu ms",
                           launched ? "process" : "attach", by_maker ? " by the process maker" : "",
                           GetTickCount() - start_began);
        result = dbg_take_first_event(loop, launched ? launch : nullptr);
    }
    // Taken by the program's module, or not wanted any more.
    engine_end_program_preload(state);
    u8 made_ahead = params->made_ahead;
    free(params); // the launch's texts with it
    launch = nullptr;
    dbg_event_log_note(loop->event_log, state->process_id, "%s: result %u error %lu after %lu ms%s", launched ? "launch" : "attach",
                       result, start_error, GetTickCount() - start_began,
                       made_ahead ? " (debug thread made ahead)" : "");

    if (result != kResultOk) {
        // Nothing of a failed start stays behind but the state, which its owner releases.
        if (!launched) DebugActiveProcessStop(attach_pid);
        dbg_close_run_handles(state);
        dbg_publish_start(state, result);
        return;
    }
    dbg_watch_process(state);
    // A launched target waits for its first continue: it is stopped before the owner learns the start.
    if (launched) dbg_set_stopped(state, true);
    state->break_in_gate.store(kBreakInGateOpen);
    if (launched) break_in_wait_for_loader(loop);
    dbg_publish_start(state, kResultOk);

    if (launched) {
        u32 command;
        do {
            command = dbg_wait_for_command(state, nullptr);
            // Processor breakpoints set before the first continue go into the registers now.
            hwbp_apply_commands(state);
        } while (command >= kCommandReevaluateWatches && command <= kCommandThreadNames);
        if (dbg_detach_before_start(loop, command)) return;
    }

    dbg_locate_system_code(loop);
    state->remote_breakin_address = loop->remote_breakin;
    loop->continue_status = kDbgContinue;
    loop->skip_first_breakpoint = launched ? 1 : 0;
    loop->attach = attach_break_in_start(launched ? 0 : 1);
    if (!dbg_wait_next_event(loop)) return;
    dbg_run_loop(loop);
}

DWORD WINAPI dbg_thread_proc(void* param) {
    DebugLoop loop = {};
    loop.event_log = dbg_event_log_open();
    dbg_thread_run(&loop, static_cast<ThreadStartParams*>(param));
    // Its last event is posted: a request waiting for a stop is answered now.
    dbg_mark_run_over(loop.state);
    dbg_unwatch_process(loop.state);
    dbg_pause_point(loop.state, kPauseThreadEnd, 0);
    dbg_close_event_log(&loop);
    return 0;
}

// Every module record is in use (unloaded ones not yet given back): the DLL runs without symbols,
// and the user is told so rather than left to wonder.
static void dbg_report_module_pool_exhausted(EngineState* state, u64 base) {
    char text[160];
    snprintf(text, sizeof(text), "Module at 0x%llx loaded without symbols: all %u module records are in use (error %u)\n",
             static_cast<unsigned long long>(base), kModulePoolSize, static_cast<unsigned>(kResultOutOfMemory));
    dbg_post_output_line(state, text);
}

// A thread the engine could not record (every thread record in use, or no memory for its lookup)
// runs without it: its breakpoints and freezing do not work on it, and the user is told so once.
static void dbg_report_thread_unrecorded(DebugLoop* loop, u32 thread_id) {
    if (loop->thread_pool_reported) return;
    loop->thread_pool_reported = 1;
    char text[200];
    snprintf(text, sizeof(text),
             "Thread %u runs unrecorded: %u threads are recorded already, or there is no memory for more (error %u); "
             "it is not listed, and breakpoints and freezing do not apply to it\n",
             thread_id, kThreadPoolSize, static_cast<unsigned>(kResultOutOfMemory));
    dbg_post_output_line(loop->state, text);
}

static void dbg_on_exit_thread(DebugLoop* loop) {
    EngineState* state = loop->state;
    dbg_forget_break_in_thread(loop, loop->event.dwThreadId);
    ThreadRecord* thread = thread_find_by_id(state, loop->event.dwThreadId);
    if (!thread) return;
    EngineEvent event = {};
    event.kind = kEventThreadExited;
    event.argument = reinterpret_cast<u64>(thread->handle);
    event.address = loop->event.u.ExitThread.dwExitCode;
    dbg_post_event(state, &event);
    thread_remove(state, thread);
}

void dbg_dispatch_event(DebugLoop* loop) {
    EngineState* state = loop->state;
    DEBUG_EVENT& event = loop->event;
    // An end request left unserved (the break-in did not stop in time) is served at the next event.
    if (state->ending && dbg_take_command(state, kHandshakeEndRun)) {
        // A thread whose int3 on an engine's byte is this event leaves on the instruction under it.
        if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
            event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
            state->event_thread_id = event.dwThreadId;
            bp_pass_hit(state, thread_find_by_id(state, event.dwThreadId),
                        reinterpret_cast<u64>(event.u.Exception.ExceptionRecord.ExceptionAddress));
        }
        dbg_end_run(loop);
        return;
    }
    switch (event.dwDebugEventCode) {
    case CREATE_THREAD_DEBUG_EVENT:
        if (loop->remote_breakin && reinterpret_cast<u64>(event.u.CreateThread.lpStartAddress) == loop->remote_breakin) {
            if (loop->break_in_count < kMaxBreakInThreads) loop->break_in_threads[loop->break_in_count++] = event.dwThreadId;
            // Nothing asks the break-in thread for anything: its handle is not kept.
            if (event.u.CreateThread.hThread) CloseHandle(event.u.CreateThread.hThread);
        } else {
            ThreadRecord* added = thread_add(state, &event);
            // A thread the pool has no room for goes unrecorded, its handle closed.
            if (!added && event.u.CreateThread.hThread) CloseHandle(event.u.CreateThread.hThread);
            if (!added) dbg_report_thread_unrecorded(loop, event.dwThreadId);
            bp_hold_new_thread(state, added);
        }
        break;
    case CREATE_PROCESS_DEBUG_EVENT: {
        // Another process than the run's (nothing of it is kept): every handle of its event is closed.
        const CREATE_PROCESS_DEBUG_INFO& info = event.u.CreateProcessInfo;
        if (info.hFile && info.hFile != INVALID_HANDLE_VALUE) CloseHandle(info.hFile);
        if (info.hThread && info.hThread != state->main_thread) CloseHandle(info.hThread);
        if (info.hProcess && info.hProcess != state->process) CloseHandle(info.hProcess);
        break;
    }
    case EXIT_THREAD_DEBUG_EVENT: dbg_on_exit_thread(loop); break;
    case EXIT_PROCESS_DEBUG_EVENT: {
        EngineEvent exited = {};
        exited.kind = kEventProcessExited;
        exited.argument = event.u.ExitProcess.dwExitCode;
        loop->run_over = 1;
        dbg_post_event(state, &exited);
        break;
    }
    case LOAD_DLL_DEBUG_EVENT: {
        // With no breakpoint waiting to be bound the library's code can run before the library is read:
        // the program goes on loading meanwhile (a library's read is a few system round trips).
        if (!state->ending && !bp_any_pending(state)) {
            dbg_continue_event(loop);
            dbg_pause_point(state, kPauseLibraryRead, event.dwThreadId);
        }
        HANDLE file = event.u.LoadDll.hFile;
        if (file && file != INVALID_HANDLE_VALUE) {
            u64 base = reinterpret_cast<u64>(event.u.LoadDll.lpBaseOfDll);
            DWORD began = GetTickCount();
            if (sym_load_module(state, file, base, nullptr) == kResultOutOfMemory) dbg_report_module_pool_exhausted(state, base);
            dbg_event_log_note(loop->event_log, state->process_id, "module read in %lu ms", GetTickCount() - began);
            CloseHandle(file);
        }
        bp_retry_pending(state);
        break;
    }
    case UNLOAD_DLL_DEBUG_EVENT: dbg_on_unload_dll(state, &event.u.UnloadDll); break;
    case OUTPUT_DEBUG_STRING_EVENT:
        dbg_on_output_string(loop);
        if (break_in_owed(loop)) {
            // The thread waits in its own event, as at an exception.
            state->event_thread_id = event.dwThreadId;
            dbg_hold_notices(state);
            dbg_serve_owed_break(loop, thread_find_by_id(state, event.dwThreadId));
            dbg_release_notices(state);
        }
        break;
    case EXCEPTION_DEBUG_EVENT:
        state->current_thread = thread_find_by_id(state, event.dwThreadId);
        // The thread waits in its own exception event: the system holds its registers and answers
        // for them at once, so it is asked directly, without the bounded question's helper.
        state->event_thread_id = event.dwThreadId;
        // A stop's events (the stop, its threads, frames and watches) are announced once, at the stop.
        dbg_hold_notices(state);
        dbg_on_exception(loop);
        dbg_release_notices(state);
        break;
    default: break;
    }
}
