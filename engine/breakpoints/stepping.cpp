#include "engine/breakpoints/stepping.h"

#include "engine/breakpoints/breakpoints.h"
#include "engine/breakpoints/line_run.h"
#include "engine/breakpoints/processor_breakpoints.h"
#include "engine/interface/run_interface.h"
#include "engine/modules/module_lookup.h"
#include "engine/run/debug_loop.h"
#include "engine/run/stop_hooks.h"
#include "engine/stack/unwind.h"
#include "symbols/line_queries.h"

bool step_is_rep_string_instruction(const ZydisDecodedInstruction* instruction) {
    return disasm_is_rep_string(instruction);
}

bool step_is_call_or_rep(MemoryView* view, u64 address, u32* out_length) {
    ZydisDecodedInstruction instruction;
    if (!disasm_decode_at(view, address, &instruction)) return false;
    if (out_length) *out_length = instruction.length;
    return disasm_is_call(&instruction) || step_is_rep_string_instruction(&instruction);
}

static void step_set_trap(ThreadRecord* thread) {
    if (!thread) return;
    ContextSlot* slot = thread_get_context(thread);
    if (!slot->context) return;
    slot->context->EFlags |= kEflagsTrap;
    thread_defer_commit(thread);
}

// The address range of the line record covering the address; false when there is none.
static bool step_line_range(EngineState* state, u64 address, u64* start, u64* end) {
    ModuleRecord* module = module_containing(state, address);
    SectionOffset place = {};
    if (!module || image_address_to_section(module, address, &place) != 0) return false;
    const LineRecord* record = module_line_at(module, place);
    if (!record || record->section == 0 || record->section > static_cast<u32>(module->section_count)) return false;
    *start = module->base + module->sections[record->section - 1].VirtualAddress + record->offset;
    *end = *start + record->length;
    return true;
}

static void step_end(EngineState* state, u32 reason, u64 address) REQUIRES(state->breakpoint_byte_lock) {
    bp_clear_step_state(state);
    dbg_post_stop(state, reason, address, 0);
}

u32 step_begin(EngineState* state, u8 over, u8 by_instruction) {
    ThreadRecord* thread = state->current_thread;
    if (!thread) return kResultNoCurrentThread;
    ContextSlot* slot = thread_get_context(thread);
    if (!slot->context) return kResultNoThreadContext;
    CONTEXT* context = slot->context;
    u64 ip = context->Rip;
    u64 start = ip, end = ip;
    if (!by_instruction) {
        u64 s = 0, e = 0;
        if (step_line_range(state, ip, &s, &e)) {
            start = s;
            end = e;
        }
    }
    context->EFlags |= kEflagsTrap;
    if (dbg_prepare_resume(state, thread)) {
        // It stepped over the program's own breakpoint instruction: that is the whole step, and its stop
        // is made by the debug thread for the place it moved to.
        context->EFlags &= ~kEflagsTrap;
        thread_commit_context(thread);
        dbg_stop_in_place(state, over ? kStopStepOver : kStopStepInto);
        return kResultOk;
    }
    state->step_range_start = start;
    state->step_range_end = end;
    line_run_reset(state);
    state->step_mode = over ? 1 : 2;
    state->step_thread_id = thread->id;
    state->stepping_over_call = state->last_instruction_was_call = 0;
    MemoryView* view = engine_current_view(state);
    ZydisDecodedInstruction instruction;
    bool decoded = disasm_decode_at(view, ip, &instruction);
    if (!over) {
        state->last_instruction_was_call = decoded && disasm_is_call(&instruction);
    } else if (decoded && (disasm_is_call(&instruction) || step_is_rep_string_instruction(&instruction))) {
        if (bp_set_temp_breakpoint(state, ip + instruction.length, context->Rsp)) {
            state->stepping_over_call = 1;
            state->last_instruction_was_call = 1;
            // The thread runs to the one-shot breakpoint; no single step on the way.
            context->EFlags &= ~kEflagsTrap;
            if (thread->rearm_address) context->EFlags |= kEflagsTrap; // the put-back byte comes first
            thread_defer_commit(thread);
        } else {
            TicketLockGuard bytes(&state->breakpoint_byte_lock);
            bp_clear_step_state(state);
        }
    }
    engine_request_resume(state);
    return kResultOk;
}

u8 step_line_continue(EngineState* state, u64 address) {
    if (state->stepping_over_call) return 0;
    ThreadRecord* thread = state->current_thread;
    if (address >= state->step_range_start && address < state->step_range_end) {
        // Past its first instruction a line runs through to where it leaves its range.
        if (line_run_try(state, thread, address)) return 0;
        u32 length = 0;
        if (step_is_call_or_rep(engine_current_view(state), address, &length)) {
            ContextSlot* slot = thread ? thread_get_context(thread) : nullptr;
            u64 sp = slot && slot->context ? slot->context->Rsp : 0;
            if (sp && bp_set_temp_breakpoint(state, address + length, sp)) state->stepping_over_call = 1;
            else bp_clear_step_state(state);
        } else {
            step_set_trap(thread);
        }
        return 0;
    }
    step_end(state, kStopStepOver, address);
    return 1;
}

