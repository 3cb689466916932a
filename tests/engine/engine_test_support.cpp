/*
 * Implements the DebugRun harness. launch or attach hands the engine a notifier that sets an
 * auto-reset event, and every wait loops on drain. drain pops engine events into the events vector
 * and sets ended on process exit or detach. wait_for scans from a shared cursor, so successive
 * calls return later events, while wait_stopped polls the engine's running flag. run_to_exit and
 * finish keep continuing stops until the run ends; finish, also called by the destructor, then
 * releases unloaded modules and the session memory and nulls state.
 */
#include "engine_test_support.h"

#include <stdio.h>
#include <string.h>

#include "engine/interface/event_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "symbols/module_record.h"

// n is the length GetModuleFileNameA wrote, so the string takes exactly the written characters
// before three path components are cut from its end.
std::string debuggee_path(const char* file_name) {
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path(exe, n);
    // <build>/tests/engine/engine_tests.exe -> <build>/targets/<name>
    for (int i = 0; i < 3; i++) path = path.substr(0, path.find_last_of("\\/"));
    return path + "\\targets\\" + file_name;
}

// Engine callback: the user value is the event handle cast to u64, so each engine notification
// wakes a wait blocked on notified.
static void notify(EngineState*, u64 user) { SetEvent(reinterpret_cast<HANDLE>(user)); }

// Auto-reset and initially unsignalled: one SetEvent wakes one WaitForSingleObject, and a signal
// sent while nobody waits is kept for the next wait.
DebugRun::DebugRun() { notified = CreateEventA(nullptr, FALSE, FALSE, nullptr); }

// finish must come before CloseHandle because its loop still waits on notified.
DebugRun::~DebugRun() {
    finish();
    CloseHandle(notified);
}

u32 DebugRun::launch(const char* exe, const char* arguments, const EnvironmentPair* pairs, u32 pair_count, u8 inherit,
                     const char* working_directory) {
    // The executable and directory are copied into strings owned by this call, so params point at
    // writable buffers that live until both create calls have returned.
    std::string exe_copy = exe;
    std::string dir_copy = working_directory ? working_directory : "";
    LaunchParams params = {};
    params.executable = &exe_copy[0];
    params.arguments = arguments;
    // A null directory stays null rather than pointing at the empty copy.
    params.working_directory = working_directory ? &dir_copy[0] : nullptr;
    params.environment = pairs;
    params.environment_count = pair_count;
    params.inherit_environment = inherit;
    EngineNotifier notifier = {reinterpret_cast<u64>(notified), notify};
    u32 result = engine_create_process(&params, &notifier, &state, &process_id, &entry_point);
    // Wine now and then refuses a process creation on a loaded machine, nothing of the program having
    // run: such a launch is made again. Every other answer stands, and so does a second refusal.
    if (result == kResultProcessCreationFailed) {
        // The same params and notifier are reused after the pause, and only one retry is made.
        Sleep(200);
        result = engine_create_process(&params, &notifier, &state, &process_id, &entry_point);
    }
    return result;
}

u32 DebugRun::attach(u32 pid) {
    EngineNotifier notifier = {reinterpret_cast<u64>(notified), notify};
    process_id = pid;
    return engine_attach_to_process(pid, &notifier, &state);
}

// Pops until the engine reports kEventNone, so after a call every event posted so far is in
// events, in order.
void DebugRun::drain() {
    if (!state) return;
    EngineEvent event;
    for (;;) {
        engine_pop_event(state, &event);
        if (event.kind == kEventNone) return;
        CollectedEvent collected = {};
        collected.event = event;
        // Output texts arrive as pointers into the engine's memory; assigning them to std::string
        // copies the text out now.
        if (event.kind == kEventOutputText && event.argument)
            collected.text = reinterpret_cast<const char*>(event.argument);
        if (event.kind == kEventModuleLoaded) {
            // For module loads the image path is carried in address, not argument.
            if (event.address) collected.text = reinterpret_cast<const char*>(event.address);
            if (event.module.pdb_path) collected.pdb_path = event.module.pdb_path;
        }
        // Both exit and detach end the run; the waits use ended to give up early.
        if (event.kind == kEventProcessExited || event.kind == kEventRunDetached) ended = true;
        events.push_back(collected);
    }
}

