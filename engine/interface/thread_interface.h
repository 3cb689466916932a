#pragma once
// The engine interface for the UI thread: the current thread, freezing and soloing, frames, and the
// register contexts of the current and the previous stop.
#include "engine/state/engine_state.h"

// Returns 0 with the current thread, 37 when there is none (always while running), 1 for a null pointer.
u32 engine_get_current_thread(EngineState* state, ThreadRecord** out_thread);
// While stopped, makes the thread with that id current; returns 0 (also while running, doing
// nothing), 37 when the stopped test failed, 1 for a null state.
u32 engine_set_current_thread(EngineState* state, u32 thread_id);
// While stopped, toggles the thread's frozen flag; returns as engine_set_current_thread.
u32 engine_toggle_thread_frozen(EngineState* state, u32 thread_id);
// While stopped, toggles the thread's solo flag; returns as engine_set_current_thread.
u32 engine_toggle_thread_solo(EngineState* state, u32 thread_id);
// While stopped, has the debug thread read the threads' names and priorities and build the call stacks
// of the threads other than the stop's (their last known callers) when they are not yet this stop's,
// and publish the thread list again (a snapshot event follows). For a window that draws from the
// snapshot: cheap to call at every frame. Returns 1 when it asked, else 0.
u32 engine_request_thread_names(EngineState* state);
// While stopped, reads the threads' names and priorities into their records on the calling thread
// when they are not yet this stop's (no snapshot follows): for callers that read the records.
// Returns 1 when it read them, else 0.
u32 engine_refresh_thread_names(EngineState* state);
// While stopped, selects a frame of the current thread's call stack; always returns 0.
u32 engine_set_current_frame(EngineState* state, u32 index);
// While stopped, sets whether an overflowed stack folds its recursion; always returns 0.
u32 engine_set_collapse_repeated_frames(EngineState* state, u8 on);

// Returns 0 with the areas of the thread's current context (fetched on demand), 35 when it has none,
// 1 for a null argument.
u32 engine_get_registers(EngineState* state, ThreadRecord* thread, RegisterAreas* out);
// Returns 0 with the areas of the previous stop's context, 35 when there is none, 1 for a null argument.
u32 engine_get_previous_registers(EngineState* state, ThreadRecord* thread, RegisterAreas* out);
// Copies size bytes at offset in the thread's current context; returns 0, 35 without a context, 1
// for a null argument or a range outside the context.
u32 engine_read_register_bytes(EngineState* state, ThreadRecord* thread, u16 offset, u64 size, void* out);
// As engine_read_register_bytes for the previous stop's context.
u32 engine_read_previous_register_bytes(EngineState* state, ThreadRecord* thread, u16 offset, u64 size, void* out);
// Stopped only: copies size bytes into the thread's current context at offset (counted from the
// context's start, as the register areas lie in the same buffer), sets the context in the thread and
// has the stop republished (threads, call stack, watches). 0; 26 while running; 35 no context; 1 a
// null argument, a range outside the context or more than 64 bytes; 37 when the system refuses it.
u32 engine_write_register_bytes(EngineState* state, ThreadRecord* thread, u16 offset, u64 size, const void* bytes);
