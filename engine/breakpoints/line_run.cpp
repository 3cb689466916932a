#include "engine/breakpoints/line_run.h"

#include <string.h>

#include "engine/breakpoints/breakpoints.h"
#include "engine/breakpoints/stepping.h"
#include "engine/disasm/disasm.h"
#include "engine/disasm/disasm_decoder.h"
#include "engine/modules/module_lookup.h"
#include "engine/run/debug_loop.h"
#include "engine/run/stop_hooks.h"
#include "engine/stack/unwind.h"

// How control leaves one instruction of the line, as far as a free run cares.
enum LineRunFlow : u8 {
    kFlowNext,        // to the next instruction only
    kFlowBranch,      // to a direct target or the next instruction
    kFlowJump,        // to a direct target only
    kFlowCall,        // into a callee, which returns to the next instruction
    kFlowLook,        // somewhere only a single step tells (a return, an indirect branch, a system call)
    kFlowUnfit,       // no free run over it (undecodable, or an interrupt the program raises itself)
};

static bool line_run_writes_rip(const ZydisDecodedInstruction* instruction, const ZydisDecodedOperand* operands) {
    for (u8 i = 0; i < instruction->operand_count; i++) {
        const ZydisDecodedOperand& op = operands[i];
        if (op.type != ZYDIS_OPERAND_TYPE_REGISTER || !(op.actions & ZYDIS_OPERAND_ACTION_MASK_WRITE)) continue;
        if (op.reg.value == ZYDIS_REGISTER_RIP || op.reg.value == ZYDIS_REGISTER_EIP || op.reg.value == ZYDIS_REGISTER_IP)
            return true;
    }
    return false;
}

// Decodes the instruction at bytes (at address); its length and, for direct branches, the target.
static LineRunFlow line_run_flow(const u8* bytes, u64 size, u64 address, u32* length, u64* target) {
    ZydisDecoder decoder;
    disasm_init_decoder(&decoder);
    ZydisDecodedInstruction instruction;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    u64 window = size < kMaxInstructionLength ? size : kMaxInstructionLength;
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, bytes, window, &instruction, operands))) return kFlowUnfit;
    *length = instruction.length;
    bool direct = instruction.operand_count_visible > 0 && operands[0].type == ZYDIS_OPERAND_TYPE_IMMEDIATE &&
                  operands[0].imm.is_relative;
    ZyanU64 absolute = 0;
    if (direct && ZYAN_SUCCESS(ZydisCalcAbsoluteAddress(&instruction, &operands[0], address, &absolute))) *target = absolute;
    else direct = false;
    switch (instruction.meta.category) {
    case ZYDIS_CATEGORY_INTERRUPT: return kFlowUnfit;
    case ZYDIS_CATEGORY_CALL: return kFlowCall;
    case ZYDIS_CATEGORY_RET: return kFlowLook;
    case ZYDIS_CATEGORY_COND_BR: return direct ? kFlowBranch : kFlowLook;
    case ZYDIS_CATEGORY_UNCOND_BR: return direct ? kFlowJump : kFlowLook;
    default: return line_run_writes_rip(&instruction, operands) ? kFlowLook : kFlowNext;
    }
}

static bool line_run_is_start(const LineRun* run, u64 address) {
    if (address < run->start || address >= run->end) return false;
    u64 n = address - run->start;
    return (run->starts[n / 64] >> (n % 64)) & 1;
}

static LineRunPoint* line_run_add(LineRun* run, u64 address, u8 kind) {
    for (u32 i = 0; i < run->point_count; i++) {
        if (run->points[i].address == address) return &run->points[i]; // one exit reached several ways
    }
    if (run->point_count >= kLineRunMaxPoints) return nullptr;
    LineRunPoint* point = &run->points[run->point_count++];
    point->address = address;
    point->kind = kind;
    point->saved_byte = 0;
    point->planted = 0;
    point->call = 0;
    return point;
}

// True when no page of [start, end) can be written: code that the program may rewrite while it runs
// (made writable, or generated) is single-stepped, which sees each instruction as it is then.
static bool line_run_code_is_fixed(EngineState* state, u64 start, u64 end) {
    for (u64 at = start; at < end;) {
        MEMORY_BASIC_INFORMATION info = {};
        if (!VirtualQueryEx(state->process, reinterpret_cast<void*>(at), &info, sizeof(info))) return false;
        DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
        if (info.State != MEM_COMMIT || (info.Protect & writable)) return false;
        u64 region_end = reinterpret_cast<u64>(info.BaseAddress) + info.RegionSize;
        if (region_end <= at) return false;
        at = region_end;
    }
    return true;
}

