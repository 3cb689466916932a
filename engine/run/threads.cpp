#include <stdio.h>
#include <string.h>

#include "engine/breakpoints/hardware_breakpoints.h"
#include "engine/modules/module_lookup.h"
#include "engine/state/engine_state.h"
#include "symbols/nearest_symbol.h"
#include "foundation/utf8.h"
#include "symbols/line_queries.h"

// The thread's two context buffers, one record of the pool: a thread's start asks the system for no memory.
static void thread_take_context_buffers(EngineState* state, ThreadRecord* thread) {
    u8* buffers = static_cast<u8*>(record_pool_take(&state->context_buffers));
    u32 length = buffers ? state->context_buffer_length : 0;
    for (u32 i = 0; i < 2; i++) {
        thread->slots[i].buffer = buffers ? buffers + i * length : nullptr;
        thread->slots[i].buffer_length = length;
    }
}

static void thread_name_from_start(EngineState* state, ThreadRecord* thread) {
    ModuleRecord* module = module_containing(state, thread->start_address);
    if (!module) return;
    ProcedureEntry* procedure = sym_proc_at_address(state, thread->start_address);
    if (procedure)
        snprintf(thread->name, sizeof(thread->name), "%s!%s", module->file_name, sym_proc_name(procedure));
    else
        snprintf(thread->name, sizeof(thread->name), "%s thread", module->file_name);
}

// The thread's description as its name, when the system has one and the program did not name the
// thread with the naming exception (that name stays).
static void thread_name_from_description(EngineState* state, ThreadRecord* thread) {
    if (!state->get_description || thread->named_by_program) return;
    PWSTR description = nullptr;
    if (FAILED(state->get_description(thread->handle, &description)) || !description) return;
    u32 units = static_cast<u32>(wcslen(description));
    if (units > 0) {
        i32 size = utf8_length_of_wide(description, units);
        if (size > 0 && size + 1 < static_cast<i32>(kThreadNameSize)) {
            i32 written = utf8_from_wide(description, units, thread->name, kThreadNameSize - 1);
            thread->name[written > 0 ? written : 0] = 0;
        }
    }
    LocalFree(description);
}

void thread_read_name(EngineState* state, ThreadRecord* thread) {
    thread_name_from_description(state, thread);
    thread->priority = GetThreadPriority(thread->handle);
}

void thread_read_names(EngineState* state) {
    for (ThreadRecord* t = state->thread_head; t; t = t->next) thread_read_name(state, t);
    state->thread_names.store(kThreadNamesCurrent);
}

ThreadRecord* thread_add(EngineState* state, const DEBUG_EVENT* event) {
    ThreadRecord* thread = record_pool_take_as<ThreadRecord>(&state->thread_records);
    if (!thread) return nullptr; // the pool is the system's limit: the thread goes unrecorded
    if (!hashmap_u64_put(&state->thread_ids, event->dwThreadId, reinterpret_cast<u64>(thread))) {
        record_pool_give(&state->thread_records, thread);
        return nullptr;
    }
    memset(static_cast<void*>(thread), 0, sizeof(*thread));

    if (event->dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
        const CREATE_PROCESS_DEBUG_INFO& info = event->u.CreateProcessInfo;
        thread->handle = info.hThread;
        thread->teb_address = reinterpret_cast<u64>(info.lpThreadLocalBase);
        thread->start_address = reinterpret_cast<u64>(info.lpStartAddress);
        strcpy(thread->name, "Main Thread");
    } else {
        const CREATE_THREAD_DEBUG_INFO& info = event->u.CreateThread;
        thread->handle = info.hThread;
        thread->teb_address = reinterpret_cast<u64>(info.lpThreadLocalBase);
        thread->start_address = reinterpret_cast<u64>(info.lpStartAddress);
        thread_name_from_start(state, thread);
    }
    thread->owner = state;
    thread->id = event->dwThreadId;
    thread->priority = THREAD_PRIORITY_ERROR_RETURN; // read with the names, when someone asks
    thread->slots_event = state->event_serial;
    thread_take_context_buffers(state, thread);

    {        // A breakpoint's removal on the UI thread walks the list, also while the target runs.
        TicketLockGuard bytes(&state->breakpoint_byte_lock);
        thread->previous = state->thread_tail;
        if (state->thread_tail)
            state->thread_tail->next = thread;
        else
            state->thread_head = thread;
        state->thread_tail = thread;
    }

    for (u32 k = 0; k < kHardwareSlotCount; k++) {
        if (state->hardware_slots[k].address) hwbp_apply_to_thread(state, thread, &state->hardware_slots[k]);
    }
    return thread;
}

