#pragma once
// The engine interface for the UI thread: code breakpoints (by address, function or source line,
// pending until a module provides them), processor breakpoints in the four debug-register slots,
// their conditions, and the overloads of a function name. Valid while running and while stopped.
#include "engine/state/engine_state.h"

// Binds a breakpoint at an address (with *run_to set, places the one-shot breakpoint of a run-to
// instead and outputs nothing); returns 0 with the new location, 20 with the one already there, 37
// when no module's section holds the address, 1 for a null state.
u32 engine_add_breakpoint_at_address(EngineState* state, u64 address, u8* run_to, BreakpointLocation** out_location);
// Binds a breakpoint at a function's first instruction (the overload key picks an overload by its
// argument list); returns 0 with the location, 19 with a pending location when no module has the
// function, 20 with the existing location, 1 for a null argument.
u32 engine_add_breakpoint_at_function(EngineState* state, void* reserved, const char* name, u32 overload_key,
                                      u8* run_to, BreakpointLocation** out_location);
// Binds a breakpoint at the first code of a source line (or the next lines with code); returns as
// engine_add_breakpoint_at_function.
u32 engine_add_breakpoint_at_file_line(EngineState* state, void* reserved, const char* path, u32 line, u8* run_to,
                                       BreakpointLocation** out_location);
// Takes back the one-shot breakpoint that a run to a location placed (*run_to set above) when that run
// does not go ahead, its byte restored; a step's one-shot breakpoint stays. Returns 0, 1 for a null state.
u32 engine_cancel_run_to(EngineState* state);
// Removes a location, its byte restored; returns 0, 18 when it is not in the active list, 1 for a
// null state.
u32 engine_remove_breakpoint(EngineState* state, BreakpointLocation* location);
// Replaces the location's condition with the parse of text (empty: none); returns 0, 24 when the
// text does not parse (the location then has none), 1 for a null argument.
u32 engine_set_breakpoint_condition(EngineState* state, BreakpointLocation* location, const char* text);
// Returns 0 with the location's bound address and source location, 1 for a null location.
u32 engine_get_breakpoint_location(EngineState* state, BreakpointLocation* location, u64* out_address,
                                   SourceLocation* out_source);
// Copies the file name of the module the location is bound in (empty while it is pending), cut to fit
// capacity bytes; returns 0, 1 for a null argument or a capacity of 0.
u32 engine_get_breakpoint_module(EngineState* state, BreakpointLocation* location, char* out, u32 capacity);

// Takes a free slot for an access of size bytes (0 write, 1 read or write, 2 execute), breaking in
// when running; returns 0 with the slot, 22 when every slot is in use, 1 for a size other than 1, 2,
// 4 or 8, address 0, or execute with a size other than 1.
u32 engine_add_processor_breakpoint(EngineState* state, u64 address, u32 size, u32 access, HardwareSlot** out_slot);
// Frees a slot, breaking in when running; returns 0, or 1 for a slot that is not one of the state's.
u32 engine_clear_processor_breakpoint(EngineState* state, HardwareSlot* slot);
// As engine_set_breakpoint_condition for a processor-breakpoint slot.
u32 engine_set_processor_breakpoint_condition(EngineState* state, HardwareSlot* slot, const char* text);

constexpr u32 kFunctionOverloadTextSize = 256;

// One overload of a function name: its argument-list type and "<return type> <name>(<arguments>)".
struct FunctionOverloadEntry {
    u32 argument_list;
    char text[kFunctionOverloadTextSize];
};
static_assert(sizeof(FunctionOverloadEntry) == 260, "an overload entry is 260 bytes");

// Lists the overloads of a name in the first module that has it, at most max of them; returns 0 with
// the count (0 for max <= 0), 17 when no module has the name, 1 for a null argument.
u32 engine_get_function_overloads(EngineState* state, void* reserved, const char* name, FunctionOverloadEntry* out,
                                  i32 max, u32* out_count);
