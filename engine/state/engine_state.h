#pragma once
// The one record of a debugging run: handshake words, rings, pools, lists, lock and memory views.
#include <windows.h>

#include <atomic>

#include "engine/breakpoints/breakpoint_location.h"
#include "engine/breakpoints/hardware_slot.h"
#include "engine/breakpoints/line_run_types.h"
#include "engine/run/context_probe.h"
#include "engine/memory/kept_image_pages.h"
#include "engine/run/thread_record.h"
#include "engine/state/engine_event.h"
#include "expr/eval_target.h"
#include "expr/expr_node.h"
#include "expr/named_values.h"
#include "foundation/arena.h"
#include "foundation/byte_ring.h"
#include "foundation/hashmap_u64.h"
#include "foundation/memory_view.h"
#include "foundation/record_pool.h"
#include "foundation/result_codes.h"
#include "foundation/ticket_lock.h"
#include "foundation/types.h"
#include "symbols/module_record.h"

struct WatchExpression;

constexpr u64 kTextRingSize = 2ull * 1024 * 1024;
// How long the release of a run waits for its debug thread to end before it leaves the run's record to it.
constexpr u32 kDebugThreadEndWaitMs = 10000;
constexpr u64 kEventRingSize = 128ull * 1024;
// The event ring's records: a record never straddles the ring's end, so those that fit before it.
constexpr u32 kEventRingSlots = static_cast<u32>((kEventRingSize - 1) / sizeof(EngineEvent));
// Slots that only the events which stop or end the run may take: a ring filled by a storm of other
// events (thread exits, module loads) still takes the stop, its snapshots and the exit. One stop
// brings at most a few of them, and the next needs the UI to have drained and continued first.
constexpr u32 kEventRingVitalReserve = 32;
// A quiet event (engine_event_is_quiet) is announced on its own only once this many wait unread.
constexpr u32 kEventRingQuietNoticeAt = kEventRingSlots / 4;
// Event kinds counted in the lost-event tallies (0 to 14).
constexpr u32 kEngineEventKindCount = 15;
constexpr u64 kCommandRingSize = 128ull * 1024;
constexpr u32 kBreakpointPoolSize = 4096;
constexpr u32 kWatchPoolSize = 1024;
constexpr u64 kColumnTextRingSize = 64ull * 1024;
constexpr u64 kMessageBufferSize = 4ull * 1024 * 1024;
constexpr u32 kSymbolNoticeSlots = 8;
constexpr u32 kSymbolNoticeSize = 640;
// The handshake between the UI thread and the stopped debug thread: 0 names the stopped word, 1 to
// 8 are bits of the command word (each pending at most once, taken by the debug thread). Bit 9 is
// set by the wait on the process handle when the process has ended, and stays set.
enum HandshakeEvent : u32 {
    kHandshakeStopped = 0,
    kHandshakeContinue = 1,
    kHandshakeReevaluateWatches = 2,
    kHandshakeThreadsChanged = 3,
    kHandshakeFrameSelected = 4,
    kHandshakeCallStackOption = 5,
    kHandshakeRegisterContextSet = 6,
    kHandshakeEndRun = 7,
    kHandshakeThreadNames = 8,
    kHandshakeProcessGone = 9,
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
    kCommandThreadNames = 7,
    // The process ended while stopped (killed from outside): the stop is left without touching its
    // threads, and the continued event brings the exit.
    kCommandProcessGone = 8,
};

// Whether the threads' names and priorities are those of this stop. They are read when a thread
// is created and when someone asks for them, not at every stop (each read is a round trip per thread).
enum ThreadNamesState : u32 {
    kThreadNamesCurrent = 0, // read at this stop, or the target runs
    kThreadNamesStale = 1,   // stopped; names given while the target ran are not read yet
    kThreadNamesAsked = 2,   // stopped; the debug thread was asked to read them
};

struct EngineState;
typedef void (*EngineNotifyCallback)(EngineState* state, u64 user_data);