static void thread_leave_dirty_list(EngineState* state, ThreadRecord* thread) {
    if (!thread->on_dirty_list) return;
    for (ThreadRecord** link = &state->dirty_contexts; *link; link = &(*link)->next_dirty) {
        if (*link != thread) continue;
        *link = thread->next_dirty;
        break;
    }
    thread->on_dirty_list = 0;
    thread->next_dirty = nullptr;
}

void thread_remove(EngineState* state, ThreadRecord* thread) {
    {
        // Not under a breakpoint's removal on the UI thread, which walks the list.
        TicketLockGuard bytes(&state->breakpoint_byte_lock);
        if (state->thread_tail == thread) state->thread_tail = thread->previous;
        if (state->thread_head == thread) state->thread_head = thread->next;
        if (thread->previous) thread->previous->next = thread->next;
        if (thread->next) thread->next->previous = thread->previous;
        if (thread->rearm_address) state->rearming_threads--;
    }
    u64 recorded = 0;
    // A later thread with the same id (the system reuses them) may have replaced this one's entry.
    if (hashmap_u64_get(&state->thread_ids, thread->id, &recorded) && recorded == reinterpret_cast<u64>(thread))
        hashmap_u64_remove(&state->thread_ids, thread->id);
    thread_leave_dirty_list(state, thread);
    // The lookup cache and the current thread must never yield a removed record.
    if (state->thread_last_found == thread) state->thread_last_found = nullptr;
    if (state->current_thread == thread) state->current_thread = nullptr;
    // The handle of the thread's creation event is the debugger's to close (the main thread's is
    // the run's, closed with the process handle).
    if (thread->handle && thread->handle != state->main_thread) CloseHandle(thread->handle);
    if (thread->slots[0].buffer) record_pool_give(&state->context_buffers, thread->slots[0].buffer);
    if (thread->frames) record_pool_give(&state->frame_buffers, thread->frames);
    // A stale pointer finds no id, no handle and no buffers.
    memset(static_cast<void*>(thread), 0, sizeof(*thread));
    record_pool_give(&state->thread_records, thread);
}

void thread_begin_event(EngineState* state, bool flip) {
    u64 stop_event = state->event_serial++;
    if (!flip) return;
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        // The stop's slot becomes the previous one: it keeps the registers fetched at the stop's event,
        // and nothing when they were fetched only at an earlier event.
        if (t->slots_event != stop_event) t->slots[t->current_slot & 1].context = nullptr;
        t->current_slot ^= 1;
        ContextSlot* slot = &t->slots[t->current_slot & 1];
        slot->context = nullptr;
        slot->dirty = 0;
        t->context_unanswered = 0;
        t->slots_event = state->event_serial;
    }
}

StackFrame* thread_take_frames(EngineState* state, ThreadRecord* thread) {
    if (!thread->frames) thread->frames = static_cast<StackFrame*>(record_pool_take(&state->frame_buffers));
    return thread->frames;
}

ContextSlot* thread_current_slot(ThreadRecord* thread) {
    ContextSlot* slot = &thread->slots[thread->current_slot & 1];
    EngineState* state = thread->owner;
    if (state && thread->slots_event != state->event_serial) {
        // Fetched at an earlier debug event: the thread may have run since.
        thread->slots_event = state->event_serial;
        slot->context = nullptr;
        slot->dirty = 0;
        thread->context_unanswered = 0;
    }
    return slot;
}

// Asks the thread for its registers through the bounded probe; false when it did not answer.
static bool thread_fetch_context(ThreadRecord* thread, ContextSlot* slot, CONTEXT* context, bool* ok) {
    ContextProbe* probe = &thread->owner->context_probe;
    // The thread of the exception event waits inside it with its registers handed to the system,
    // which answers for them without the thread: nothing to bound, and no helper to hand over to.
    // Any other thread may be caught where it cannot answer, and is asked through the helper.
    if (thread->id && thread->id == thread->owner->event_thread_id) {
        *ok = probe->get(thread->handle, context) != 0;
        return true;
    }
    u32 span = slot->buffer_length - static_cast<u32>(reinterpret_cast<u8*>(context) - slot->buffer);
    ContextProbeAnswer answer =
        context_probe_fetch(probe, thread->handle, thread->id, context, span);
    *ok = answer == kProbeFetched;
    if (answer != kProbeSilent) return true;
    // A thread that cannot answer would hold the debug thread in GetThreadContext for good: it
    // is not asked again until the next debug event.
    thread->context_unanswered = 1;
    return false;
}

