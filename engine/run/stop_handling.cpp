#include <string.h>

#include "engine/breakpoints/breakpoints.h"
#include "engine/breakpoints/hardware_breakpoints.h"
#include "engine/breakpoints/line_run.h"
#include "engine/run/break_in_gate.h"
#include "engine/run/debug_loop.h"
#include "engine/run/event_log.h"
#include "engine/run/stop_hooks.h"

static void dbg_apply_freezing(EngineState* state) {
    bool any_solo = false;
    for (ThreadRecord* t = state->thread_head; t; t = t->next) any_solo = any_solo || t->solo;
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        bool hold = any_solo ? !t->solo : t->frozen;
        if (hold && !t->suspended_by_engine) {
            if (SuspendThread(t->handle) != static_cast<DWORD>(-1)) t->suspended_by_engine = 1;
        } else if (!hold && t->suspended_by_engine) {
            if (ResumeThread(t->handle) != static_cast<DWORD>(-1)) t->suspended_by_engine = 0;
        }
    }
}

// A continue or an end of the run is waiting: the stop is being left.
static bool dbg_leaving_stop(EngineState* state) {
    return (state->commands.load() & ((1u << kHandshakeContinue) | (1u << kHandshakeEndRun))) != 0;
}

// What the Threads window asks for at a stop: every thread's name, priority and caller (from its call
// stack; the stop built only its own thread's). Cut short, false, when a continue or an end comes
// meanwhile: for thousands of threads this takes long, and what it would show goes with the stop.
static bool dbg_read_thread_details(EngineState* state) {
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        if (dbg_leaving_stop(state)) return false;
        thread_read_name(state, t);
        if (t->stack_stop != state->stop_serial) callstack_build(state, t);
    }
    state->thread_names.store(kThreadNamesCurrent);
    return true;
}

// Reason 7 names a frame's address; reason 6 the thread's instruction pointer as it is now.
static void dbg_post_current_stop(EngineState* state, u32 reason, u32 frame) {
    ThreadRecord* thread = state->current_thread;
    u64 ip = 0;
    if (reason == kStopFrameSelected && thread && frame < thread->frame_count)
        ip = thread->frames[frame].instruction_pointer;
    if (!ip && thread) {
        ContextSlot* slot = thread_get_context(thread);
        ip = slot->context ? slot->context->Rip : 0;
    }
    if (reason == kStopFrameSelected && frame > 0 && ip) {
        // A caller frame stands at its return address; its source line is the call's, as in
        // the call stack, so the location is looked up one byte back.
        dbg_post_stop_at(state, reason, ip, ip - 1, frame);
        return;
    }
    dbg_post_stop(state, reason, ip, frame);
}

void dbg_stop_in_place(EngineState* state, u32 reason) {
    state->stop_in_place_reason = reason;
    state->stop_in_place = 1;
    engine_request_resume(state);
}

