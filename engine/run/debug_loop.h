#pragma once
// The debug thread's own state and the steps of its loop (debug thread only).
#include <stdio.h>

#include "engine/run/attach_break_in.h"
#include "engine/run/debug_thread.h"

constexpr u32 kMaxBreakInThreads = 16;

typedef BOOL(WINAPI* WaitForDebugEventFn)(DEBUG_EVENT* event, DWORD milliseconds);

struct DebugLoop {
    EngineState* state;
    DEBUG_EVENT event;
    u32 continue_status;
    u8 skip_first_breakpoint;
    u8 flip;
    AttachBreakIn attach; // what of an attach's stop is still to come
    u8 event_continued; // the case continued the event itself
    u8 silent_stop;     // the stop about to be entered is the debugger's own break-in (no event told it)
    u8 run_over;        // the thread is to end
    u64 remote_breakin;
    u64 debug_break_point;                      // ntdll's DbgBreakPoint (the same in every process)
    u64 system_code_start, system_code_end;     // ntdll's image: the loader's calls come from there
    u32 first_thread_id;                        // the thread of the create-process event
    WaitForDebugEventFn wait;
    // Threads started at DbgUiRemoteBreakin: never recorded, their breakpoints are break-ins.
    u32 break_in_threads[kMaxBreakInThreads];
    u32 break_in_count;
    // What holds a break-in back (engine/run/break_in_gate): a launched program's loader has not
    // reached its breakpoint, or a thread came back from an exception event lately (until this
    // GetTickCount64 time).
    u8 break_in_waits_loader;
    u64 break_in_held_until;
    u64 break_in_owed_since; // when a break-in held back was first found owed (GetTickCount64), else 0
    // A launch's loader breakpoint was met: once its event is let go, what the first stop reads of the images
    // the first thread runs through is read, while the program runs on to its first stop.
    u8 read_start_tables;
    u8 thread_pool_reported; // Output said once that a thread runs unrecorded
    FILE* event_log; // the trace of events when one was asked for, else null
};

void dbg_dispatch_event(DebugLoop* loop);
// A break asked for that waits for the break-in gate is answered by a stop of the thread at the event
// held now (the thread's own breakpoint or output event). Returns true when it stopped.
bool dbg_serve_owed_break(DebugLoop* loop, ThreadRecord* thread);
void dbg_on_exception(DebugLoop* loop);
// Enters the stopped state and serves commands until the target runs on or the run ends.
void dbg_enter_stop(DebugLoop* loop);
// A step that ends where it begins, the program not run (UI thread while stopped): the debug thread
// leaves the stop and enters a new one at once with the stop reason, its call stacks, snapshot and
// watches made for the place the step moved the thread to.
void dbg_stop_in_place(EngineState* state, u32 reason);
// Detaches (command 2): cleans the target, posts kind 13, marks the loop over.
void dbg_end_run(DebugLoop* loop);
bool dbg_detach_before_start(DebugLoop* loop, u32 command);
// Reads an OUTPUT_DEBUG_STRING event's text (up to kMaxDebugTextBytes, a longer one cut and marked)
// and posts it as output texts.
void dbg_on_output_string(DebugLoop* loop);
void dbg_on_unload_dll(EngineState* state, const UNLOAD_DLL_DEBUG_INFO* info);
u32 dbg_prepare_resume(EngineState* state, ThreadRecord* thread);
bool dbg_is_break_in_thread(const DebugLoop* loop, u32 thread_id);
// Calls the test's pause hook, when one is set, for a point of the debug thread's work.
void dbg_pause_point(EngineState* state, u32 point, u32 thread_id);
// Posts an output-text event (kind 5) for a text in the text ring.
void dbg_post_output_text(EngineState* state, const char* text);
// Hands a line of the debugger's own to Output as the program's texts go, once the UI has made room
// for it (a text reserved without room could overwrite one the UI has not copied yet, or be dropped
// with its event). Returns false when the run ends first.
bool dbg_post_output_line(EngineState* state, const char* text);
// Posts a stop event for the thread's instruction pointer (kind 1).
void dbg_post_stop(EngineState* state, u32 reason, u64 address, u64 second_argument);
// As dbg_post_stop, with the source location taken at another address.
void dbg_post_stop_at(EngineState* state, u32 reason, u64 address, u64 location_address, u64 second_argument);