ContextSlot* thread_get_context(ThreadRecord* thread) {
    ContextSlot* slot = thread_current_slot(thread);
    if (slot->context) return slot;
    if (!slot->buffer || thread->context_unanswered) return slot;
    EngineState* state = thread->owner;
    slot->sse = slot->avx = slot->avx512_upper_zmm = slot->avx512_zmm16_31 = slot->opmask = nullptr;
    CONTEXT* context = nullptr;
    bool ok = false;
    if (state->initialize_context) {
        DWORD length = slot->buffer_length;
        if (state->initialize_context(slot->buffer, kContextFlagsXState, &context, &length) && context) {
            state->set_xstate_features_mask(context, kXStateFeaturesWanted);
            if (!thread_fetch_context(thread, slot, context, &ok)) return slot;
            if (ok && state->locate_xstate_feature) {
                slot->sse = state->locate_xstate_feature(context, 1, nullptr);
                slot->avx = state->locate_xstate_feature(context, 2, nullptr);
                slot->avx512_upper_zmm = state->locate_xstate_feature(context, 6, nullptr);
                slot->avx512_zmm16_31 = state->locate_xstate_feature(context, 7, nullptr);
                slot->opmask = state->locate_xstate_feature(context, 5, nullptr);
            }
        }
    }
    if (!ok) {
        // Without extended state (or when the system refuses it) the plain context still serves.
        context = reinterpret_cast<CONTEXT*>(slot->buffer);
        memset(context, 0, sizeof(CONTEXT));
        context->ContextFlags = kContextFlagsAll;
        if (!thread_fetch_context(thread, slot, context, &ok)) return slot;
        if (ok && !slot->sse) slot->sse = &context->FltSave;
    }
    // A failed fetch leaves the slot unfetched, so nothing stale is ever written back or shown.
    slot->context = ok ? context : nullptr;
    return slot;
}

ContextSlot* thread_previous_slot(ThreadRecord* thread) { return &thread->slots[(thread->current_slot & 1) ^ 1]; }

bool thread_commit_context(ThreadRecord* thread) {
    ContextSlot* slot = thread_current_slot(thread);
    if (!slot->context) return false;
    slot->dirty = 0;
    if (!SetThreadContext(thread->handle, slot->context)) return false;
    // Another thread than the event's may have made its step already, the single step waiting behind
    // the event to be reported: registers written without the flag (read after that step) do not
    // make that step the program's.
    if (slot->context->EFlags & kEflagsTrap) thread->trap_by_engine = 1;
    else if (thread->id == thread->owner->event_thread_id) thread->trap_by_engine = 0;
    return true;
}

void thread_defer_commit(ThreadRecord* thread) {
    ContextSlot* slot = thread_current_slot(thread);
    if (!slot->context) return;
    slot->dirty = 1;
    if (thread->on_dirty_list) return;
    EngineState* state = thread->owner;
    thread->next_dirty = state->dirty_contexts;
    state->dirty_contexts = thread;
    thread->on_dirty_list = 1;
}

bool thread_flush_contexts(EngineState* state) {
    bool ok = true;
    while (ThreadRecord* t = state->dirty_contexts) {
        state->dirty_contexts = t->next_dirty;
        t->next_dirty = nullptr;
        t->on_dirty_list = 0;
        if (thread_current_slot(t)->dirty && !thread_commit_context(t)) ok = false;
    }
    return ok;
}

ThreadRecord* thread_find_by_id(EngineState* state, u32 id) {
    if (state->thread_last_found && state->thread_last_found->id == id) return state->thread_last_found;
    u64 found = 0;
    if (!hashmap_u64_get(&state->thread_ids, id, &found) || !found) return nullptr;
    state->thread_last_found = reinterpret_cast<ThreadRecord*>(found);
    return state->thread_last_found;
}

ThreadRecord* thread_pick_current(EngineState* state) {
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        if (t->solo) return t;
    }
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        if (!t->frozen) return t;
    }
    return nullptr;
}

static void thread_locate_procedure(EngineState* state, ThreadRecord* thread, u64 ip, ModuleRecord** out_module,
                                    ProcedureEntry** out_procedure) {
    ModuleRecord* module = module_containing(state, ip);
    *out_module = module;
    *out_procedure = nullptr;
    if (!module) return;
    if (thread->cached_module == module && ip >= thread->cached_start && ip < thread->cached_end) {
        *out_procedure = thread->cached_procedure;
        return;
    }
    u64 start = 0, end = ~0ull;
    ProcedureEntry* procedure = module_procedure_range_at(module, ip, &start, &end);
    thread->cached_module = module;
    thread->cached_procedure = procedure;
    thread->cached_start = procedure ? start : 0;
    thread->cached_end = procedure ? end : ~0ull;
    *out_procedure = procedure;
}

