#pragma once
// The engine operations that the UI thread calls: starting and ending a run, running and
// stopping, threads and registers, memory.
#include "engine/debug_thread.h"
#include "engine/engine_state.h"

constexpr DWORD kBreakInWaitMs = 2500;

// The context and extended-state areas of one register-context slot (null when absent).
struct RegisterAreas {
    CONTEXT* context;
    void* sse;
    void* avx;
    void* avx512_upper_zmm;
    void* avx512_zmm16_31;
    void* opmask;
};

u32 engine_create_process(LaunchParams* params, EngineNotifier* notifier, EngineState** out_state,
                          u32* out_process_id, u64* out_entry_point);
u32 engine_attach_to_process(u32 process_id, EngineNotifier* notifier, EngineState** out_state);
u32 engine_detach(EngineState* state);
u32 engine_terminate_process(EngineState* state, u32 exit_code);
u32 engine_release_session_memory(EngineState* state);
u32 engine_release_module(EngineState* state, ModuleRecord* module);
// The user's text for a failed start (attach maps 12 to the general text).
const char* engine_start_result_text(u32 result, bool attach);

// The stopped event tested without waiting: 1 stopped, 0 running, -1 the test failed.
int engine_stopped_state(EngineState* state);
// Waits at most timeout_ms for the target to be stopped: 0 stopped, 26 still running, 37 the wait
// failed, 1 null state. A stop event is posted before the debug thread has entered the stopped state.
u32 engine_wait_until_stopped(EngineState* state, u32 timeout_ms);

u32 engine_continue_execution(EngineState* state);
u32 engine_break_execution(EngineState* state);
u32 engine_is_target_running(EngineState* state, u8* out_running);
u32 engine_set_instruction_pointer(EngineState* state, u64 address);
// The address of a source line: the first module in load order whose line tables have the file
// (case and slash direction folded) and a line record for it; 0 when none.
u64 engine_address_of_file_line(EngineState* state, const char* path, u32 line);
// Sets the instruction pointer to the address of a source line: 26 running, 37 no current thread,
// 23 no module has the line.
u32 engine_set_next_statement_at_file_line(EngineState* state, const char* path, u32 line);

u32 engine_get_current_thread(EngineState* state, ThreadRecord** out_thread);
u32 engine_set_current_thread(EngineState* state, u32 thread_id);
u32 engine_toggle_thread_frozen(EngineState* state, u32 thread_id);
u32 engine_toggle_thread_solo(EngineState* state, u32 thread_id);
u32 engine_set_current_frame(EngineState* state, u32 index);
u32 engine_set_collapse_repeated_frames(EngineState* state, u8 on);
u32 engine_get_registers(EngineState* state, ThreadRecord* thread, RegisterAreas* out);
u32 engine_get_previous_registers(EngineState* state, ThreadRecord* thread, RegisterAreas* out);
u32 engine_read_register_bytes(EngineState* state, ThreadRecord* thread, u16 offset, u64 size, void* out);
u32 engine_read_previous_register_bytes(EngineState* state, ThreadRecord* thread, u16 offset, u64 size, void* out);

u32 engine_read_memory(EngineState* state, u64 address, void* buffer, u64 size, u64* out_count);
u32 engine_read_previous_memory(EngineState* state, u64 address, void* buffer, u64 size, u64* out_count);
// The whole page holding the address, read through the current view; an executable page shows the
// program's own bytes where breakpoint bytes stand. out_page holds 4096 bytes. 37 unreadable.
u32 engine_read_page_unpatched(EngineState* state, u64 page_address, u8* out_page);
u32 engine_write_memory(EngineState* state, u64 address, u64 value, u64 size);
u32 engine_write_bitfield(EngineState* state, u64 address, u64 value, u64 size, u32 bit_width, u32 bit_offset);

constexpr u32 kFunctionOverloadTextSize = 256;

// One overload of a function name: its argument-list type and "<return type> <name>(<arguments>)".
struct FunctionOverloadEntry {
    u32 argument_list;
    char text[kFunctionOverloadTextSize];
};
static_assert(sizeof(FunctionOverloadEntry) == 260, "an overload entry is 260 bytes");

// The overloads of a name in the first module that has it, at most max of them: 17 when no module
// has the name; count 0 for max <= 0.
u32 engine_get_function_overloads(EngineState* state, void* reserved, const char* name, FunctionOverloadEntry* out,
                                  i32 max, u32* out_count);
