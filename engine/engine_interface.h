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

u32 engine_continue_execution(EngineState* state);
u32 engine_break_execution(EngineState* state);
u32 engine_is_target_running(EngineState* state, u8* out_running);
u32 engine_set_instruction_pointer(EngineState* state, u64 address);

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
u32 engine_write_memory(EngineState* state, u64 address, u64 value, u64 size);
u32 engine_write_bitfield(EngineState* state, u64 address, u64 value, u64 size, u32 bit_width, u32 bit_offset);
