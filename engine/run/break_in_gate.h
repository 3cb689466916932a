#pragma once
// When the debugger may start its break-in thread in the target. Under Wine a thread started in a
// process whose first thread has not yet entered the loader can run the program's start-up itself
// (1 launch in 100 or so when Break follows the first continue at once), and every later
// DebugBreakProcess then waits for good, freezing whoever asked; one started while the loader runs
// can end the program just after the loader's breakpoint (2 runs in 72 on a loaded machine). A break
// asked for before a launched program's loader has reached its breakpoint is made that breakpoint's
// stop, without a break-in thread; when the start gives no event for kBreakInLoaderSilentMs (a library
// whose start hangs), the break-in is made regardless.
// A thread started in the moments after a thread of the program came back from an exception event
// (the loader's breakpoint, a breakpoint, a step, an output text) can end the program instead: that
// thread ends, and the break-in thread with it, without a break-in (seen with a plain debug loop as
// well, more often when the debugger read the thread's registers at the event). A break asked for
// then waits until kBreakInSettleMs after the continue, or until a stop answers it; meanwhile the
// program's next breakpoint or output event (a breakpoint whose condition does not hold, in a loop) is
// made the break's stop. One owed for kBreakInOwedMaxMs (a program that is always just back from an
// event that cannot be a stop) is made regardless. So is one made while a thread of the program has
// raised an exception that the debug thread has not taken yet: only the debug thread makes break-ins,
// when its wait for an event has just found none.
#include "engine/state/engine_state.h"

struct DebugLoop;

// Whether a break-in is asked for; what holds one back is the debug thread's own (DebugLoop).
enum BreakInGate : u32 {
    kBreakInGateOpen = 0,      // nothing asked for
    kBreakInGateRequested = 1, // a break-in is owed: the debug thread makes it when nothing holds it back
};

constexpr u32 kBreakInSettleMs = 100;
// While the program runs the debug thread looks this often for a break asked for.
constexpr u32 kBreakInPollMs = 20;
constexpr u32 kBreakInOwedMaxMs = 1000;
// The stack reserved for the thread that asks the system for the break-in thread.
constexpr u32 kBreakInMakerStackBytes = 64 * 1024;
// A launched program's start that has given no debug event for this long is taken as hung (a library's
// start that never returns) and a break owed is made without waiting for the loader's breakpoint. A
// start that gives events is going on, however slowly a loaded machine runs it.
constexpr u32 kBreakInLoaderSilentMs = 2000;

// Asks the debug thread to break into the running target: it makes the break-in once no event of the
// program waits and the gate is open (within kBreakInPollMs), or stops at the program's next event.
// Returns true.
bool break_in_request(EngineState* state);

enum BreakInAsk : u32 {
    kBreakInAsked = 0,          // a break-in is owed; its stop follows
    kBreakInAnsweredByStop = 1, // a stop was being entered, or is: it is the break's stop, nothing was asked
};
// The UI thread asks for a break of the target it found running: the user's (its stop reported), or
// the debugger's own (internal: the stop is reported by no event). A stop that the debug thread is
// entering meanwhile answers it instead of a break-in, which would otherwise stop the program again
// after the next continue.
BreakInAsk break_in_ask(EngineState* state, bool internal);

// The debug thread, before a launched program's first continue: break-ins wait for its loader.
void break_in_wait_for_loader(DebugLoop* loop);
// The debug thread, held at a launched program's loader breakpoint: break-ins may be made from here
// on (a break asked for before is answered by a stop at this breakpoint).
void break_in_loader_reached(DebugLoop* loop);
// The debug thread took an event: while it holds an exception event break-ins wait.
void break_in_note_event(DebugLoop* loop, u32 event_code);
// The debug thread is about to continue its event: after an exception event break-ins wait a while.
void break_in_note_continue(DebugLoop* loop, u32 event_code);
// The debug thread has continued its event: a break-in owed for too long is made now. Returns true
// when it made one.
bool break_in_after_continue(DebugLoop* loop);
// True when a break asked for waits for the gate, to be answered by a stop at the event held now.
bool break_in_owed(const DebugLoop* loop);
// Any stop: it answers a break asked for, and break-ins wait until its event is continued.
void break_in_settle_at_stop(DebugLoop* loop);
// How long the debug thread may wait for its next event before it looks at the gate again.
DWORD break_in_event_wait_ms(const DebugLoop* loop);
// The wait for an event timed out: once the gate is due to open, it opens and the owed break-in is
// made. Returns true when it made one.
bool break_in_wait_timed_out(DebugLoop* loop);