// Where the debug thread calls the pause hook: a test holds it there to make a race happen.
enum DebugPausePoint : u32 {
    kPauseBreakpointEvent = 1, // a breakpoint exception of a recorded thread, before the engine looks at it
    kPauseSingleStepEvent = 2, // a single-step exception, before the engine looks at it
    kPauseResume = 3,          // a continue was asked for, before the threads are prepared to run on
    kPauseThreadEnd = 4,       // the run's last event is posted, before the debug thread lets go of the record
    kPauseLibraryRead = 5,     // a library's load event was let go early, before the library is read
    kPauseLoaderBreakpoint = 6, // a launched program's loader breakpoint, before it is continued
    kPauseStopEntering = 7,     // a stop's events are posted, before the stopped state is entered
    kPauseBreakInEvent = 8,     // the event that answers a break asked for, before its stop is made
};
typedef void (*DebugPauseHook)(EngineState* state, u32 point, u32 thread_id, void* user);
constexpr u32 kReleasedBytesKept = 1024;

struct EngineNotifier {
    u64 user_data;
    EngineNotifyCallback callback;
};

// Processor-breakpoint slot changes from the UI thread to the debug thread.
struct EngineCommand {
    u32 kind; // 1 apply slot, 2 clear slot; 0 marks a drained record
    u8 slot;
};

typedef BOOL(WINAPI* InitializeContextFn)(void* buffer, DWORD flags, CONTEXT** context, DWORD* length);
typedef BOOL(WINAPI* SetXStateFeaturesMaskFn)(CONTEXT* context, DWORD64 mask);
typedef void*(WINAPI* LocateXStateFeatureFn)(CONTEXT* context, DWORD feature, DWORD* length);
typedef HRESULT(WINAPI* GetThreadDescriptionFn)(HANDLE thread, PWSTR* description);

// Who may touch each field: "debug thread" (the run's own thread), "UI thread while stopped" (the
// debug thread then waits for a command), "fixed" (set before the state is handed to the UI thread
// and only read afterwards), or the lock that guards it. engine_create builds the record alone.
enum : u32 { kEventIdle = 0, kEventHandling = 1, kEventEndedByDebugger = 2, kEventEndOnEvent = 3 };

struct ProgramPreload;

struct EngineState {
    HANDLE debug_thread;                      // UI thread (stored at the start, closed at release)
    // How long the release waits for the debug thread to end (kDebugThreadEndWaitMs; a test shortens it).
    u32 thread_end_wait_ms;
    // The start's outcome: kResultStartPending until the debug thread has made or attached the process
    // and taken its first event, then its result; start_done is set with it (manual reset).
    std::atomic<u32> start_result;
    HANDLE start_done;
    // The launched program's PDB read while its process is made (debug thread; engine/modules/program_preload).
    ProgramPreload* program_preload;
    // kStoppedWordStopped while the debug thread waits for commands at a stop, clear while the target
    // runs (or a continue was requested); kStoppedWordRunOver once the run's last event is posted, so
    // that whoever waits for a stop learns at once that none will come. Both words are waited on with
    // WaitOnAddress: no request to the system.
    std::atomic<u32> stopped;
    std::atomic<u32> commands; // bits 1 to 8 of HandshakeEvent: set by the UI thread, taken by the debug thread
    // 1 from the moment the debug thread decides to stop until the stopped word is set: a break asked
    // for meanwhile is that stop, and asks for no break-in. Set by the debug thread; cleared by it once
    // the stopped word is set, and by the UI thread's resume of that stop.
    std::atomic<u32> stop_entering;
    // 1 while the debug thread serves the commands of one stop: the stopped word is set when it begins to
    // wait in a stop, not again between the stop's commands, where the UI may have resumed it already.
    // The debug thread's own.
    u8 stop_waiting;
    // The stop the debug thread waits in is the debugger's own break-in (a processor-breakpoint
    // change, a detach), reported by no event. Written by the debug thread before the stopped word.
    u8 stop_silent;
    // A step that ends where it began without running the program (over the program's own breakpoint
    // instruction): written by the UI thread while stopped, before its continue; the debug thread then
    // enters a new stop with this stop reason instead of letting the program go.
    u8 stop_in_place;
    u32 stop_in_place_reason;
    // The thread pool's wait on the process handle, which sets kHandshakeProcessGone (debug thread;
    // registered once the start succeeded, unregistered before the thread ends).
    HANDLE process_watch;
    // kEventIdle, or kEventHandling while the debug thread handles an event it has not continued yet
    // (the program is held in it; an end asked for meanwhile is served on that event, without a
    // break-in). A terminate claims it: kEventEndedByDebugger when the UI thread ends the process
    // itself, kEventEndOnEvent when the debug thread is to end it once the event is handled. Under
    // Wine a read or query of a process that is being terminated can wait for good, so the process is
    // never terminated while the debug thread may be inside one.
    std::atomic<u32> handling_event;
    u32 terminate_exit_code; // for kEventEndOnEvent: written before the claim
    EngineNotifier notifier;                  // fixed (set before the debug thread starts)
    // While a thread holds them (the debug thread at a stop), the notices of the events it posts wait
    // for the stop to be complete and then go out as one; other threads' posts are announced at once.
    std::atomic<u32> notices_held_by; // the holding thread's id, 0 when none holds
    u8 notice_pending;                // the holding thread's
    // The thread stopped in its own exception event, whose registers the system already holds (no
    // bounded question needed); 0 between events. Debug thread.
    u32 event_thread_id;