// Makes what a stop shows (the stopped thread's call stack and snapshot, the thread list, the watches)
// for the place it stands at. False when the run is ending: the event is continued instead.
static bool dbg_stop_begin(DebugLoop* loop) {
    EngineState* state = loop->state;
    bool silent = loop->silent_stop;
    loop->silent_stop = 0;
    // Marked before the break is settled: a break asked for from here on is this stop (break_in_ask).
    state->stop_entering.store(1);
    // A stop answers a break asked for; one asked for after it waits for its continue.
    break_in_settle_at_stop(loop);
    if (state->ending) {
        state->stop_entering.store(0);
        bp_hold_for_resume(state);
        return false;
    }
    // Any stop answers the attach's break request: its break-in thread then runs on.
    attach_note_stop(&loop->attach);
    dbg_event_log_note(loop->event_log, state->process_id, "stopped at thread %lu", loop->event.dwThreadId);
    DWORD entering_since = GetTickCount();
    loop->flip = 1;
    i32 next = (state->current_view.load() & 1) ^ 1;
    memview_invalidate(&state->views[next]);
    state->current_view.store(next);
    kept_pages_carry_stack(state, &state->views[next ^ 1], &state->views[next]);
    // The stopped thread's code page is read afresh (unless only instructions that cannot have
    // changed it ran since the last stop): a program that rewrites its own code is shown and stepped
    // as it is now, and its kept pages are dropped.
    kept_pages_new_stop(state);
    if (state->current_thread) {
        ContextSlot* slot = thread_get_context(state->current_thread);
        u8 page[kMemoryViewPageSize];
        if (slot->context) kept_pages_refresh(state, slot->context->Rip, page);
    }
    // The stop's thread's call stack is what the stop shows. The other threads' stacks, like a name the
    // program gave a thread while it ran, are made when someone asks for them (the Threads window,
    // kdrive's thread list): made here they would cost round trips to the system per thread at every
    // stop, thousands of them for a program with thousands of threads.
    state->stop_serial++;
    if (state->current_thread) callstack_build(state, state->current_thread);
    state->thread_names.store(kThreadNamesStale);
    watch_mark_all_dirty(state);
    thread_publish_list(state);
    callstack_publish(state);
    watch_evaluate_dirty(state);
    state->stop_silent = silent ? 1 : 0;
    dbg_pause_point(state, kPauseStopEntering, loop->event.dwThreadId);
    dbg_event_log_note(loop->event_log, state->process_id, "stop entered in %lu ms", GetTickCount() - entering_since);
    return true;
}

// Serves the stop's commands until it is left. True when a step ended in place (dbg_stop_in_place):
// its stop is posted, and a new stop is to be entered at once.
static bool dbg_stop_serve(DebugLoop* loop) {
    EngineState* state = loop->state;
    for (;;) {
        u32 command = dbg_wait_for_command(state, &loop->continue_status);
        // The events a command posts are announced once, when the debug thread waits again.
        dbg_hold_notices(state);
        hwbp_apply_commands(state);
        switch (command) {
        case kCommandReevaluateWatches: watch_evaluate_dirty(state); continue;
        case kCommandFrameSelected: {
            watch_mark_all_dirty(state);
            ThreadRecord* thread = state->current_thread;
            i32 index = state->requested_frame;
            if (thread && index >= 0 && static_cast<u32>(index) < thread->frame_count) {
                if (thread->frames[index].collapsed) {
                    state->collapse_repeated_frames = 0;
                    callstack_build(state, thread);
                    callstack_publish(state);
                } else {
                    thread->selected_frame = static_cast<u32>(index);
                    dbg_post_current_stop(state, kStopFrameSelected, static_cast<u32>(index));
                }
            }
            watch_evaluate_dirty(state);
            continue;
        }
        case kCommandCallStackOption: {
            watch_mark_all_dirty(state);
            ThreadRecord* thread = state->current_thread;
            if (thread) {
                thread->selected_frame = 0;
                callstack_build(state, thread);
            }
            callstack_publish(state);
            dbg_post_current_stop(state, kStopFrameSelected, 0);
            watch_evaluate_dirty(state);
            continue;
        }
        case kCommandThreadNames:
            if (dbg_read_thread_details(state)) thread_publish_list(state);
            continue;
        case kCommandThreadsChanged:
            watch_mark_all_dirty(state);
            // A context set by the UI (instruction pointer, next statement) moved the current
            // thread: its frames are rebuilt before they are published again.
            if (state->current_thread) {
                state->current_thread->selected_frame = 0;
                callstack_build(state, state->current_thread);
            }
            thread_publish_list(state);
            callstack_publish(state);
            watch_evaluate_dirty(state);
            dbg_apply_freezing(state);
            dbg_post_current_stop(state, kStopThreadStateApplied, 0);
            continue;
        default: break;
        }
        for (ThreadRecord* t = state->thread_head; t; t = t->next) t->selected_frame = 0;
        state->thread_names.store(kThreadNamesCurrent); // nothing to ask while the target runs
        state->stop_silent = 0;
        if (command == kCommandProcessGone) {
            // Its threads are gone: nothing is prepared or written back; the event is let go for the exit.
            dbg_event_log_note(loop->event_log, state->process_id, "the process ended while stopped");
            state->current_thread = nullptr;
            return false;
        }
        if (command == kCommandEndRun) {
            dbg_end_run(loop);
            return false;
        }
        if (command == kCommandContinue && state->stop_in_place) {
            // Nothing ran: the thread stands where the step put it, and the stop is made again there.
            state->stop_in_place = 0;
            ThreadRecord* thread = state->current_thread;
            ContextSlot* slot = thread ? thread_get_context(thread) : nullptr;
            dbg_post_stop(state, state->stop_in_place_reason, slot && slot->context ? slot->context->Rip : 0, 0);
            return true;
        }
        if (command == kCommandContinue) {
            dbg_pause_point(state, kPauseResume, loop->event.dwThreadId);
            // The thread that stopped goes on past a breakpoint instruction of the program (and
            // commits its context) also when the user made another thread current meanwhile;
            // otherwise it would stop on the same instruction again at once.
            ThreadRecord* stopped = thread_find_by_id(state, loop->event.dwThreadId);
            if (stopped && stopped != state->current_thread) dbg_prepare_resume(state, stopped);
            u32 stepped_over = dbg_prepare_resume(state, state->current_thread);
            if (loop->event_log && state->current_thread) {
                ContextSlot* slot = thread_get_context(state->current_thread);
                dbg_event_log_note(loop->event_log, state->process_id, "resume thread %u at 0x%llx%s",
                                   state->current_thread->id,
                                   static_cast<unsigned long long>(slot->context ? slot->context->Rip : 0),
                                   stepped_over ? " past the program's own int3" : "");
            }
        }
        bp_hold_for_resume(state);
        state->current_thread = nullptr;
        return false;
    }
}

