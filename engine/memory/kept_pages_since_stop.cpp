// Which stops may take the last stop's comparisons of the kept pages. A kept page was write-protected
// when it was kept; the target can change it only by a system call (a new protection, a write through
// the system) or, once it made the page writable, by a store. An instruction step of the only thread
// that may run executes one instruction: when that instruction is no system call, stores into no kept
// page and its step is reported where it leads, every kept page is as the last stop saw it, and the
// page at the instruction pointer need not be read again. Anything else (a free run, another thread
// that may run, an event other than the expected step) compares the pages afresh at the next stop.
#include "engine/memory/kept_image_pages.h"

#include "engine/disasm/disasm_decoder.h"
#include "foundation/memory_view.h"
#include "foundation/result_codes.h"
#include "engine/run/thread_record.h"
#include "engine/state/engine_state.h"

// A store's range is widened by this much on each side: the decoder's implicit stack operands (push,
// call) name the stack pointer, not always the slot the store reaches.
constexpr u64 kStoreMargin = 64;
// Stores larger than this, or of no stated size (save areas), count as reaching anywhere.
constexpr u64 kMostStoreBytes = 4096;

// The value of a general register as an address component; false for any other register.
static bool address_register_value(const CONTEXT* context, ZydisRegister reg, u64 instruction_end, u64* out) {
    if (reg == ZYDIS_REGISTER_NONE) {
        *out = 0;
        return true;
    }
    if (reg == ZYDIS_REGISTER_RIP || reg == ZYDIS_REGISTER_EIP) {
        *out = reg == ZYDIS_REGISTER_EIP ? instruction_end & 0xFFFFFFFFull : instruction_end;
        return true;
    }
    const DWORD64* const registers[] = {&context->Rax, &context->Rcx, &context->Rdx, &context->Rbx,
                                        &context->Rsp, &context->Rbp, &context->Rsi, &context->Rdi,
                                        &context->R8,  &context->R9,  &context->R10, &context->R11,
                                        &context->R12, &context->R13, &context->R14, &context->R15};
    if (reg >= ZYDIS_REGISTER_RAX && reg <= ZYDIS_REGISTER_R15) {
        *out = *registers[reg - ZYDIS_REGISTER_RAX];
        return true;
    }
    if (reg >= ZYDIS_REGISTER_EAX && reg <= ZYDIS_REGISTER_R15D) {
        *out = *registers[reg - ZYDIS_REGISTER_EAX] & 0xFFFFFFFFull;
        return true;
    }
    return false;
}

// True when the instruction's stores (explicit or implied) can be placed and none reaches a kept page;
// their ranges, widened, are added to the record.
static bool stores_miss_kept_pages(EngineState* state, const CONTEXT* context, const ZydisDecodedInstruction& instruction,
                                   const ZydisDecodedOperand* operands, KeptPagesSinceStop* record) {
    u64 end_of_instruction = context->Rip + instruction.length;
    for (u8 i = 0; i < instruction.operand_count && i < ZYDIS_MAX_OPERAND_COUNT; i++) {
        const ZydisDecodedOperand& operand = operands[i];
        if (operand.type != ZYDIS_OPERAND_TYPE_MEMORY || !(operand.actions & ZYDIS_OPERAND_ACTION_MASK_WRITE)) continue;
        if (operand.mem.type != ZYDIS_MEMOP_TYPE_MEM) return false; // vector-indexed stores
        // Stores relative to the thread's own blocks (fs, gs) have bases the context does not hold.
        if (operand.mem.segment == ZYDIS_REGISTER_FS || operand.mem.segment == ZYDIS_REGISTER_GS) return false;
        u64 size = operand.size / 8;
        if (size == 0 || size > kMostStoreBytes) return false;
        u64 base = 0, index = 0;
        if (!address_register_value(context, operand.mem.base, end_of_instruction, &base) ||
            !address_register_value(context, operand.mem.index, end_of_instruction, &index))
            return false;
        u64 address = base + index * operand.mem.scale + static_cast<u64>(operand.mem.disp.value);
        if (instruction.address_width == 32) address &= 0xFFFFFFFFull;
        u64 start = address > kStoreMargin ? address - kStoreMargin : 0;
        u64 end = address + size + kStoreMargin;
        if (end < address) end = ~0ull;
        if (kept_pages_hold_any(state, start, end)) return false;
        if (record->store_count < kKeptStoreRanges) {
            record->store_start[record->store_count] = start;
            record->store_end[record->store_count++] = end;
        } else {
            record->stores_overflowed = 1;
        }
    }
    return true;
}

