#include "engine/run/break_in_gate.h"

bool break_in_request(EngineState* state) {
    u32 gate = kBreakInGateClosed;
    if (state->break_in_gate.compare_exchange_strong(gate, kBreakInGateRequested)) return true;
    if (gate == kBreakInGateRequested) return true; // one break-in answers every request before it
    return DebugBreakProcess(state->process) != 0;
}

bool break_in_open_gate(EngineState* state) {
    if (state->break_in_gate.exchange(kBreakInGateOpen) != kBreakInGateRequested) return false;
    DebugBreakProcess(state->process);
    return true;
}
