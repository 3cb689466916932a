#pragma once
// The engine interface for the UI thread: the events the debug thread reports, popped once per pass
// of the main loop until the ring is empty.
#include "engine/state/engine_event.h"
#include "engine/state/engine_state.h"

// Copies the oldest unread event into out (kind 0 when the ring is empty); returns 0, or 1 for a null
// state.
u32 engine_pop_event(EngineState* state, EngineEvent* out);
// The events the ring had no room for since the last call, per kind (out_counts: one count per
// kind, 0 to 14); returns their sum and starts counting anew.
u32 engine_take_lost_events(EngineState* state, u32 out_counts[kEngineEventKindCount]);