    HANDLE process;      // fixed (from the first debug event); closed by the UI thread after the run
    u32 process_id;      // fixed
    u64 entry_point;     // fixed
    HANDLE main_thread;  // fixed; closed as the process handle

    // Holds the pools and buffers below, carved by engine_create; the UI thread also copies the names
    // of pending breakpoints into it (breakpoint requests come from the UI thread only).
    Arena arena;

    ByteRing text_ring;                   // debug thread writes; the UI thread reads texts named by events
    ByteRing event_ring GUARDED_BY(lock);
    u32 event_unread GUARDED_BY(lock);                          // records posted and not yet popped
    // The UI has been told of the unread records (cleared when it has popped them all): a record posted
    // behind them needs no notice of its own.
    u8 unread_announced GUARDED_BY(lock);
    u32 events_lost[kEngineEventKindCount] GUARDED_BY(lock);    // per kind, since the UI last took them
    ByteRing command_ring GUARDED_BY(lock);

    ModuleRecord* module_pool;                  // fixed: the block of module_records
    RecordPool module_records GUARDED_BY(lock);
    // Linked and unlinked by the debug thread under `lock`; walked without it by the debug thread and
    // by the UI thread while stopped (and under `lock` by engine_get_function_overloads).
    ModuleRecord* module_head;
    ModuleRecord* module_tail;

    u8 ending;                     // set by the UI thread (detach, terminate); read by the debug thread
    u8 terminate_requested;        // UI thread: the debugger ended the process (TerminateProcess succeeded)
    u8 detach_requested;           // UI thread: a detach was asked for; the program is never ended from then on
    // The thread the engine reports on: set by the debug thread at a stop, changed by the UI thread
    // while stopped; null while running.
    ThreadRecord* current_thread;

    // The thread pool and list: debug thread; the UI thread reads (and thread_find_by_id updates
    // thread_last_found) while stopped.
    RecordPool thread_records;
    ThreadRecord* thread_head;
    ThreadRecord* thread_tail;
    ThreadRecord* thread_last_found;
    // Thread id -> ThreadRecord*, for the lookup of every event's thread: debug thread; the UI thread
    // reads it while stopped.
    HashMapU64 thread_ids;
    // Each thread's two context buffers, one record a thread (length fixed when the state is built).
    RecordPool context_buffers;
    // Each thread's frames, one record a thread whose stack was walked (thread_take_frames).
    RecordPool frame_buffers;
    u32 context_buffer_length; // bytes of one slot's buffer
    // Counts the debug events the loop has taken: a slot fetched at an earlier one is stale (debug thread).
    u64 event_serial;
    // Counts the stops: a call stack built at an earlier one is stale (debug thread).
    u64 stop_serial;
    // Threads whose current context waits to be written back before the target runs (debug thread,
    // or the UI thread while stopped).
    ThreadRecord* dirty_contexts;
    // Threads with a put-back breakpoint byte to step over (rearm_address set; bp_set_rearm_address).
    u32 rearming_threads GUARDED_BY(breakpoint_byte_lock);

    // Taken, returned and unlinked under `lock` by either thread; the UI thread adds and removes
    // locations at any time, the debug thread walks the list and binds pending ones at module loads.
    RecordPool breakpoint_records;
    BreakpointLocation* breakpoints; // active list, newest first

    // Written by the UI thread with the target stopped (a change while running breaks in first);
    // read by the debug thread at hits and when it applies the command ring.
    HardwareSlot hardware_slots[kHardwareSlotCount];

