/*
 * Runs a real debuggee for the debugger windows' tests and applies its engine events to AppState
 * the way the session's event drain does. Launch starts a DebugRun and applies its first events;
 * ContinueToStop, AwaitRepublishedStop, AskThreadNames and RunToExit each wait with a time limit
 * and then call Apply, which consumes run->events from the applied index onward. The run, that
 * index, the last stop's fields, the module rows and the two snapshot buffers are shared by all of
 * them. EndRun releases a run; Launch calls it first and TearDown calls it before freeing the
 * module storage.
 */
#include "windows_run_fixture.h"

#include <stdlib.h>
#include <string.h>

#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/event_drain.h"
#include "ui/memory/memory_editor.h"
#include "ui/tool_windows/output_window.h"

// Joins the targets folder and the name with '/', then turns every '/' into '\\', so
// "dir/targets/x.exe" becomes "dir\\targets\\x.exe".
std::string WindowsTargetPath(const char* exe_name) {
    std::string path = std::string(KESTRUNE_TARGETS_DIR) + "/" + exe_name;
    for (char& c : path) c = c == '/' ? '\\' : c;
    return path;
}

// The memory windows and the Output window are set up after the base fixture; TearDown destroys
// them before the base fixture's own teardown.
void WindowsRunTest::SetUp() {
    SessionTest::SetUp();
    MemoryWindowsInstall(app);
    OutputWindowInit(&settings->output_window);
}

void WindowsRunTest::TearDown() {
    // EndRun only zeroes the module count, so the rows' storage is freed here afterwards.
    EndRun();
    free(app->modules.data);
    app->modules = ModuleEntryArray{};
    for (u32 i = 0; i < kMemoryWindowCount; i++) MemoryWindowDestroy(&app->memory_windows[i]);
    OutputWindowDestroy(&settings->output_window);
    SessionTest::TearDown();
}

bool WindowsRunTest::Launch(const char* exe_name, const char* arguments) {
    // Any earlier run is ended first; applied restarts at 0 because the new run's event list
    // starts empty.
    EndRun();
    run = new DebugRun();
    applied = 0;
    std::string exe = WindowsTargetPath(exe_name);
    if (run->launch(exe.c_str(), arguments) != 0) return false;
    app->engine = run->state;
    app->process_id = run->process_id;
    // The target counts as stopped from the launch on, and breakpoints are rebound to the new run
    // before its first events are applied.
    app->target_state = kTargetStopped;
    BreakpointRebindAll(app);
    Apply();
    return true;
}

void WindowsRunTest::Apply() {
    run->drain();
    const EngineEvent* thread_list = nullptr;
    const EngineEvent* call_stack = nullptr;
    // applied moves past every event, whether handled or not, so each event is applied once.
    for (; applied < run->events.size(); applied++) {
        const CollectedEvent& collected = run->events[applied];
        const EngineEvent& event = collected.event;
        switch (event.kind) {
        case kEventSnapshotReady:
            // Argument 1 marks a thread list and 2 a call stack; a later snapshot of the same kind
            // replaces the earlier pointer, so only the latest one is copied.
            if (event.argument == 1) thread_list = &event;
            if (event.argument == 2) call_stack = &event;
            break;
        case kEventPendingBreakpointBound:
            BreakpointOnResolved(app, reinterpret_cast<BreakpointLocation*>(event.argument), event.address, &event.location,
                                 static_cast<u32>(event.second_argument));
            break;
        case kEventBreakpointUnbound: BreakpointOnUnbound(app, reinterpret_cast<BreakpointLocation*>(event.argument)); break;
        case kEventModuleLoaded: DebugAddModuleRow(app, event); break;
        case kEventModuleUnloaded:
            ModuleEntryRemoveAt(&app->modules, ModuleEntryFind(&app->modules, reinterpret_cast<ModuleRecord*>(event.argument)));
            break;
        case kEventOutputText:
            OutputAppend(&settings->output_window, collected.text.data(), collected.text.size());
            break;
        case kEventStopped:
            last_stop_reason = static_cast<u32>(event.argument);
            last_stop_address = event.address;
            last_stop_location = event.location;
            // The selected frame comes from second_argument only when the stop reason is
            // kStopFrameSelected; every other stop selects frame 0.
            app->selected_frame = event.argument == kStopFrameSelected ? static_cast<u32>(event.second_argument) : 0;
            break;
        case kEventBreakpointHit:
        case kEventException:
            // A breakpoint hit or an exception records ~0u as the reason, so last_stop_reason
            // holds a stop kind only after a plain stop event.
            last_stop_reason = ~0u;
            last_stop_address = event.address;
            app->selected_frame = 0;
            break;
        default: break;
        }
    }
    // The latest snapshot of each kind: the engine's buffers hold it while the target stays stopped.
    for (const EngineEvent* e : {thread_list, call_stack}) {
        if (!e) continue;
        u64 length = 0;
        // The snapshot's byte length travels in the first eight bytes of the event's location
        // field.
        memcpy(&length, &e->location, sizeof(length));
        SnapshotBuffer* buffer = e == thread_list ? &app->thread_snapshot : &app->call_stack_snapshot;
        snapshot_buffer_set(buffer, reinterpret_cast<const void*>(e->address), length);  // takes the buffer's lock
    }
}