void dbg_enter_stop(DebugLoop* loop) {
    while (dbg_stop_begin(loop) && dbg_stop_serve(loop)) {
    }
}

u32 dbg_prepare_resume(EngineState* state, ThreadRecord* thread) {
    if (!thread) return 0;
    // A breakpoint removed meanwhile must not turn its 0xCC into the program's own, stepped over by one.
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    ContextSlot* slot = thread_get_context(thread);
    if (!slot->context) return 0; // nothing fetched: nothing to commit, never a stale context
    CONTEXT* context = slot->context;
    u8 byte = 0;
    MemoryView* view = engine_current_view(state);
    u64 got = 0;
    if (!view->read(context->Rip, &byte, 1, &got, view->user) || byte != 0xCC) {
        thread_defer_commit(thread);
        return 0;
    }
    for (BreakpointLocation* location = state->breakpoints; location; location = location->next) {
        if (!location->pending && location->address == context->Rip) {
            bp_begin_rearm(state, thread, location->address);
            return 0;
        }
    }
    if (state->one_shot_address && state->one_shot_address == context->Rip) {
        bp_begin_rearm(state, thread, state->one_shot_address);
        return 0;
    }
    context->Rip += 1;
    thread_defer_commit(thread);
    return 1;
}

// Leaves the target as it was before the debugger came: no trap flag, no debug register, no
// breakpoint byte, no thread suspended by the engine. False when any of it failed.
static bool dbg_clean_target(DebugLoop* loop) {
    EngineState* state = loop->state;
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    bool ok = true;
    ThreadRecord* current = state->current_thread;
    bool current_moved = false;
    if (current) {
        // A stop at the program's own breakpoint instruction must not trap again without a debugger.
        ContextSlot* slot = thread_get_context(current);
        if (slot->context) {
            u8 byte = 0;
            u64 got = 0;
            MemoryView* view = engine_current_view(state);
            if (view->read(slot->context->Rip, &byte, 1, &got, view->user) && byte == 0xCC) {
                bool ours = state->one_shot_address == slot->context->Rip;
                for (BreakpointLocation* l = state->breakpoints; l && !ours; l = l->next)
                    ours = !l->pending && l->address == slot->context->Rip;
                if (!ours) {
                    slot->context->Rip += 1;
                    current_moved = true;
                }
            }
        }
    }
    // A step called off by the detach's break-in took its temporary breakpoints back already.
    line_run_release(state);
    while (state->breakpoints) bp_delete_location_held(state, state->breakpoints);
    if (state->one_shot_address) {
        if (!bp_write_code_byte(state, state->one_shot_address, state->one_shot_saved_byte)) ok = false;
        state->one_shot_address = 0;
    }
    if (!hwbp_clear_all_threads(state)) ok = false;
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        ContextSlot* slot = thread_get_context(t);
        // Only a context that changes is written back: the others may belong to running threads.
        if (slot->context &&
            ((slot->context->EFlags & kEflagsTrap) || (t == current && current_moved) || slot->dirty)) {
            slot->context->EFlags &= ~kEflagsTrap;
            if (!thread_commit_context(t)) ok = false;
        }
        if (t->suspended_by_engine) {
            if (ResumeThread(t->handle) == static_cast<DWORD>(-1)) ok = false;
            t->suspended_by_engine = 0;
        }
        t->frozen = t->solo = 0;
    }
    return ok;
}

