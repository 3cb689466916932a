// The event drain: every engine event applied to AppState on the UI thread, once per main-loop pass.
#include "session/controller/event_drain.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "engine/interface/event_interface.h"
#include "foundation/result_codes.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/watch_interface.h"
#include "engine/breakpoints/stepping.h"
#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/debug_controller.h"
#include "session/controller/debug_run_end.h"
#include "session/settings/settings.h"

static bool ShowSetting(const AppState* app, u8 Settings::*member) {
    return app->settings && app->settings->*member;
}

// Every watch of the eight windows waits for the result of the new stop (not the quick watch).
static void MarkWatchesWaiting(AppState* app) {
    for (u32 w = 0; w < kWatchWindowCount; w++) {
        WatchEntryList* list = &app->watch_windows[w].entries;
        for (i32 i = 0; i < list->count; i++) {
            list->data[i].result_state = kWatchStateWaiting;
            list->data[i].hover_state = 0;
        }
    }
}

static bool IsSessionWatchWindow(AppState* app, const WatchWindow* window) {
    for (u32 w = 0; w < kWatchWindowCount; w++) {
        if (window == &app->watch_windows[w]) return true;
    }
    return window == &app->quick_watch;
}

static void OnSnapshotReady(AppState* app, const EngineEvent& event) {
    u64 length = 0;
    memcpy(&length, &event.location, sizeof(length));
    const void* data = reinterpret_cast<const void*>(event.address);
    if (!data || length > kMessageBufferSize) return;
    if (event.argument == kSnapshotThreadList) snapshot_buffer_set(&app->thread_snapshot, data, length);
    else if (event.argument == kSnapshotCallStack) snapshot_buffer_set(&app->call_stack_snapshot, data, length);
}

static void OnWatchEvaluated(AppState* app, const EngineEvent& event) {
    WatchExpression* watch = reinterpret_cast<WatchExpression*>(event.argument);
    WatchWindow* window = reinterpret_cast<WatchWindow*>(event.address);
    // Only the session's windows register watches with their window as the user value.
    if (!watch || !IsSessionWatchWindow(app, window)) return;
    WatchResult result;
    static_assert(sizeof(result) <= sizeof(EngineEvent) - offsetof(EngineEvent, location), "a result fits an event");
    memcpy(&result, &event.location, sizeof(result));
    // The columns are evaluated for each element as the result is stored, which the engine refuses until it
    // has entered the stop: such a result waits in its window, and is asked for again once it has.
    if (result.kind == kWatchResultColumns && !DebugStopEntered(app)) {
        for (i32 i = 0; i < window->entries.count; i++) {
            if (window->entries.data[i].engine_watch == watch) window->entries.data[i].columns_due = 1;
        }
        // A result of an earlier stop that comes while the target runs is asked for again at the next stop.
        if (app->target_state == kTargetStopped) app->stop_work_due |= kStopWorkWindows;
        return;
    }
    app->hooks->store_watch_result(app, watch, &result, window);
}

// The windows that read the target again at a stop, once the engine has entered it: before, its memory view
// is the last stop's and it evaluates nothing ("Target not suspended"). The memory windows read their pages and
// evaluate their addresses; watches whose columns came too early are evaluated again.
static void RefreshStopWindows(AppState* app) {
    MemoryWindowsRequestReread(app->memory_windows, kMemoryWindowCount);
    app->hooks->memory_windows_reevaluate(app);
    for (u32 w = 0; w <= kWatchWindowCount; w++) {
        WatchEntryList* list = w < kWatchWindowCount ? &app->watch_windows[w].entries : &app->quick_watch.entries;
        for (i32 i = 0; i < list->count; i++) {
            WatchEntry* entry = &list->data[i];
            if (!entry->columns_due) continue;
            entry->columns_due = 0;
            if (entry->engine_watch) engine_invalidate_watch(app->engine, entry->engine_watch);
        }
    }
}

