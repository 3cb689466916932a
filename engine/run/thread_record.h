#pragma once
// One thread of the target, with the register contexts of the current and the previous stop.
#include <windows.h>

#include "engine/stack/stack_frame.h"
#include "foundation/types.h"

struct EngineState;
struct ModuleRecord;
struct ProcedureEntry;

// Records reserved for the threads alive at once: address space only, committed as threads come, so
// that the pool is never what limits a program's threads (a thread the pool had no room for would run
// unrecorded: its breakpoints, freezing and processor breakpoints would not work on it).
constexpr u32 kThreadPoolSize = 65536;
constexpr u32 kThreadNameSize = 256;
constexpr u32 kTopFunctionNameSize = 512;
// CONTEXT_AMD64 with control, integer, segments, floating point and debug registers, and xstate.
constexpr DWORD kContextFlagsAll = 0x10001F;
constexpr DWORD kContextFlagsXState = 0x10005F;
constexpr u64 kXStateFeaturesWanted = 0xE7;
constexpr u32 kEflagsTrap = 0x100;
// A context buffer's start: the extended-state area wants 64-byte alignment.
constexpr u32 kContextBufferAlign = 64;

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
    // The two slots' buffers are one record of the engine's context-buffer pool.
    ContextSlot slots[2];
    // The debug event (EngineState::event_serial) the current slot belongs to: at a later event its
    // context is not fetched yet. Set when the slot is looked at, so that an event costs nothing per
    // thread that nobody asks about.
    u64 slots_event;
    // Linked into EngineState::dirty_contexts while its current context waits to be written back.
    ThreadRecord* next_dirty;
    u8 on_dirty_list;
    // The procedure that last held the thread's instruction pointer (thread-list snapshot).
    ModuleRecord* cached_module;
    ProcedureEntry* cached_procedure;
    u64 cached_start;
    u64 cached_end;
    // kMaxStackFrames frames from the engine's frame pool, taken at the thread's first stack walk and given
    // back at its exit (null before): a thread's start neither clears nor commits storage only a walk uses.
    StackFrame* frames;
    u32 frame_count; // frames holds at least this many once taken
    // The stop (EngineState::stop_serial) the frames and the top function name were built at: a stop
    // builds the stack of the thread it reports, the others' when they are asked for.
    u64 stack_stop;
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
constexpr u32 kThreadListTextBytesPerRow = 1024; // a text that does not fit is left out
// The snapshot's buffer holds this many rows at first and grows when more threads are alive.
constexpr u32 kThreadListInitialRows = 2048;
constexpr u64 thread_list_bytes_for(u64 rows) { return 4 + (kThreadListRowSize + kThreadListTextBytesPerRow) * rows; }

// Records a thread from a CREATE_THREAD or CREATE_PROCESS debug event; null when the pool is exhausted.
// Asks the system nothing: the name, description and priority are read when someone wants them
// (thread_read_names), the registers when they are first looked at.
ThreadRecord* thread_add(EngineState* state, const DEBUG_EVENT* event);
// Unlinks the record, closes the thread's handle and returns the record and its context buffers to
// their pools.
void thread_remove(EngineState* state, ThreadRecord* thread);
// Starts a new debug event for every thread at once: each current slot counts as not fetched from now
// on (flip: the slots also change places, the first event after a stop). A flip walks the threads;
// any other event touches none.
void thread_begin_event(EngineState* state, bool flip);
// The thread's frame storage (kMaxStackFrames frames), taken from the engine's frame pool at the first
// call and kept until the thread's exit; null when the pool has none to give.
StackFrame* thread_take_frames(EngineState* state, ThreadRecord* thread);
// The thread's current slot as of this debug event (an older event's context counts as not fetched);
// nothing is fetched.
ContextSlot* thread_current_slot(ThreadRecord* thread);
// The thread's current slot, fetching its context on first use after a debug event. The context
// pointer stays null when GetThreadContext fails.
ContextSlot* thread_get_context(ThreadRecord* thread);
// Closes the handles of the threads still recorded (not the main thread's, which the run's
// process handle goes with): the end of a run, which reports no exit for them.
void thread_close_handles(EngineState* state);
// Reads the thread's description as its name (unless the program named the thread) and its priority.
void thread_read_name(EngineState* state, ThreadRecord* thread);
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
bool thread_flush_contexts(EngineState* state);