// Decodes the step's range once: where a free run must stop (exits) and look (single steps).
// False when no free run over it is sound.
static bool line_run_plan(EngineState* state, LineRun* run, u32 step_mode) {
    run->start = state->step_range_start;
    run->end = state->step_range_end;
    run->point_count = 0;
    u64 size = run->end - run->start;
    if (run->end <= run->start || size > kLineRunMaxBytes) return false;
    if (!line_run_code_is_fixed(state, run->start, run->end)) return false;
    MemoryView* view = engine_current_view(state);
    u8* bytes = run->bytes;
    if (!view->read(run->start, bytes, size, nullptr, view->user)) return false;
    // The engine's own int3 bytes (a breakpoint of the user's in the line) are decoded as the program's.
    disasm_hide_breakpoints(state, run->start, bytes, size);
    memset(run->starts, 0, ((size + 63) / 64) * sizeof(u64));
    // First every instruction's start: a branch inside the range must land on one.
    for (u64 at = 0; at < size;) {
        u32 length = 0;
        u64 target = 0;
        if (line_run_flow(bytes + at, size - at, run->start + at, &length, &target) == kFlowUnfit) return false;
        run->starts[at / 64] |= 1ull << (at % 64);
        at += length;
        // An instruction that runs past the range's end is not the line's.
        if (at > size) return false;
    }
    for (u64 at = 0; at < size;) {
        u64 address = run->start + at;
        u32 length = 0;
        u64 target = 0;
        LineRunFlow flow = line_run_flow(bytes + at, size - at, address, &length, &target);
        bool falls_through = flow == kFlowNext || flow == kFlowBranch || (flow == kFlowCall && step_mode == 1);
        if (flow == kFlowLook || (flow == kFlowCall && step_mode != 1)) {
            LineRunPoint* look = line_run_add(run, address, kLineRunLook);
            if (!look) return false;
            look->call = flow == kFlowCall;
        }
        if (flow == kFlowBranch || flow == kFlowJump) {
            if (target >= run->start && target < run->end) {
                if (!line_run_is_start(run, target)) return false;
            } else if (!line_run_add(run, target, kLineRunExit)) {
                return false;
            }
        }
        at += length;
        if (falls_through && at == size && !line_run_add(run, run->end, kLineRunExit)) return false;
    }
    // By address, for the lookups at every hit.
    for (u32 i = 1; i < run->point_count; i++) {
        LineRunPoint moving = run->points[i];
        u32 j = i;
        while (j > 0 && run->points[j - 1].address > moving.address) {
            run->points[j] = run->points[j - 1];
            j--;
        }
        run->points[j] = moving;
    }
    return true;
}

LineRunPoint* line_run_point_at(EngineState* state, u64 address) {
    LineRun* run = &state->line_run;
    if (run->status != kLineRunPlanted) return nullptr;
    u32 lo = 0, hi = run->point_count;
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (run->points[mid].address < address) lo = mid + 1;
        else hi = mid;
    }
    return lo < run->point_count && run->points[lo].address == address ? &run->points[lo] : nullptr;
}

void line_run_release(EngineState* state) {
    LineRun* run = &state->line_run;
    run->free = run->look_pending = 0;
    if (run->status != kLineRunPlanted) return;
    u32 count = run->point_count;
    run->status = kLineRunPlanned;
    for (u32 i = 0; i < count; i++) {
        LineRunPoint* point = &run->points[i];
        if (!point->planted) continue;
        point->planted = 0;
        // A breakpoint the user set there since keeps the 0xCC (it took the saved byte over).
        if (bp_find_at_address(state, point->address)) continue;
        // A thread stepping over the put-back byte has the program's byte in place already.
        bool put_back = false;
        for (ThreadRecord* t = state->thread_head; t; t = t->next) put_back = put_back || t->rearm_address == point->address;
        if (!put_back) bp_write_code_byte(state, point->address, point->saved_byte);
        // A thread whose int3 here fired but is not handled yet finds the byte on record.
        bp_note_released(state, point->address);
    }
}

// Writes the plan's int3 bytes; false (nothing left planted) when one cannot go in.
static bool line_run_plant(EngineState* state, LineRun* run) REQUIRES(state->breakpoint_byte_lock) {
    MemoryView* view = engine_current_view(state);
    for (u32 i = 0; i < run->point_count; i++) {
        LineRunPoint* point = &run->points[i];
        point->planted = 0;
        BreakpointLocation* location = bp_find_at_address(state, point->address);
        if (location) {
            // The user's breakpoint there breaks already: it holds the byte.
            point->saved_byte = location->saved_byte;
            continue;
        }
        u8 byte = 0;
        bool ok = !bp_saved_byte_at(state, point->address).saved && view->read(point->address, &byte, 1, nullptr, view->user) &&
                  byte != kBreakpointByte && bp_write_code_byte(state, point->address, kBreakpointByte);
        if (!ok) {
            // Its status says planted while the points so far go back.
            run->status = kLineRunPlanted;
            run->point_count = i;
            line_run_release(state);
            return false;
        }
        point->saved_byte = byte;
        point->planted = 1;
    }
    run->status = kLineRunPlanted;
    return true;
}