// A text for the Output window, told to the event pipe's listeners too.
static void OutputText(AppState* app, const char* text, u64 length) {
    app->hooks->output_append_raw(app, text, length);
    app->hooks->wake_main_loop(app);
    SessionSendDebugOutput(app, text, length);
}

static void OnOutputText(AppState* app, const EngineEvent& event) {
    const char* text = reinterpret_cast<const char*>(event.argument);
    if (!text) return;
    OutputText(app, text, strlen(text));
}

static u32 High(u64 value) { return static_cast<u32>(value >> 32); }
static u32 Low(u64 value) { return static_cast<u32>(value); }

static const char* SymbolStatusText(u32 status) {
    if (status == 0) return "(symbols loaded)";
    if (status == 1) return "(no symbols loaded -- PDB out of sync)";
    return "";
}

ModuleEntry* DebugAddModuleRow(AppState* app, const EngineEvent& event) {
    bool first = app->modules.count == 0;
    ModuleEntry* entry = ModuleEntryAppend(&app->modules);
    if (!entry) return nullptr;
    entry->engine_module = reinterpret_cast<ModuleRecord*>(event.argument);
    entry->path = reinterpret_cast<const char*>(event.address);
    entry->symbol_path = event.module.pdb_path;
    entry->symbol_status = event.module.pdb_status;
    entry->base = event.module.image_base;
    entry->end = event.module.image_end;
    const char* separator = entry->path ? strrchr(entry->path, '\\') : nullptr;
    entry->file_name = separator ? separator + 1 : nullptr;
    entry->selected = first ? 1 : 0;
    return entry;
}

static void OnModuleLoaded(AppState* app, const EngineEvent& event) {
    ModuleEntry* entry = DebugAddModuleRow(app, event);
    if (!entry) return;
    if (ShowSetting(app, &Settings::ShowModuleLoad))
        SessionOutputPrintf(app, 1, "Module loaded: %08x`%08x %08x`%08x   %s %s\n", High(entry->base), Low(entry->base),
                            High(entry->end), Low(entry->end), entry->path ? entry->path : "",
                            SymbolStatusText(entry->symbol_status));
    // A PDB that cannot serve is said whatever the module-load setting: otherwise a missing PDB
    // looks like a misspelt name later.
    char text[600];
    u32 length = module_pdb_state_text(entry->path, entry->symbol_path, entry->symbol_status, nullptr, text,
                                       sizeof(text) - 1);
    if (length) {
        text[length++] = '\n';
        OutputText(app, text, length);
    }
}

static void OnModuleUnloaded(AppState* app, const EngineEvent& event) {
    ModuleRecord* module = reinterpret_cast<ModuleRecord*>(event.argument);
    i32 index = ModuleEntryFind(&app->modules, module);
    if (index < 0) return;
    if (ShowSetting(app, &Settings::ShowModuleUnload)) {
        const ModuleEntry& entry = app->modules.data[index];
        SessionOutputPrintf(app, 1, "Module unloaded: %08x`%08x %08x`%08x   %s\n", High(entry.base), Low(entry.base),
                            High(entry.end), Low(entry.end), entry.path ? entry.path : "");
    }
    engine_release_module(app->engine, module);
    ModuleEntryRemoveAt(&app->modules, index);
}

static void OnThreadExited(AppState* app, const EngineEvent& event) {
    if (!ShowSetting(app, &Settings::ShowThreadExit)) return;
    u32 handle = static_cast<u32>(event.argument);
    u32 exit_code = static_cast<u32>(event.address);
    SessionOutputPrintf(app, 1, "Thread exited: handle 0x%x with exit code %u (0x%x)\n", handle, exit_code, exit_code);
}

// A stop: the windows read the stopped target again, and "-q" no longer applies. The engine posts a stop
// before it enters the stopped state: until it has, a test of the engine's state must not make the stop
// read as running (also when the state never read as running since the last stop, as after a quick step),
// and the windows wait for it (the first pass after it has), while the stop itself shows at once.
static void AfterStop(AppState* app) {
    app->quit_on_clean_exit = 0;
    if (app->target_state == kTargetStopped) app->stop_entering = 1;
    if (DebugStopEntered(app)) RefreshStopWindows(app);
    else app->stop_work_due |= kStopWorkWindows;
}