    u8 user_break;     // set by the UI thread before a break-in is asked; cleared by the debug thread
    // The same, for a break-in of the debugger's own (a processor-breakpoint change, a detach), whose
    // stop is reported by no event.
    u8 internal_break;
    // BreakInGate: whether a break-in is asked for, which the debug thread makes
    // (engine/run/break_in_gate). Set by the debug thread before the start is published.
    std::atomic<u32> break_in_gate;

    RecordPool watch_records GUARDED_BY(watch_lock);
    WatchExpression* watches GUARDED_BY(watch_lock); // oldest first
    // Named-value lists of evaluations come from here, and the released entries wait here.
    NamedValuePool named_values GUARDED_BY(watch_lock);
    // Threads, registers, the process and the named values as evaluations see them; fixed.
    EvalTarget eval_target;
    // The watch list, the named-value pool and the node pool's watch trees, between the UI thread's
    // watch operations and evaluations and the debug thread's re-evaluation at a stop; and the
    // condition trees, between their replacement or deletion and their evaluation at a hit.
    TicketLock watch_lock;
    // Error texts of the UI thread's column evaluations (the text ring is the debug thread's):
    // UI thread, under watch_lock.
    ByteRing column_text_ring;

    // Step state: the UI thread while stopped (a step begins), the debug thread while running.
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
    // A step by line's run through its line under temporary breakpoints (engine/breakpoints/line_run),
    // planted and taken back by the debug thread under breakpoint_byte_lock; and how many single steps
    // a step makes before it plans one (kLineRunAfterSteps; ~0u: never, every instruction is stepped).
    LineRun line_run;
    u32 line_run_after;

    // Guards the event ring, the command ring, the module free list and the changes of the module
    // and breakpoint lists.
    TicketLock lock;
    // Serialises every change of the engine's breakpoint bytes and of what they belong to: a hit, a
    // single step, a resume and a module's load or unload (debug thread) against the set and removal
    // of a location (UI thread, also while the target runs); and the links of the thread list, which
    // a removal walks. Taken before `lock` and `watch_lock`.
    TicketLock breakpoint_byte_lock;
    // The addresses whose 0xCC the engine took back for good (a location removed, the one-shot
    // dropped, the byte after a repeated string instruction), the latest kReleasedBytesKept of them:
    // entry n % kReleasedBytesKept holds the n-th. An int3 that fired there before the byte went back
    // is reported afterwards; it was the engine's, not the program's. Under `lock`.
    u64 released_bytes[kReleasedBytesKept] GUARDED_BY(lock);
    u64 released_count GUARDED_BY(lock);
    // A test's hook that holds the debug thread at one of its DebugPausePoints (null in the program).
    DebugPauseHook pause_hook;
    void* pause_user;

    // Written by the debug thread at a stop; the UI thread copies a snapshot when it pops its event.
    u8* thread_list_buffer;
    u64 thread_list_capacity; // bytes
    // The larger thread-list buffers made when more threads are alive than one holds (debug thread). A
    // buffer left behind stays until the run's end: an event still unread may name it.
    Arena thread_list_arena;
    u8* message_buffer;

    InitializeContextFn initialize_context;           // fixed
    SetXStateFeaturesMaskFn set_xstate_features_mask; // fixed
    LocateXStateFeatureFn locate_xstate_feature;      // fixed
    GetThreadDescriptionFn get_description;           // fixed; null where the system has none
    ContextProbe context_probe;                       // debug thread
    // ThreadNamesState: set stale by the debug thread at a stop, asked by the UI thread, current
    // again once the names were read (by the debug thread, or by the UI thread while stopped).
    std::atomic<u32> thread_names;

    i32 requested_frame; // written by the UI thread before it sets the frame-selected event

    // Condition and watch trees: parsed and freed by the UI thread under watch_lock, or while stopped.
    ExprNodePool expr_nodes;

    // Which view is the current stop's: flipped by the debug thread at a stop, read by both threads.
    std::atomic<i32> current_view;
    MemoryView views[2]; // each page cache under its own lock
    // Read-only image pages kept across stops, behind both views' reads: either thread, under its own lock.
    KeptImagePages kept_pages;

    u8 collapse_repeated_frames; // written by the UI thread before it sets the call-stack-option event

    // Where break-in threads start; a breakpoint raised there is a break-in. Fixed.
    u64 remote_breakin_address;

    // The target's output texts in the text ring, as positions counted by its reserved_total: the end
    // of the last text posted (debug thread) and of the last one the UI has finished with (written
    // by the UI thread at its pop after the one that handed the text out, when the text is copied).
    u64 output_posted_end;
    volatile u64 output_taken_end;
    u64 output_popped_end;  // UI thread: the text handed out by the last pop, taken at the next
    u8 output_popped;

