#pragma once
// The engine event drain: once per main-loop pass the UI thread applies the events the debug
// thread posted (as many as one pass's budget allows) to AppState (stops and their reasons, snapshots, watch results, exceptions, output,
// breakpoint bindings, modules, threads, the end of the run), then does what was deferred to the stop.
#include "foundation/types.h"

struct AppState;
struct BreakpointLocation;
struct EngineEvent;
struct HardwareSlot;
struct ModuleEntry;
struct SourceLocation;

// Pops and applies queued events in their order, as many as 16 ms allow (at least 64); nothing without
// a target. Work deferred to a stop (a pending stop action, an automatic step out) runs once the
// engine has entered the stopped state and the stop's own events have been applied. Returns true (and
// sets AppState's engine_events_waiting) when the budget ran out with events perhaps still queued: the
// caller's next pass must come without sleeping.
bool DebugProcessEngineEvents(AppState* app);
// Drains until no event is left (for the callers that wait on a settled state, not the main loop).
void DebugProcessAllEngineEvents(AppState* app);

// Appends the Modules window's row of a module-loaded event (the first row added is the selected one);
// returns it, or null when the heap refuses.
ModuleEntry* DebugAddModuleRow(AppState* app, const EngineEvent& event);

// The stop of a step, a break-in, a breakpoint instruction of the program, a start's one-shot
// breakpoint, a thread change or a frame selection (engine stop kinds 0 to 7).
void DebugOnStopped(AppState* app, u32 stop_kind, u64 address, const SourceLocation* location, u32 frame_index);
// A code breakpoint was hit; the condition's error text is null or empty when it evaluated.
void DebugOnHaltedAtLocation(AppState* app, BreakpointLocation* location, u64 address,
                             const SourceLocation* source, const char* condition_error);
// A processor breakpoint was hit.
void DebugOnProcessorBreakpointHit(AppState* app, HardwareSlot* slot, u64 address, const SourceLocation* source,
                                   const char* condition_error);
// Source Mode's step out of a stop without source, once the engine has entered that stop: the stop
// stays hidden when the engine takes the step out; when it refuses, the stop shows in the disassembly
// as the end of the step into and the refusal is reported.
void DebugAutoStepOut(AppState* app);
// An exception stopped the target: the exception record and its message, then the stop.
void DebugOnException(AppState* app, u32 code, u64 address, const SourceLocation* source, u8 first_chance,
                      u8 continuable, u64 parameter0, u64 parameter1);
