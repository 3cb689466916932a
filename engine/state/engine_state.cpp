/*
 * Creates and releases the engine's per-run record. engine_create takes a record cleared by calloc
 * and engine_build fills it: three committed rings, reserved record pools, arena buffers and two
 * memory views. It then looks up optional system entry points for extended contexts and thread
 * names, and sizes the per-thread context buffers from them. Each failure in engine_build goes
 * through engine_release_memory, and engine_create then frees the record itself. The low bit of
 * current_view picks which of the two views is current; the other is the previous one.
 */
#include "engine/memory/memory_callbacks.h"
#include "engine/modules/program_preload.h"
#include "engine/run/debug_thread.h"
#include "engine/state/engine_state.h"
#include "engine/watches/evaluation_target.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "expr/named_values.h"
#include "expr/watch_expression.h"

// The pools keep free records in a list linked through their first word. These asserts require
// each record type to have its next field at offset 0.
static_assert(offsetof(ThreadRecord, next) == 0 && offsetof(ModuleRecord, next) == 0 &&
                  offsetof(BreakpointLocation, next) == 0 && offsetof(WatchExpression, next) == 0,
              "a free record links through its first word");

// Reserving and committing in one call makes the whole ring usable at once. Read equal to write
// marks the ring as empty.
static bool engine_alloc_ring(ByteRing* ring, u64 size) {
    ring->start = static_cast<u8*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!ring->start) return false;
    ring->read = ring->start;
    ring->write = ring->start;
    ring->size = size;
    return true;
}

// A ring that was never allocated has a null start and is only cleared.
static void engine_free_ring(ByteRing* ring) {
    if (ring->start) VirtualFree(ring->start, 0, MEM_RELEASE);
    memset(ring, 0, sizeof(*ring));
}

// Each run has its own record: a debug thread that outlives its run keeps the one it works on, and
// the next run never clears it under that thread.
EngineState* engine_record_cleared() { return static_cast<EngineState*>(calloc(1, sizeof(EngineState))); }

// On failure, engine_build has already released what it set up, so only the record remains to
// free. A failed calloc returns null.
NO_THREAD_SAFETY_ANALYSIS EngineState* engine_create() {
    EngineState* state = engine_record_cleared();
    if (state && !engine_build(state)) {
        free(state);
        return nullptr;
    }
    return state;
}