// Returns the first matching event at or after cursor and moves cursor past it. Two calls for the
// same kind therefore return two different events, and non-matching events passed over are skipped
// by later calls as well.
int DebugRun::wait_for(u32 kind, DWORD timeout_ms) {
    DWORD start = GetTickCount();
    for (;;) {
        drain();
        for (; cursor < events.size(); cursor++) {
            if (events[cursor].event.kind == kind) return static_cast<int>(cursor++);
        }
        // Once the run has ended no later event can match another kind, so such a wait gives up at
        // once instead of running out the timeout.
        if (ended && kind != kEventProcessExited && kind != kEventRunDetached) return -1;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeout_ms) return -1;
        // Sleeps for at most 100 ms or the time left, so 30 ms left gives a 30 ms wait; a
        // notification cuts it short.
        WaitForSingleObject(notified, timeout_ms - elapsed < 100 ? timeout_ms - elapsed : 100);
    }
}

bool DebugRun::is_stopped() {
    u8 running = 1;
    // running starts at 1 so a failed query counts as running; stopped only when state exists, the
    // query returns 0 and it reports 0.
    return state && engine_is_target_running(state, &running) == 0 && running == 0;
}

// Returns the number of events collected once stopped, a non-negative success value, or -1 on
// timeout or if the run ends first.
int DebugRun::wait_stopped(DWORD timeout_ms) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeout_ms) {
        drain();
        if (ended) return -1;
        if (is_stopped()) {
            // Drains again after the stop is seen so events posted with it are collected before
            // the count is taken.
            drain();
            return static_cast<int>(events.size());
        }
        WaitForSingleObject(notified, 20);
    }
    return -1;
}

// thread is written by the first call and only then used by the second; && skips the register read
// when no thread comes back.
bool DebugRun::current_registers(ThreadRecord** thread, RegisterAreas* registers) {
    return engine_get_current_thread(state, thread) == 0 && engine_get_registers(state, *thread, registers) == 0;
}

// The pointers point into events and stay valid only until a later drain grows the vector.
std::vector<const CollectedEvent*> DebugRun::of_kind(u32 kind) const {
    std::vector<const CollectedEvent*> found;
    for (const CollectedEvent& e : events) {
        if (e.event.kind == kind) found.push_back(&e);
    }
    return found;
}

u32 DebugRun::run_to_exit(DWORD timeout_ms) {
    DWORD start = GetTickCount();
    while (!ended && GetTickCount() - start < timeout_ms) {
        // Every stop is continued, breakpoints and exceptions included, until exit, detach or the
        // timeout.
        if (is_stopped()) engine_continue_execution(state);
        WaitForSingleObject(notified, 20);
        drain();
    }
    // Scans all collected events, not only new ones, so an exit seen before this call still gives
    // its code; ~0u means no exit event, as after a detach or a timeout.
    for (const CollectedEvent& e : events) {
        if (e.event.kind == kEventProcessExited) return static_cast<u32>(e.event.argument);
    }
    return ~0u;
}

void DebugRun::finish() {
    // Returns at once when no session exists, so the destructor's call after an explicit finish
    // does nothing.
    if (!state) return;
    drain();
    if (!ended) {
        // Exit code 1; the loop then continues any stops raised on the way down, for up to 10 s.
        engine_terminate_process(state, 1);
        DWORD start = GetTickCount();
        while (!ended && GetTickCount() - start < 10000) {
            if (is_stopped()) engine_continue_execution(state);
            WaitForSingleObject(notified, 20);
            drain();
        }
    }
    // Module records named by unload events are handed back to the engine before the session
    // memory is released.
    for (const CollectedEvent& e : events) {
        if (e.event.kind == kEventModuleUnloaded)
            engine_release_module(state, reinterpret_cast<ModuleRecord*>(e.event.argument));
    }
    engine_release_session_memory(state);
    state = nullptr;
}

double now_seconds() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // Ticks divided by ticks per second; only the difference between two calls is meaningful.
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::vector<std::string> stops_since(DebugRun& run, size_t from) {
    run.drain();
    std::vector<std::string> stops;
    for (size_t i = from; i < run.events.size(); i++) {
        const EngineEvent& e = run.events[i].event;
        if (e.kind == kEventStopped || e.kind == kEventBreakpointHit || e.kind == kEventException ||
            e.kind == kEventProcessorBreakpointHit) {
            // 96 bytes hold the fixed words, a u32 and two 16-digit hex values; snprintf cuts
            // anything longer.
            char text[96];
            snprintf(text, sizeof(text), "kind %u argument %llx at %llx", e.kind,
                     static_cast<unsigned long long>(e.argument), static_cast<unsigned long long>(e.address));
            stops.push_back(text);
        }
    }
    return stops;
}