bool WindowsRunTest::ContinueToStop() {
    // Refuses without continuing when there is no run, no engine state, or the run has ended.
    if (!run || !run->state || run->ended) return false;
    if (engine_continue_execution(run->state) != 0) return false;
    app->target_state = kTargetRunning;
    DWORD start = GetTickCount();
    for (;;) {
        run->drain();
        bool stop = false;
        // Only events not yet applied are scanned for a stop, an exception or a breakpoint hit.
        for (size_t i = applied; i < run->events.size(); i++) {
            u32 kind = run->events[i].event.kind;
            stop = stop || kind == kEventStopped || kind == kEventException || kind == kEventBreakpointHit;
        }
        // A stop event is not enough on its own; the run must also confirm it is stopped.
        if (stop && run->wait_stopped() >= 0) break;
        // Gives up after 30000 ms by GetTickCount, whose unsigned difference also holds across a
        // wrap; the events that did arrive are still applied.
        if (run->ended || GetTickCount() - start > 30000) {
            Apply();
            return false;
        }
        // Wakes when the run signals new events or after 20 ms, whichever comes first.
        WaitForSingleObject(run->notified, 20);
    }
    Apply();
    app->target_state = kTargetStopped;
    // Moves the wait cursor past every event so later waits see only newer ones.
    run->cursor = run->events.size();
    return true;
}

bool WindowsRunTest::AwaitRepublishedStop() {
    if (!run || !run->state) return false;
    // Waits up to 15000 ms; events are applied even on a timeout.
    int at = run->wait_for(kEventStopped, 15000);
    Apply();
    return at >= 0;
}

bool WindowsRunTest::AskThreadNames() {
    if (!run || !run->state) return false;
    run->drain();
    run->cursor = run->events.size(); // the list to wait for is the one published after the request
    // A result of 0 means the names already belong to this stop and no new list will come.
    if (engine_request_thread_names(run->state) == 0) return true;
    for (;;) {
        int at = run->wait_for(kEventSnapshotReady, 15000);
        if (at < 0) return false;
        // Other snapshot kinds are passed over until a thread list arrives or a wait times out.
        if (run->events[at].event.argument == kSnapshotThreadList) break;
    }
    Apply();
    return true;
}

u32 WindowsRunTest::RunToExit() {
    if (!run) return ~0u;
    // The run gets 120000 ms to exit.
    u32 code = run->run_to_exit(120000);
    Apply();
    app->target_state = kTargetNone;
    return code;
}

void WindowsRunTest::EndRun() {
    if (!run) return;
    run->finish();
    delete run;
    run = nullptr;
    app->engine = nullptr;
    app->target_state = kTargetNone;
    // Breakpoints lose their binding to the ended run, the module rows are emptied with their
    // storage kept, and both snapshot buffers are cleared.
    BreakpointArrayResetResolution(&app->breakpoints);
    app->modules.count = 0;
    snapshot_buffer_set(&app->thread_snapshot, nullptr, 0);
    snapshot_buffer_set(&app->call_stack_snapshot, nullptr, 0);
}

u64 WindowsRunTest::Printed(const char* name) {
    std::string wanted = std::string(name) + "=";
    // Scans the output events in arrival order; the first one containing a match wins, and with no
    // run there is nothing to scan.
    for (const CollectedEvent* e : run ? run->of_kind(kEventOutputText) : std::vector<const CollectedEvent*>{}) {
        size_t at = e->text.find(wanted);
        // The match must start the text or follow a space, so "xrax=" does not count as "rax=".
        if (at == std::string::npos || (at > 0 && e->text[at - 1] != ' ')) continue;
        const char* value = e->text.c_str() + at + wanted.size();
        // A "0x" prefix means hex, otherwise decimal: "rax=1234" gives 1234 and "rax=0x4D2" gives
        // the same.
        if (value[0] == '0' && value[1] == 'x') return strtoull(value + 2, nullptr, 16);
        return strtoull(value, nullptr, 10);
    }
    return ~0ull;
}
