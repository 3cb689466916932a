#pragma once
// The one record of a debugging run: handshake events, rings, pools, lists, lock and memory views.
#include <windows.h>

#include "engine/breakpoint_location.h"
#include "engine/engine_event.h"
#include "engine/hardware_slot.h"
#include "engine/memory_view.h"
#include "engine/thread_record.h"
#include "expr/expr_node.h"
#include "foundation/arena.h"
#include "foundation/ticket_lock.h"
#include "foundation/types.h"
#include "symbols/module_record.h"

struct WatchExpression;
struct NamedValue;

constexpr u64 kTextRingSize = 2ull * 1024 * 1024;
constexpr u64 kEventRingSize = 128ull * 1024;
constexpr u64 kCommandRingSize = 128ull * 1024;
constexpr u32 kBreakpointPoolSize = 4096;
constexpr u32 kWatchPoolSize = 1024;
constexpr u32 kNamedValuePoolSize = 32768;
constexpr u64 kColumnTextRingSize = 64ull * 1024;
constexpr u64 kMessageBufferSize = 4ull * 1024 * 1024;
constexpr u32 kHandshakeEventCount = 8;

// Handshake events: 0 is manual-reset, 1 to 7 auto-reset.
enum HandshakeEvent : u32 {
    kHandshakeStopped = 0,
    kHandshakeContinue = 1,
    kHandshakeReevaluateWatches = 2,
    kHandshakeThreadsChanged = 3,
    kHandshakeFrameSelected = 4,
    kHandshakeCallStackOption = 5,
    kHandshakeRegisterContextSet = 6,
    kHandshakeEndRun = 7,
};

// What dbg_wait_for_command returns.
enum EngineCommandCode : u32 {
    kCommandWaitFailed = 0,
    kCommandContinue = 1,
    kCommandEndRun = 2,
    kCommandReevaluateWatches = 3,
    kCommandThreadsChanged = 4,
    kCommandFrameSelected = 5,
    kCommandCallStackOption = 6,
};

struct EngineState;
typedef void (*EngineNotifyCallback)(EngineState* state, u64 user_data);

struct EngineNotifier {
    u64 user_data;
    EngineNotifyCallback callback;
};

// Processor-breakpoint slot changes from the UI thread to the debug thread.
struct EngineCommand {
    u32 kind; // 1 apply slot, 2 clear slot; 0 marks a drained record
    u8 slot;
};

struct ByteRing {
    u8* start;
    u8* read;  // unused by the text ring
    u8* write;
    u64 size;
};

typedef BOOL(WINAPI* InitializeContextFn)(void* buffer, DWORD flags, CONTEXT** context, DWORD* length);
typedef BOOL(WINAPI* SetXStateFeaturesMaskFn)(CONTEXT* context, DWORD64 mask);
typedef void*(WINAPI* LocateXStateFeatureFn)(CONTEXT* context, DWORD feature, DWORD* length);

struct EngineState {
    HANDLE debug_thread;
    HANDLE handshake[kHandshakeEventCount];
    EngineNotifier notifier;

    HANDLE process;
    u32 process_id;
    u64 entry_point;
    HANDLE main_thread;

    Arena arena;

    ByteRing text_ring;
    ByteRing event_ring;
    ByteRing command_ring;

    ModuleRecord* module_pool;
    ModuleRecord* module_free;
    ModuleRecord* module_head;
    ModuleRecord* module_tail;

    u8 ending;
    ThreadRecord* current_thread;

    ThreadRecord* thread_pool;
    ThreadRecord* thread_free;
    ThreadRecord* thread_head;
    ThreadRecord* thread_tail;
    ThreadRecord* thread_last_found;

    BreakpointLocation* breakpoint_free;
    BreakpointLocation* breakpoints; // active list, newest first

    HardwareSlot hardware_slots[kHardwareSlotCount];

    u8 user_break;
    u8 internal_break;

    WatchExpression* watch_free;
    WatchExpression* watches; // oldest first
    NamedValue* named_value_free;
    // The watch list, the named-value pool and the node pool's watch trees, between the UI thread's
    // watch operations and evaluations and the debug thread's re-evaluation at a stop; and the
    // condition trees, between their replacement and their evaluation at a hit.
    TicketLock watch_lock;
    // Named values that the UI thread gave up; the debug thread returns them to the pool, so that
    // the pool never changes under a breakpoint condition that runs meanwhile.
    NamedValue* named_value_released;
    u32 named_value_released_count;
    // Error texts of the UI thread's column evaluations (the text ring is the debug thread's).
    ByteRing column_text_ring;

    // Step state.
    u64 rearm_address;
    u64 one_shot_address;
    u8 one_shot_saved_byte;
    u64 one_shot_stack_pointer;
    u8 rearm_one_shot;
    u32 step_mode; // 0 none or run-to, 1 over, 2 into, 3 out
    u64 step_range_start;
    u64 step_range_end;
    u8 stepping_over_call;
    u8 last_instruction_was_call;
    u32 step_thread_id; // the thread being stepped; other threads' single steps are not the step's

    TicketLock lock;

    void* unwind_code_reader;

    u8* thread_list_buffer;
    u8* message_buffer;

    InitializeContextFn initialize_context;
    SetXStateFeaturesMaskFn set_xstate_features_mask;
    LocateXStateFeatureFn locate_xstate_feature;

    i32 requested_frame;

    ExprNodePool expr_nodes; // condition and watch trees

    volatile i32 current_view;
    MemoryView views[2];

    u8 collapse_repeated_frames;

    // Where break-in threads start; a breakpoint raised there is a break-in (set by the debug thread).
    u64 remote_breakin_address;
};

// Builds the run's state from zero (debug thread, start of a run). Null when memory is refused.
EngineState* engine_create();
// Releases the rings, the pools' arena and every thread's and module's arena.
void engine_release_memory(EngineState* state);

// Appends one event and calls the notifier. Never waits; a full ring drops the newest event.
bool dbg_post_event(EngineState* state, const EngineEvent* event);
// 1 for a null state, else 0; out->kind is 0 when the ring was empty.
u32 engine_pop_event(EngineState* state, EngineEvent* out);
// Copies text (n bytes and a NUL) into the text ring; returns the copy. Debug thread only.
char* dbg_text_ring_put(EngineState* state, const char* text, u64 n);
// Converts units UTF-16 characters into a UTF-8 text in the text ring; null when nothing converts.
// The source may itself lie in the ring: it is copied before the reservation can wrap over it.
char* dbg_text_ring_put_utf16(EngineState* state, const wchar_t* wide, u32 units);
// Reserves n bytes in a ring (records never straddle its end); null when n exceeds the ring.
u8* ring_reserve(ByteRing* ring, u64 n);

// Sets the stopped event and waits for one command; see EngineCommandCode.
u32 dbg_wait_for_command(HANDLE* handshake, u32* continue_status);
// Hands the stopped debug thread a continue (UI thread); the target counts as running at once.
void engine_request_resume(EngineState* state);

MemoryView* engine_current_view(EngineState* state);
MemoryView* engine_previous_view(EngineState* state);