void thread_close_handles(EngineState* state) {
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        if (t->handle && t->handle != state->main_thread) CloseHandle(t->handle);
        t->handle = nullptr;
    }
}

// Copies a text into the snapshot's text area: its offset from the snapshot's start, or 0 for no
// text or one that does not fit.
static u64 thread_list_put_text(u8* buffer, u64* used, u64 end, const char* text) {
    if (!text) return 0;
    u64 length = strnlen(text, kThreadListTextBytesPerRow);
    if (length + 1 > end - *used) return 0;
    u64 offset = *used;
    memcpy(buffer + offset, text, length);
    buffer[offset + length] = 0;
    *used += length + 1;
    return offset;
}

// A buffer for the list of `count` threads: the current one, or a larger one when it is too small.
static u8* thread_list_buffer_for(EngineState* state, u64 count) {
    u64 wanted = thread_list_bytes_for(count);
    if (state->thread_list_buffer && wanted <= state->thread_list_capacity) return state->thread_list_buffer;
    u64 size = state->thread_list_capacity * 2 > wanted ? state->thread_list_capacity * 2 : wanted;
    u8* grown = static_cast<u8*>(arena_alloc(&state->thread_list_arena, size));
    if (!grown) return state->thread_list_buffer; // the rows that fit are listed
    state->thread_list_buffer = grown;
    state->thread_list_capacity = size;
    return grown;
}

void thread_publish_list(EngineState* state) {
    u32 count = 0;
    for (ThreadRecord* t = state->thread_head; t; t = t->next) count++;
    u8* buffer = thread_list_buffer_for(state, count);
    if (!buffer) return;
    u64 end = state->thread_list_capacity;
    // Rows for as many threads as the buffer holds with their texts' share.
    u64 fits = (end - 4) / (kThreadListRowSize + kThreadListTextBytesPerRow);
    if (count > fits) count = static_cast<u32>(fits);
    u64 used = 4 + static_cast<u64>(kThreadListRowSize) * count;
    u32 listed = count;
    count = 0;
    for (ThreadRecord* t = state->thread_head; t && count < listed; t = t->next, count++) {
        // Another thread's registers are fetched only when its details are asked for (the Threads
        // window, kdrive's list): at every stop they would cost a round trip to the system per thread,
        // most of a second for a program with 2,000 threads.
        ContextSlot* slot = t == state->current_thread ? thread_get_context(t) : thread_current_slot(t);
        u64 ip = slot->context ? slot->context->Rip : 0;
        ModuleRecord* module = nullptr;
        ProcedureEntry* procedure = nullptr;
        thread_locate_procedure(state, t, ip, &module, &procedure);
        u8* row = buffer + 4 + kThreadListRowSize * count;
        u64 name = thread_list_put_text(buffer, &used, end, t->name);
        u64 module_name = thread_list_put_text(buffer, &used, end, module ? module->file_name : nullptr);
        // A thread in no procedure (waiting in a system DLL, say) shows its module and nearest symbol.
        char location[kAddressTextSize];
        location[0] = 0;
        if (!procedure && module) engine_address_symbol_text(state, ip, false, location, sizeof(location));
        const char* function = procedure ? sym_proc_name(procedure) : location[0] ? location : nullptr;
        u64 procedure_name = thread_list_put_text(buffer, &used, end, function);
        // The caller's name only from a stack of this stop (one not asked for yet has none).
        bool caller_known = t->stack_stop == state->stop_serial && t->top_function_name[0];
        u64 top = thread_list_put_text(buffer, &used, end, caller_known ? t->top_function_name : nullptr);
        i32 priority = t->priority;
        u8 flags[3] = {static_cast<u8>(t == state->current_thread), t->frozen, t->solo};
        memcpy(row + 0, &t->id, 4);
        memcpy(row + 4, &name, 8);
        memcpy(row + 12, &module_name, 8);
        memcpy(row + 20, &procedure_name, 8);
        memcpy(row + 28, &top, 8);
        memcpy(row + 36, &ip, 8);
        memcpy(row + 44, &priority, 4);
        memcpy(row + 48, flags, 3);
    }
    memcpy(buffer, &count, 4);
    EngineEvent event = {};
    event.kind = kEventSnapshotReady;
    event.argument = kSnapshotThreadList;
    event.address = reinterpret_cast<u64>(buffer);
    u64 length = used;
    memcpy(&event.location, &length, sizeof(length));
    dbg_post_event(state, &event);
}