    // Lines about a module's symbol table found damaged on first use, by either thread: handed out
    // by engine_pop_event as output texts once the ring is empty (the last popped one stays in
    // symbol_notice_out until the next pop). Further lines while all slots are taken are dropped.
    // A table is first read wherever a question needs it, `lock` held or not (the overload query
    // holds it): the notices have a lock of their own, under which nothing else is taken or read.
    TicketLock notice_lock;
    char symbol_notices[kSymbolNoticeSlots][kSymbolNoticeSize] GUARDED_BY(notice_lock);
    u32 symbol_notice_count GUARDED_BY(notice_lock);
    char symbol_notice_out[kSymbolNoticeSize];  // UI thread
};

// Queues a line about a module's damaged symbol table for the UI's next pop and calls the notifier
// (either thread; the module's table damage hook). Takes only the notice lock: callers may hold the
// engine lock.
void engine_post_symbol_notice(ModuleRecord* module, const char* text, void* state);

// A new run's state, its own allocation, built from zero; null when memory is refused. Given back by
// engine_release_session_memory.
EngineState* engine_create();
// Releases the rings, the pools' arena and every thread's and module's arena.
void engine_release_memory(EngineState* state);

// Waits until the event ring has a free slot and the text ring room for a text of n bytes without
// overwriting an output text the UI has not taken yet, so that no line of the target's output is
// lost or damaged however fast it comes. False (give the text up) when the run is ending.
bool dbg_wait_for_output_room(EngineState* state, u64 n);
// Appends one event and calls the notifier when the UI has not been told of the events it has not
// taken yet (never for a quiet one, unless many wait). Never waits. A ring without room for the
// event's kind (the last slots are kept for the events that stop or end the run) drops it and counts it
// as lost. Returns whether it was appended.
bool dbg_post_event(EngineState* state, const EngineEvent* event);
// True for the kinds that stop or end the run (and a stop's snapshots): they may take the reserve.
bool engine_event_is_vital(u32 kind);
// True for the kinds nobody waits for (a thread's exit): they need no notice of their own, the UI
// taking them when it next looks at the ring.
bool engine_event_is_quiet(u32 kind);
// Copies text (n bytes and a NUL) into the text ring; returns the copy. Debug thread only.
char* dbg_text_ring_put(EngineState* state, const char* text, u64 n);
// Converts units UTF-16 characters into a UTF-8 text in the text ring; null when nothing converts.
// The source may itself lie in the ring: it is copied before the reservation can wrap over it.
char* dbg_text_ring_put_utf16(EngineState* state, const wchar_t* wide, u32 units);

// Holds back the notifier calls of the events this thread posts from now on (debug thread).
void dbg_hold_notices(EngineState* state);
// Ends the hold and calls the notifier once when anything was posted meanwhile.
void dbg_release_notices(EngineState* state);

// The bits of the stopped word.
constexpr u32 kStoppedWordStopped = 1u;
constexpr u32 kStoppedWordRunOver = 2u;

// Marks the debug thread stopped (waiting for commands) or running, and wakes whoever waits for it.
void dbg_set_stopped(EngineState* state, bool stopped);
// The run's last event is posted (debug thread): whoever waits for a stop is woken, and none comes.
void dbg_mark_run_over(EngineState* state);
// True once the run's last event is posted: no stop will come any more.
bool engine_run_over(EngineState* state);
// Hands the debug thread one command (a HandshakeEvent from 1 to 8); it stays pending until taken.
void engine_post_command(EngineState* state, u32 command_bit);
// Takes the command when it is pending; whether it was.
bool dbg_take_command(EngineState* state, u32 command_bit);
// Waits at most timeout_ms (INFINITE: for good) for the stopped state, and no longer than the run
// lasts; whether it came.
bool engine_wait_stopped_word(EngineState* state, u32 timeout_ms);
// Marks the stop, announces its held-back events and waits for one command; see EngineCommandCode.
u32 dbg_wait_for_command(EngineState* state, u32* continue_status);
// Hands the stopped debug thread a continue (UI thread); the target counts as running at once.
void engine_request_resume(EngineState* state);

MemoryView* engine_current_view(EngineState* state);
MemoryView* engine_previous_view(EngineState* state);