void dbg_end_run(DebugLoop* loop) {
    EngineState* state = loop->state;
    bool cleaned = dbg_clean_target(loop);
    // The pending event is continued on the thread that raised it (a break-in thread is not recorded).
    ContinueDebugEvent(loop->event.dwProcessId, loop->event.dwThreadId, kDbgContinue);
    bool detached = false;
    if (DebugSetProcessKillOnExit(FALSE)) detached = DebugActiveProcessStop(GetProcessId(state->process)) != 0;
    EngineEvent event = {};
    event.kind = kEventRunDetached;
    event.argument = detached ? (cleaned ? kResultOk : kResultTargetLeftChanged) : kResultDebugInterfaceFailure;
    loop->run_over = 1;
    dbg_post_event(state, &event);
}

bool dbg_detach_before_start(DebugLoop* loop, u32 command) {
    if (command != kCommandEndRun) return false;
    dbg_end_run(loop);
    return true;
}

void dbg_on_unload_dll(EngineState* state, const UNLOAD_DLL_DEBUG_INFO* info) {
    u64 base = reinterpret_cast<u64>(info->lpBaseOfDll);
    ModuleRecord* module = state->module_head;
    while (module && module->base != base) module = module->next;
    if (!module) return;
    kept_pages_drop_range(state, module->base, module->end);
    // Locations and modules change only between the UI thread's sets and removals, which walk both.
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    for (BreakpointLocation* l = state->breakpoints; l; l = l->next) {
        if (l->condition_scope.module == module) l->condition_scope = ConditionScope{};
        if (l->module == module && !l->pending) {
            l->pending = 1;
            l->saved_byte = 0;
            l->module = nullptr;
            l->address = 0;
            EngineEvent unbound = {};
            unbound.kind = kEventBreakpointUnbound;
            unbound.argument = reinterpret_cast<u64>(l);
            dbg_post_event(state, &unbound);
        }
    }
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        if (t->cached_module == module) {
            t->cached_module = nullptr;
            t->cached_procedure = nullptr;
            t->cached_start = t->cached_end = 0;
        }
    }
    {
        TicketLockGuard guard(&state->lock);
        if (module->previous) module->previous->next = module->next;
        else state->module_head = module->next;
        if (module->next) module->next->previous = module->previous;
        else state->module_tail = module->previous;
        module->next = module->previous = nullptr;
    }
    EngineEvent event = {};
    event.kind = kEventModuleUnloaded;
    event.argument = reinterpret_cast<u64>(module);
    dbg_post_event(state, &event);
}