// The frame the thread stands in at ip: its stack pointer and its caller's (the canonical frame
// address; 0 when the frame does not unwind).
static bool line_run_frame_of(EngineState* state, ThreadRecord* thread, u64 ip, u64* sp, u64* cfa) {
    ContextSlot* slot = thread_get_context(thread);
    if (!slot->context) return false;
    CONTEXT copy = *slot->context;
    *sp = copy.Rsp;
    *cfa = 0;
    MemoryView* view = engine_current_view(state);
    ModuleRecord* module = module_containing(state, ip);
    if (!module) return true;
    RUNTIME_FUNCTION* entry = unwind_find_runtime_function(view, module, ip);
    if (!entry) {
        *cfa = copy.Rsp + 8; // a leaf function: the return address is on top of the stack
        return true;
    }
    copy.Rip = ip;
    UnwindCodeReader reader = {view, 0};
    u64 establisher = 0;
    void* handler = nullptr;
    if (unwind_virtual_unwind(state, module->base, ip, entry, &copy, nullptr, &establisher, nullptr, &handler,
                              &reader) == kUnwindOk)
        *cfa = copy.Rsp;
    return true;
}

// True when the thread, at ip, stands in the frame the step runs in (not a deeper call of the same
// function, nor a caller it unwound to).
static bool line_run_in_step_frame(EngineState* state, ThreadRecord* thread, u64 ip) {
    LineRun* run = &state->line_run;
    u64 sp = 0, cfa = 0;
    if (!line_run_frame_of(state, thread, ip, &sp, &cfa)) return false;
    if (cfa && run->frame_cfa) return cfa == run->frame_cfa;
    return sp == run->frame_sp;
}

void line_run_reset(EngineState* state) {
    LineRun* run = &state->line_run;
    run->status = kLineRunUnplanned;
    run->free = run->look_pending = 0;
    run->single_steps = 0;
    run->point_count = 0;
    run->frame_sp = run->frame_cfa = 0;
}

bool line_run_try(EngineState* state, ThreadRecord* thread, u64 address) {
    LineRun* run = &state->line_run;
    if (!thread || (state->step_mode != 1 && state->step_mode != 2)) return false;
    if (++run->single_steps <= state->line_run_after || run->status == kLineRunUnfit) return false;
    if (run->status == kLineRunUnplanned)
        run->status = line_run_plan(state, run, state->step_mode) ? kLineRunPlanned : kLineRunUnfit;
    if (run->status == kLineRunUnfit) return false;
    if (!line_run_is_start(run, address)) {
        // An indirect branch into the middle of what was decoded: the rest is single-stepped.
        line_run_release(state);
        run->status = kLineRunUnfit;
        return false;
    }
    for (u32 i = 0; i < run->point_count; i++) {
        if (run->points[i].address == address) return false; // a look: single-stepped
    }
    if (run->status == kLineRunPlanned && !line_run_plant(state, run)) {
        run->status = kLineRunUnfit;
        return false;
    }
    if (!line_run_frame_of(state, thread, address, &run->frame_sp, &run->frame_cfa)) return false;
    ContextSlot* slot = thread_get_context(thread);
    if (slot->context->EFlags & kEflagsTrap) {
        slot->context->EFlags &= ~kEflagsTrap;
        thread_defer_commit(thread);
    }
    run->free = 1;
    run->look_pending = 0;
    return true;
}

bool line_run_passes_single_step(EngineState* state, ThreadRecord* thread) {
    LineRun* run = &state->line_run;
    if (run->look_pending) {
        run->look_pending = 0;
        return false;
    }
    return run->free != 0;
}

static void line_run_back_onto(ThreadRecord* thread, u64 address, bool trap) {
    ContextSlot* slot = thread_get_context(thread);
    if (!slot->context) return;
    slot->context->Rip = address;
    if (trap) slot->context->EFlags |= kEflagsTrap;
    thread_defer_commit(thread);
}

u8 line_run_on_hit(EngineState* state, ThreadRecord* thread, u64 address, bool* handled) {
    *handled = false;
    LineRun* run = &state->line_run;
    LineRunPoint* point = line_run_point_at(state, address);
    if (!point || !thread) return 0;
    bool users = !point->planted;
    bool step_thread = run->free && thread->id == state->step_thread_id;
    if (step_thread && line_run_in_step_frame(state, thread, address)) {
        if (point->kind == kLineRunExit) {
            // Where the single steps would have stopped: before the instruction, a breakpoint of the
            // user's on it included (the resume steps over that one).
            line_run_back_onto(thread, address, false);
            *handled = true;
            u32 reason = state->step_mode == 2 ? kStopStepInto : kStopStepOver;
            bp_clear_step_state(state);
            dbg_post_stop(state, reason, address, 0);
            return 1;
        }
        // The instruction is single-stepped, as every one was before: the step goes on from where it leads.
        run->free = 0;
        run->look_pending = 1;
        // A step into enters the callee of a call it single-steps (and passes its jump thunks).
        if (state->step_mode == 2) state->last_instruction_was_call = point->call;
        if (users) return 0; // the user's breakpoint acts first; its step over the byte is the look's
        line_run_back_onto(thread, address, true);
        bp_begin_rearm(state, thread, address);
        *handled = true;
        return 0;
    }
    if (users) return 0;
    // Another thread, or a deeper call of the function (recursion): it runs the real instruction and
    // goes on, the int3 back after its single step.
    line_run_back_onto(thread, address, true);
    bp_begin_rearm(state, thread, address);
    *handled = true;
    return 0;
}
