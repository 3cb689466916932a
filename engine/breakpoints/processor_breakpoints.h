#pragma once
// Processor breakpoints: taking and freeing the four slots (UI thread) and their hits (debug thread).
// The debug registers themselves are written by hardware_breakpoints.cpp.
#include "engine/state/engine_state.h"
#include "foundation/result_codes.h"

constexpr u32 kBreakInForSlotMs = 1000;
constexpr u32 kEflagsResume = 0x10000;

u32 hwbp_add(EngineState* state, u64 address, u32 size, u32 access, HardwareSlot** out_slot);
u32 hwbp_clear_slot(EngineState* state, HardwareSlot* slot);
// At a single-step exception: matched tells whether a debug-register status bit was set; 1 = stop.
// The caller holds breakpoint_byte_lock (a stop drops the one-shot breakpoint).
u8 hwbp_check_hit(EngineState* state, ThreadRecord* thread, u64 address, u8* out_matched)
    REQUIRES(state->breakpoint_byte_lock);