u8 step_into_continue(EngineState* state, ThreadRecord* thread, u64 address) {
    MemoryView* view = engine_current_view(state);
    ZydisDecodedInstruction instruction;
    if (state->last_instruction_was_call) {
        // Jump thunks between the call and its target are passed.
        if (disasm_decode_at(view, address, &instruction) && disasm_is_unconditional_branch(&instruction)) {
            step_set_trap(thread);
            return 0;
        }
        step_end(state, kStopStepInto, address);
        return 1;
    }
    if (address < state->step_range_start || address >= state->step_range_end) {
        step_end(state, kStopStepInto, address);
        return 1;
    }
    if (line_run_try(state, thread, address)) return 0;
    bool decoded = disasm_decode_at(view, address, &instruction);
    if (decoded && step_is_rep_string_instruction(&instruction)) {
        if (bp_set_temp_breakpoint(state, address + instruction.length, 0)) {
            state->stepping_over_call = 1;
        } else {
            bp_clear_step_state(state);
            step_set_trap(thread);
        }
        return 0;
    }
    if (decoded && disasm_is_call(&instruction)) state->last_instruction_was_call = 1;
    step_set_trap(thread);
    return 0;
}

u8 dbg_on_single_step(EngineState* state, ThreadRecord* thread, u64 address) {
    // A removal on another thread comes before or after the byte is written back, never between the
    // test for its breakpoint and the write (which would leave a 0xCC nobody owns).
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    bool engine_trap = thread && thread->trap_by_engine;
    if (thread) thread->trap_by_engine = 0;
    if (thread && thread->rearm_address) {
        ZydisDecodedInstruction instruction;
        if (address == thread->rearm_address && disasm_decode_at(engine_current_view(state), address, &instruction) &&
            step_is_rep_string_instruction(&instruction)) {
            // One repetition done and more to come: the byte stays put back until the whole
            // instruction has run, so that it stops neither at every repetition nor single-steps them.
            bp_plant_rearm_resume(state, thread, address + instruction.length);
            return 0;
        }
        bp_finish_rearm(state, thread);
    }
    if (state->rearm_one_shot && thread && thread->id == state->step_thread_id) {
        // A step out's first step: its one-shot 0xCC goes in now that the thread has left the address.
        state->rearm_one_shot = 0;
        if (state->one_shot_address) bp_write_code_byte(state, state->one_shot_address, kBreakpointByte);
        return 0;
    }
    u8 matched = 0;
    if (thread && hwbp_check_hit(state, thread, address, &matched)) return kSingleStepStop;
    // A trap the engine did not set, on no processor breakpoint of its own, was raised by the program
    // (its trap flag, its debug registers): it is the program's to handle.
    if (!engine_trap && !matched) return kSingleStepForeign;
    if (!thread || thread->id != state->step_thread_id) return kSingleStepHandled;
    switch (state->step_mode) {
    case 1:
        if (matched && state->one_shot_address) return 0;
        if (line_run_passes_single_step(state, thread)) return 0;
        return step_line_continue(state, address);
    case 2:
        if (line_run_passes_single_step(state, thread)) return 0;
        return step_into_continue(state, thread, address);
    default: return 0;
    }
}

u32 step_out_begin(EngineState* state) {
    ThreadRecord* thread = state->current_thread;
    if (!thread) return kResultNoCurrentThread;
    ContextSlot* slot = thread_get_context(thread);
    if (!slot->context) return kResultNoThreadContext;
    CONTEXT copy = *slot->context;
    MemoryView* view = engine_current_view(state);
    u64 return_address = 0, expected_sp = 0;
    ModuleRecord* module = module_containing(state, copy.Rip);
    if (module) {
        RUNTIME_FUNCTION* entry = unwind_find_runtime_function(view, module, copy.Rip);
        if (entry) {
            UnwindCodeReader reader = {view, 0};
            u64 establisher = 0;
            void* handler = nullptr;
            if (unwind_virtual_unwind(state, module->base, copy.Rip, entry, &copy, nullptr, &establisher, nullptr,
                                      &handler, &reader) == kUnwindOk) {
                return_address = copy.Rip;
                expected_sp = copy.Rsp;
            }
        } else if (!memview_read(view, copy.Rsp, &return_address, 8, nullptr)) {
            return_address = 0; // a leaf function: its return address is on top of the stack
        }
    }
    if (!return_address) return kResultNoReturnAddress;
    {
        TicketLockGuard bytes(&state->breakpoint_byte_lock);
        // The byte is read with no one-shot 0xCC of an earlier step in place.
        bp_clear_temp_breakpoint(state);
        u8 byte = 0;
        if (!view->read(return_address, &byte, 1, nullptr, view->user)) return kResultNoReturnAddress;
        // A breakpoint already there stops the thread when the function returns (a location's byte
        // may be put back for a thread's step over it just now).
        if (byte != kBreakpointByte && !bp_find_at_address(state, return_address)) {
            state->one_shot_address = return_address;
            state->one_shot_saved_byte = byte;
            state->one_shot_stack_pointer = expected_sp;
            state->rearm_one_shot = 1;
            state->step_mode = 3;
            state->step_thread_id = thread->id;
            step_set_trap(thread);
        }
    }
    engine_request_resume(state);
    return kResultOk;
}

// The stopped test of the step requests: 1 stopped, 0 running (nothing to do), else a result.
static u32 step_request(EngineState* state, u8 over, u8 by_instruction, bool out) {
    if (!state) return kResultBadArgument;
    int stopped = engine_stopped_state(state);
    if (stopped < 0) return kResultStoppedTestFailed;
    if (stopped == 0) return kResultOk;
    return out ? step_out_begin(state) : step_begin(state, over, by_instruction);
}

u32 engine_step_over_by_line(EngineState* state) { return step_request(state, 1, 0, false); }
u32 engine_step_over_by_instruction(EngineState* state) { return step_request(state, 1, 1, false); }
u32 engine_step_into_by_line(EngineState* state) { return step_request(state, 0, 0, false); }
u32 engine_step_into_by_instruction(EngineState* state) { return step_request(state, 0, 1, false); }
u32 engine_step_out(EngineState* state) { return step_request(state, 0, 0, true); }