// Where one instruction's single step may be reported; false for instructions that may run other code
// before the step is reported (system calls, interrupts, transfers through a register or memory) or
// change memory beyond their operands.
static bool step_destinations(const ZydisDecodedInstruction& instruction, const ZydisDecodedOperand* operands, u64 ip,
                              KeptPagesSinceStop* out) {
    switch (instruction.meta.category) {
    case ZYDIS_CATEGORY_RET:
    case ZYDIS_CATEGORY_SYSCALL:
    case ZYDIS_CATEGORY_SYSRET:
    case ZYDIS_CATEGORY_INTERRUPT:
    case ZYDIS_CATEGORY_SYSTEM:
    case ZYDIS_CATEGORY_IO:
    case ZYDIS_CATEGORY_IOSTRINGOP:
    case ZYDIS_CATEGORY_SCATTER:
    case ZYDIS_CATEGORY_XSAVE:
    case ZYDIS_CATEGORY_XSAVEOPT:
    case ZYDIS_CATEGORY_SGX:
    case ZYDIS_CATEGORY_VTX:
    case ZYDIS_CATEGORY_UINTR:
        return false;
    default: break;
    }
    // A nesting enter copies frame pointers the decoder does not list as stores.
    if (instruction.mnemonic == ZYDIS_MNEMONIC_ENTER) return false;
    u64 next = ip + instruction.length;
    bool branch = instruction.meta.category == ZYDIS_CATEGORY_CALL || instruction.meta.category == ZYDIS_CATEGORY_COND_BR ||
                  instruction.meta.category == ZYDIS_CATEGORY_UNCOND_BR;
    out->destination_count = 0;
    if (!branch) {
        out->destinations[out->destination_count++] = next;
        return true;
    }
    const ZydisDecodedOperand* relative = nullptr;
    for (u8 i = 0; i < instruction.operand_count_visible && i < ZYDIS_MAX_OPERAND_COUNT; i++)
        if (operands[i].type == ZYDIS_OPERAND_TYPE_IMMEDIATE && operands[i].imm.is_relative) relative = &operands[i];
    ZyanU64 target = 0;
    if (!relative || !ZYAN_SUCCESS(ZydisCalcAbsoluteAddress(&instruction, relative, ip, &target))) return false;
    out->destinations[out->destination_count++] = target;
    // A call that is reported after it, not at its target, ran its callee.
    if (instruction.meta.category != ZYDIS_CATEGORY_CALL) out->destinations[out->destination_count++] = next;
    return true;
}

void kept_pages_note_event(EngineState* state, const DEBUG_EVENT* event) {
    KeptPagesSinceStop* since = &state->kept_pages.since_stop;
    bool expected = false;
    if (since->expecting_step && event->dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
        event->dwThreadId == since->thread_id &&
        event->u.Exception.ExceptionRecord.ExceptionCode == static_cast<DWORD>(EXCEPTION_SINGLE_STEP)) {
        u64 at = reinterpret_cast<u64>(event->u.Exception.ExceptionRecord.ExceptionAddress);
        for (u8 i = 0; i < since->destination_count && i < 2; i++) expected = expected || since->destinations[i] == at;
    }
    since->expecting_step = 0;
    if (!expected) since->unchanged = 0;
}

void kept_pages_note_continue(EngineState* state, bool other_code_may_run) {
    KeptPagesSinceStop* since = &state->kept_pages.since_stop;
    since->expecting_step = 0;
    if (!since->unchanged) return;
    since->unchanged = 0;
    if (other_code_may_run) return;
    // The one thread that runs: any other must be held by the engine.
    ThreadRecord* runner = nullptr;
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        if (t->suspended_by_engine || t->held_for_rearm) continue;
        if (runner) return;
        runner = t;
    }
    if (!runner) return;
    const CONTEXT* context = thread_current_slot(runner)->context;
    if (!context || !(context->EFlags & kEflagsTrap)) return;
    u8 bytes[kMaxInstructionLength];
    u64 size = kMaxInstructionLength;
    // Only kept bytes are decoded: code elsewhere is compared at every stop anyway, and a read here
    // would cost what this saves.
    if (!kept_pages_peek(state, context->Rip, bytes, size)) {
        u64 to_page_end = kMemoryViewPageSize - (context->Rip & (kMemoryViewPageSize - 1));
        if (to_page_end >= size) return;
        size = to_page_end;
        if (!kept_pages_peek(state, context->Rip, bytes, size)) return;
    }
    ZydisDecoder decoder;
    disasm_init_decoder(&decoder);
    ZydisDecodedInstruction instruction;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, bytes, size, &instruction, operands))) return;
    // The stores of the steps since the stop are kept with this one's.
    KeptPagesSinceStop next = *since;
    if (!step_destinations(instruction, operands, context->Rip, &next)) return;
    if (!stores_miss_kept_pages(state, context, instruction, operands, &next)) return;
    if (next.thread_id && next.thread_id != runner->id) return;
    next.unchanged = 1;
    next.expecting_step = 1;
    next.thread_id = runner->id;
    *since = next;
}

static bool stored_to(const KeptPagesSinceStop* since, u64 start, u64 end) {
    for (u32 i = 0; i < since->store_count && i < kKeptStoreRanges; i++)
        if (since->store_start[i] < end && start < since->store_end[i]) return true;
    return false;
}

// Pages above the stack pointer carried at most: a walk rarely reaches further.
constexpr u64 kCarriedStackPages = 4 * kMemoryViewRunPages;

void kept_pages_carry_stack(EngineState* state, MemoryView* previous, MemoryView* current) {
    const KeptPagesSinceStop* since = &state->kept_pages.since_stop;
    ThreadRecord* thread = state->current_thread;
    if (!since->unchanged || since->stores_overflowed || !thread || thread->id != since->thread_id) return;
    if (!previous || !current || previous == current) return;
    const CONTEXT* context = thread_get_context(thread)->context;
    if (!context || thread->stack_base == 0 || thread->stack_base == ~0ull || context->Rsp >= thread->stack_base) return;
    u64 page = context->Rsp & ~(kMemoryViewPageSize - 1);
    u8 bytes[kMemoryViewPageSize];
    for (u64 n = 0; n < kCarriedStackPages && page < thread->stack_base; n++, page += kMemoryViewPageSize) {
        if (stored_to(since, page, page + kMemoryViewPageSize)) continue;
        if (memview_read_cached_only(previous, page, bytes, kMemoryViewPageSize, nullptr) != kResultOk) continue;
        memview_put_page(current, page, bytes);
    }
}