static const char* LostKindName(u32 kind) {
    switch (kind) {
    case kEventStopped: return "stops";
    case kEventSnapshotReady: return "thread and call-stack lists";
    case kEventWatchEvaluated: return "watch results";
    case kEventException: return "exceptions";
    case kEventOutputText: return "output texts";
    case kEventBreakpointHit:
    case kEventProcessorBreakpointHit: return "breakpoint hits";
    case kEventPendingBreakpointBound: return "breakpoint bindings";
    case kEventBreakpointUnbound: return "breakpoint unbindings";
    case kEventModuleLoaded: return "module loads";
    case kEventModuleUnloaded: return "module unloads";
    case kEventThreadExited: return "thread exits";
    case kEventRunDetached: return "detaches";
    case kEventProcessExited: return "process exits";
    default: return "other events";
    }
}

// Events the engine had no room for are said once, with what they were, so that a missing line or
// row is explained.
static void ReportLostEvents(AppState* app) {
    u32 counts[kEngineEventKindCount];
    if (!app->engine || engine_take_lost_events(app->engine, counts) == 0) return;
    char text[512];
    int length = snprintf(text, sizeof(text), "Engine events lost while the event queue was full:");
    const char* separator = " ";
    for (u32 kind = 0; kind < kEngineEventKindCount && length > 0 && static_cast<u32>(length) < sizeof(text); kind++) {
        if (!counts[kind]) continue;
        length += snprintf(text + length, sizeof(text) - static_cast<u32>(length), "%s%u %s", separator, counts[kind],
                           LostKindName(kind));
        separator = ", ";
    }
    SessionOutputPrintf(app, 1, "%s\n", text);
}

static void ApplyEvent(AppState* app, const EngineEvent& event) {
    switch (event.kind) {
    case kEventStopped:
        DebugOnStopped(app, static_cast<u32>(event.argument), event.address, &event.location,
                       static_cast<u32>(event.second_argument));
        if (app->pending_stop_action != kStopActionNone) app->stop_work_due |= kStopWorkAction;
        AfterStop(app);
        break;
    case kEventSnapshotReady: OnSnapshotReady(app, event); break;
    case kEventWatchEvaluated: OnWatchEvaluated(app, event); break;
    case kEventException:
        DebugOnException(app, static_cast<u32>(event.argument), event.address, &event.location,
                         static_cast<u8>(event.second_argument & 0xFF), static_cast<u8>((event.second_argument >> 8) & 0xFF),
                         event.extra[0], event.extra[1]);
        AfterStop(app);
        break;
    case kEventOutputText: OnOutputText(app, event); break;
    case kEventBreakpointHit:
        DebugOnHaltedAtLocation(app, reinterpret_cast<BreakpointLocation*>(event.argument), event.address,
                                &event.location, reinterpret_cast<const char*>(event.second_argument));
        AfterStop(app);
        break;
    case kEventProcessorBreakpointHit:
        DebugOnProcessorBreakpointHit(app, reinterpret_cast<HardwareSlot*>(event.argument), event.address,
                                      &event.location, reinterpret_cast<const char*>(event.second_argument));
        AfterStop(app);
        break;
    case kEventPendingBreakpointBound:
        BreakpointOnResolved(app, reinterpret_cast<BreakpointLocation*>(event.argument), event.address,
                             &event.location, static_cast<u32>(event.second_argument));
        break;
    case kEventBreakpointUnbound: BreakpointOnUnbound(app, reinterpret_cast<BreakpointLocation*>(event.argument)); break;
    case kEventModuleLoaded: OnModuleLoaded(app, event); break;
    case kEventModuleUnloaded: OnModuleUnloaded(app, event); break;
    case kEventThreadExited: OnThreadExited(app, event); break;
    case kEventRunDetached:
        ReportLostEvents(app);
        DebugOnRunDetached(app);
        break;
    case kEventProcessExited:
        ReportLostEvents(app);
        DebugOnProcessExited(app, static_cast<u32>(event.argument));
        break;
    default: break;  // a kind this drain does not know is skipped
    }
}