// The record is built and released by one thread, before and after any other sees more of it than
// its start's outcome.
NO_THREAD_SAFETY_ANALYSIS bool engine_build(EngineState* state) {
    arena_init(&state->arena);
    context_probe_init(&state->context_probe);

    if (!engine_alloc_ring(&state->text_ring, kTextRingSize) ||
        !engine_alloc_ring(&state->event_ring, kEventRingSize) ||
        !engine_alloc_ring(&state->command_ring, kCommandRingSize)) {
        engine_release_memory(state);
        return false;
    }

    // The pools reserve their blocks and commit them as records are first taken: a run commits what
    // it uses (a thread's frames alone are 64 KB, taken at its first stack walk).
    bool ok = record_pool_reserve(&state->thread_records, sizeof(ThreadRecord), kThreadPoolSize);
    ok = ok && record_pool_reserve(&state->frame_buffers, sizeof(StackFrame) * kMaxStackFrames, kThreadPoolSize);
    ok = ok && record_pool_reserve(&state->breakpoint_records, sizeof(BreakpointLocation), kBreakpointPoolSize);
    ok = ok && record_pool_reserve(&state->watch_records, sizeof(WatchExpression), kWatchPoolSize);
    ok = ok && named_value_pool_reserve(&state->named_values, kNamedValuePoolSize);
    engine_fill_eval_target(&state->eval_target, state);
    ok = ok && record_pool_reserve(&state->module_records, sizeof(ModuleRecord), kModulePoolSize);
    state->module_pool = reinterpret_cast<ModuleRecord*>(state->module_records.base);
    ok = ok && expr_pool_reserve(&state->expr_nodes, kExprPoolNodeCount);

    ticket_lock_init(&state->kept_pages.lock);
    arena_init(&state->kept_pages.arena);
    // The loop stops at the first page store the arena cannot give. Each view gets its own
    // 4096-aligned store, its own lock, the process callbacks, and user set to the state.
    for (u32 i = 0; ok && i < 2; i++) {
        MemoryView* view = &state->views[i];
        view->pages = static_cast<u8*>(arena_alloc_aligned(&state->arena, kMemoryViewStoreSize, 4096));
        ok = view->pages != nullptr;
        ticket_lock_init(&view->lock);
        view->read = memview_read_process_memory;
        view->query = memview_query_region;
        view->write = memview_write_process_memory;
        view->show_program_bytes = memview_show_program_bytes;
        view->user = state;
        view->cache_enabled = 1;
    }

    // This ring lives in the arena, unlike the three rings above. When the allocation fails its
    // size is 0, so it never claims space it lacks.
    state->column_text_ring.start = static_cast<u8*>(arena_alloc(&state->arena, kColumnTextRingSize));
    state->column_text_ring.read = state->column_text_ring.write = state->column_text_ring.start;
    state->column_text_ring.size = state->column_text_ring.start ? kColumnTextRingSize : 0;
    ok = ok && state->column_text_ring.start;
    ticket_lock_init(&state->watch_lock);
    state->thread_list_buffer = static_cast<u8*>(arena_alloc(&state->arena, thread_list_bytes_for(kThreadListInitialRows)));
    state->thread_list_capacity = state->thread_list_buffer ? thread_list_bytes_for(kThreadListInitialRows) : 0;
    arena_init(&state->thread_list_arena);
    state->message_buffer = static_cast<u8*>(arena_alloc_aligned(&state->arena, kMessageBufferSize, 16));
    ok = ok && state->thread_list_buffer && state->message_buffer;
    if (!ok) {
        engine_release_memory(state);
        return false;
    }

    // A missing export leaves its function pointer null, and the code below checks for null before
    // using it.
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    if (kernel32) {
        state->initialize_context =
            reinterpret_cast<InitializeContextFn>(reinterpret_cast<void*>(GetProcAddress(kernel32, "InitializeContext")));
        state->set_xstate_features_mask = reinterpret_cast<SetXStateFeaturesMaskFn>(
            reinterpret_cast<void*>(GetProcAddress(kernel32, "SetXStateFeaturesMask")));
        state->locate_xstate_feature = reinterpret_cast<LocateXStateFeatureFn>(
            reinterpret_cast<void*>(GetProcAddress(kernel32, "LocateXStateFeature")));
    }
    HMODULE kernelbase = GetModuleHandleA("kernelbase.dll");
    // kernelbase is loaded only when it is not already in the process.
    if (!kernelbase) kernelbase = LoadLibraryA("kernelbase.dll");
    if (kernelbase)
        state->get_description = reinterpret_cast<GetThreadDescriptionFn>(
            reinterpret_cast<void*>(GetProcAddress(kernelbase, "GetThreadDescription")));
    // The extended-state path needs all three; a partial set would leave the context half set up.
    if (!state->set_xstate_features_mask) state->initialize_context = nullptr;
    // A context with the extended state is as long as the system's features make it, the same for every
    // thread: each thread's two buffers come from one pool, reserved now and committed as threads come.
    DWORD length = 0;
    // With no buffer, the call reports in length how many bytes a context with these flags needs.
    // A length that stays short or zero falls back to sizeof(CONTEXT).
    if (state->initialize_context) state->initialize_context(nullptr, kContextFlagsXState, nullptr, &length);
    if (length < sizeof(CONTEXT)) length = sizeof(CONTEXT);
    // This rounds up to kContextBufferAlign, and the mask works only for a power of two. With an
    // alignment of 64, a length of 1233 becomes 1280.
    state->context_buffer_length = (length + kContextBufferAlign - 1) & ~static_cast<u32>(kContextBufferAlign - 1);
    if (!record_pool_reserve(&state->context_buffers, 2ull * state->context_buffer_length, kThreadPoolSize)) {
        engine_release_memory(state);
        return false;
    }

    state->collapse_repeated_frames = 1;
    state->line_run_after = kLineRunAfterSteps;
    return true;
}

NO_THREAD_SAFETY_ANALYSIS void engine_release_memory(EngineState* state) {
    // The module list is walked and each module released while its records are still in place,
    // before the pools and the arena go.
    engine_end_program_preload(state);
    context_probe_release(&state->context_probe);
    for (ModuleRecord* m = state->module_head; m; m = m->next) module_release(m);
    // The list heads and cached pointers are cleared together with the storage they point into.
    state->thread_head = state->thread_tail = state->thread_last_found = nullptr;
    state->module_head = state->module_tail = nullptr;
    state->current_thread = nullptr;
    arena_release(&state->arena);
    record_pool_release(&state->thread_records);
    record_pool_release(&state->context_buffers);
    record_pool_release(&state->frame_buffers);
    arena_release(&state->thread_list_arena);
    state->thread_list_capacity = 0;
    hashmap_u64_free(&state->thread_ids);
    state->dirty_contexts = nullptr;
    record_pool_release(&state->module_records);
    state->module_pool = nullptr;
    record_pool_release(&state->breakpoint_records);
    state->breakpoints = nullptr;
    record_pool_release(&state->watch_records);
    state->watches = nullptr;
    record_pool_release(&state->named_values.records);
    // The pool is reset to an empty value once its records are released.
    state->named_values = NamedValuePool{};
    // The column ring's memory was arena memory, already freed above, so the ring is only cleared.
    state->column_text_ring = ByteRing{};
    record_pool_release(&state->expr_nodes);
    state->thread_list_buffer = state->message_buffer = nullptr;
    state->views[0].pages = state->views[1].pages = nullptr;
    kept_pages_release(&state->kept_pages);
    engine_free_ring(&state->text_ring);
    engine_free_ring(&state->event_ring);
    engine_free_ring(&state->command_ring);
}

// With current_view at 3, view 1 is current and view 0 is previous.
MemoryView* engine_current_view(EngineState* state) { return &state->views[state->current_view.load() & 1]; }

MemoryView* engine_previous_view(EngineState* state) { return &state->views[(state->current_view.load() & 1) ^ 1]; }
