#pragma once
// Debug registers of the target's threads, driven by the four processor-breakpoint slots.
#include "engine/state/engine_state.h"

// Writes one slot into one thread's debug registers.
void hwbp_apply_to_thread(EngineState* state, ThreadRecord* thread, HardwareSlot* slot);
// Drains the command ring (debug thread, after every command wait).
void hwbp_apply_commands(EngineState* state);
// Clears every slot's debug registers in every thread (ending a run); false when a thread refused.
bool hwbp_clear_all_threads(EngineState* state);