// What one drain may do before it hands the thread back to the loop: a flood of output applied in one
// go would hold the pipes and the window for seconds. The first events always go through, so that a
// slow clock never stalls the drain.
static const u32 kDrainMinEvents = 64;
static const i64 kDrainBudgetMicroseconds = 16000;

struct DrainBudget {
    i64 deadline; // performance-counter ticks
    u32 applied;
};

static i64 CounterNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

static DrainBudget DrainBudgetStart() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return DrainBudget{CounterNow() + frequency.QuadPart * kDrainBudgetMicroseconds / 1000000, 0};
}

static bool DrainBudgetSpent(const DrainBudget* budget) {
    return budget->applied >= kDrainMinEvents && CounterNow() >= budget->deadline;
}

// Applies queued events until the ring is empty or the run has ended (false), or until the budget is
// spent with events perhaps still queued (true).
static bool DrainRing(AppState* app, DrainBudget* budget) {
    ReportLostEvents(app);
    EngineEvent event;
    while (app->engine) {
        if (DrainBudgetSpent(budget)) return true;
        if (engine_pop_event(app->engine, &event) != 0 || event.kind == kEventNone) return false;
        u32 state_before = app->target_state;
        ApplyEvent(app, event);
        budget->applied++;
        if (app->target_state != state_before && app->target_state == kTargetStopped) MarkWatchesWaiting(app);
    }
    return false;
}

static void ApplyPendingStopAction(AppState* app) {
    u32 action = app->pending_stop_action;
    u64 argument = app->pending_stop_argument;
    app->pending_stop_action = kStopActionNone;
    app->pending_stop_argument = 0;
    if (action == kStopActionContinue) {
        DebugContinue(app, static_cast<u32>(argument), 0);
    } else if (action == kStopActionContinueAndSignal) {
        DebugContinue(app, 0, 0);
        HANDLE event = reinterpret_cast<HANDLE>(argument);
        if (event) {
            SetEvent(event);
            CloseHandle(event);
        }
    }
}

static void RunDeferredStopWork(AppState* app) {
    u32 work = app->stop_work_due;
    app->stop_work_due = 0;
    if (work & kStopWorkAutoStepOut) DebugAutoStepOut(app);
    // Not for a stop that the automatic step out has already left.
    if ((work & kStopWorkWindows) && DebugStopEntered(app)) RefreshStopWindows(app);
    if ((work & kStopWorkAction) && app->engine) ApplyPendingStopAction(app);
}

// The drain within one budget; true when it ran out with events perhaps still queued.
static bool DrainWithinBudget(AppState* app) {
    if (app->starting.engine && !DebugFinishStart(app)) return false;
    if (app->target_state == kTargetNone || !app->engine) return false;
    DrainBudget budget = DrainBudgetStart();
    for (;;) {
        if (DrainRing(app, &budget)) return true;
        if (!app->engine || app->stop_work_due == 0) return false;
        // The work waits for the engine to enter the stop, without holding this thread: the engine's
        // notice once it has entered it brings the next pass.
        if (!DebugStopEntered(app)) return false;
        // The events the engine posted while it entered the stop (its snapshots, its watches) are
        // applied before the target goes on and the engine reuses their buffers.
        if (DrainRing(app, &budget)) return true;
        if (!app->engine || app->stop_work_due == 0) return false;
        RunDeferredStopWork(app);
    }
}

bool DebugProcessEngineEvents(AppState* app) {
    app->engine_events_waiting = DrainWithinBudget(app) ? 1 : 0;
    return app->engine_events_waiting != 0;
}

void DebugProcessAllEngineEvents(AppState* app) {
    while (DebugProcessEngineEvents(app)) {
    }
}
