#pragma once
// One thread of the target, with the register contexts of the current and the previous stop.
#include <windows.h>

#include "engine/stack/stack_frame.h"
#include "foundation/arena.h"
#include "foundation/types.h"

struct EngineState;
struct ModuleRecord;
struct ProcedureEntry;

constexpr u32 kThreadPoolSize = 2048;
constexpr u32 kThreadNameSize = 256;
constexpr u32 kTopFunctionNameSize = 512;
// CONTEXT_AMD64 with control, integer, segments, floating point and debug registers, and xstate.
constexpr DWORD kContextFlagsAll = 0x10001F;
constexpr DWORD kContextFlagsXState = 0x10005F;
constexpr u64 kXStateFeaturesWanted = 0xE7;
constexpr u32 kEflagsTrap = 0x100;

struct ContextSlot {
    CONTEXT* context; // null: not fetched since the last debug event
    u32 buffer_length;
    u8* buffer;
    // Extended-state areas of the fetched context; null when absent.
    void* sse;
    void* avx;
    void* avx512_upper_zmm;
    void* avx512_zmm16_31;
    void* opmask;
    // Changed since it was fetched and not yet written back: written once, just before the thread
    // runs again (a write is a round trip to the system).
    u8 dirty;
};

struct ThreadRecord {
    ThreadRecord* next; // thread list in creation order; the free list links through this field
    ThreadRecord* previous;
    Arena context_arena;
    EngineState* owner;
    HANDLE handle;
    u64 teb_address;
    u64 start_address;
    // The upper end of the thread's stack, from its thread information block: 0 not read yet,
    // ~0 when it could not be read.
    u64 stack_base;
    u32 id;
    u8 suspended_by_engine;
    u8 frozen;
    u8 solo;
    u32 current_slot;
    ContextSlot slots[2];
    // The procedure that last held the thread's instruction pointer (thread-list snapshot).
    ModuleRecord* cached_module;
    ProcedureEntry* cached_procedure;
    u64 cached_start;
    u64 cached_end;
    StackFrame frames[kMaxStackFrames];
    u32 frame_count;
    char top_function_name[kTopFunctionNameSize];
    u8 stack_overflow;
    u32 selected_frame;
    char name[kThreadNameSize];
    // A breakpoint byte this thread put back to execute the real instruction; its next single step
    // writes 0xCC again. Per thread, so that threads hitting breakpoints together keep their own.
    u64 rearm_address;
    u8 held_for_rearm; // suspended while another thread steps over a put-back byte
    // A repeated string instruction under a put-back byte runs to its end unstepped: a 0xCC after
    // it (with the byte it replaced) tells when to write the breakpoint back.
    u64 rearm_resume_address;
    u8 rearm_resume_byte;
    // How many breakpoint bytes the engine had taken back (EngineState::released_count) when the
    // thread last ran on from one of its events, or started: an int3 of the thread reported later at
    // an address taken back after that may have fired while the 0xCC was still there.
    u64 released_seen;
    // The engine wrote the thread's context with the trap flag set and the thread has not reported the
    // single step yet: its next single step is the engine's. Any other single step belongs to the
    // program.
    u8 trap_by_engine;
    // The thread did not hand over its registers at this debug event: it is not asked again until
    // the next one (each question may cost the probe's whole wait).
    u8 context_unanswered;
    // The program named the thread with the naming exception: that name stays, whatever
    // description the system gives the thread.
    u8 named_by_program;
    // The system's priority of the thread, read with its name (THREAD_PRIORITY_ERROR_RETURN unread).
    i32 priority;
};

// Thread-list snapshot: a u32 count, 51-byte rows, then the rows' texts, each with its NUL. A row
// names its texts by their offsets from the snapshot's start (0: none), so that a copy of the snapshot
// owns them: nothing in it points into records that a thread's exit or a module's unload frees.
constexpr u32 kThreadListRowSize = 51;
constexpr u32 kThreadListTextBytes = 1024 * kThreadPoolSize;  // a text that does not fit is left out
constexpr u32 kThreadListBufferSize = 4 + kThreadListRowSize * kThreadPoolSize + kThreadListTextBytes;

// Records a thread from a CREATE_THREAD or CREATE_PROCESS debug event; null when the pool is exhausted.
ThreadRecord* thread_add(EngineState* state, const DEBUG_EVENT* event);
// Unlinks the record, closes the thread's handle, releases its arena and returns it to the pool.
void thread_remove(EngineState* state, ThreadRecord* thread);
// The thread's current slot, fetching its context on first use after a debug event. The context
// pointer stays null when GetThreadContext fails.
ContextSlot* thread_get_context(ThreadRecord* thread);
// Closes the handles of the threads still recorded (not the main thread's, which the run's
// process handle goes with): the end of a run, which reports no exit for them.
void thread_close_handles(EngineState* state);
// Reads every thread's description (unless the program named the thread) and priority, and marks
// the names current. Debug thread, or the UI thread while stopped.
void thread_read_names(EngineState* state);
ContextSlot* thread_previous_slot(ThreadRecord* thread);
ThreadRecord* thread_find_by_id(EngineState* state, u32 id);
ThreadRecord* thread_pick_current(EngineState* state);
void thread_publish_list(EngineState* state);
// Writes the current slot's context back to the thread; false when there is none or the call fails.
bool thread_commit_context(ThreadRecord* thread);
// Marks the current slot's context to be written back before the target runs again (no call now).
void thread_defer_commit(ThreadRecord* thread);
// Writes back every context marked by thread_defer_commit; false when any write failed.
bool thread_flush_contexts(ThreadRecord* first);
