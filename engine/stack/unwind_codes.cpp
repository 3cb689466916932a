// Undoing a function's prologue from its unwind codes, and the version-2 epilogue unwind.
#include <string.h>

#include "engine/stack/unwind.h"

// A failed read yields 0 (unwind_read_u64's rule), so the register becomes 0, but RSP still
// advances by 8 and later pops stay aligned with the stack.
void unwind_pop_register(MemoryView* view, CONTEXT* context, u32 reg, UnwindContextPointers* context_pointers) {
    u64 at = context->Rsp;
    u64 value = unwind_read_u64(view, at);
    context->Rsp = at + 8;
    // Assigned after the increment, so a pop into RSP leaves the popped value, as the processor does.
    *unwind_context_register(context, reg) = value;
    if (context_pointers) context_pointers->integer[reg & 15u] = at;
}

// Used once per unwound frame, after all codes of the entry and its chain, unless a machine frame
// already set RIP and RSP.
void unwind_pop_return_address(MemoryView* view, CONTEXT* context) {
    context->Rip = unwind_read_u64(view, context->Rsp);
    context->Rsp += 8;
}

// For SAVE_NONVOL codes: the register is read from a fixed slot, so RSP does not move, unlike a
// pop.
static void unwind_load_register(MemoryView* view, CONTEXT* context, u32 reg, u64 at,
                                 UnwindContextPointers* context_pointers) {
    *unwind_context_register(context, reg) = unwind_read_u64(view, at);
    if (context_pointers) context_pointers->integer[reg & 15u] = at;
}

static void unwind_load_xmm(MemoryView* view, CONTEXT* context, u32 reg, u64 at,
                            UnwindContextPointers* context_pointers) {
    M128A value;
    // Unreadable target memory leaves the XMM register zeroed rather than holding stale contents.
    if (!memview_read(view, at, &value, sizeof(value), nullptr)) memset(&value, 0, sizeof(value));
    *unwind_context_xmm(context, reg) = value;
    if (context_pointers) context_pointers->xmm[reg & 15u] = at;
}

// The 32-bit value in the two slots after code i (low half first).
static u32 unwind_code_u32(const UnwindInfo* info, u32 i) {
    // For example, codes[i + 1] = 0x0010 and codes[i + 2] = 0x0002 give 0x00020010.
    return info->codes[i + 1] | (static_cast<u32>(info->codes[i + 2]) << 16);
}

// The machine frame: [error code], RIP, CS, EFLAGS, RSP, SS.
static void unwind_machine_frame(MemoryView* view, CONTEXT* context, u32 info_bits) {
    // A nonzero info means an error code was pushed below RIP. The layout is RIP +0, CS +8, EFLAGS
    // +16, RSP +24, so RSP is read 24 bytes past RIP.
    u64 base = context->Rsp + (info_bits ? 8 : 0);
    context->Rip = unwind_read_u64(view, base);
    context->Rsp = unwind_read_u64(view, base + 24);
}

u32 unwind_apply_codes(MemoryView* view, u64 image_base, u64 instruction_pointer, u64 establisher_frame,
                       const RUNTIME_FUNCTION* function_entry, CONTEXT* context,
                       UnwindContextPointers* context_pointers, RUNTIME_FUNCTION* out_last_entry) {
    RUNTIME_FUNCTION entry = *function_entry;
    bool machine_frame = false;
    for (u32 hop = 0;; hop++) {
        // Chained records are followed to a bound, so a loop in damaged data ends.
        if (hop > kUnwindMaxChainHops) return kUnwindChainTooLong;
        // This offset is recomputed for each entry of the chain. When the address lies before a
        // chained entry's BeginAddress, the u64 subtraction wraps to a huge value, so every code
        // of that entry counts as executed.
        u64 offset = instruction_pointer - image_base - entry.BeginAddress;
        UnwindInfo read;
        if (!unwind_read_unwind_info(view, image_base + entry.UnwindData, &read)) return kUnwindDataUnreadable;
        const UnwindInfo* info = &read;
        u32 count = info->code_count;
        for (u32 i = 0; i < count;) {
            u16 code = info->codes[i];
            u32 op = unwind_code_operation(code);
            u32 op_info = unwind_code_info(code);
            if (op > kUnwindOpPushMachframe) return kUnwindBadOperation;
            u32 slots = unwind_code_slots(code);
            if (i + slots > count) return kUnwindDataUnreadable; // its slots run past the codes
            // For example, stopped at offset 4, a code with prologue offset 6 is skipped and its
            // stack effect is not undone.
            if (unwind_code_prologue_offset(code) > offset) {
                i += slots; // not executed yet
                continue;
            }
            switch (op) {
            case kUnwindOpPushNonvol:
                unwind_pop_register(view, context, op_info, context_pointers);
                break;
            case kUnwindOpAllocLarge:
                // Info 0 means the next slot times 8 (0x20 gives 256 bytes). Otherwise the two
                // following slots hold an unscaled 32-bit size.
                context->Rsp += op_info == 0 ? info->codes[i + 1] * 8ull : unwind_code_u32(info, i);
                break;
            case kUnwindOpAllocSmall:
                // Info 0 gives 8 bytes and info 15 gives 128.
                context->Rsp += op_info * 8ull + 8;
                break;
            case kUnwindOpSetFpreg:
                // RSP is rebuilt from the frame register. A frame byte of 0x35 means register 5
                // (RBP) with offset 3 * 16 = 48, so RSP = RBP - 48.
                context->Rsp = *unwind_context_register(context, unwind_info_frame_register(info)) -
                               unwind_info_frame_offset(info);
                break;
            case kUnwindOpSaveNonvol:
                // Save slots are relative to establisher_frame. The short forms scale by 8
                // (integer) or 16 (XMM), and the far forms use the unscaled 32-bit offset.
                unwind_load_register(view, context, op_info, establisher_frame + info->codes[i + 1] * 8ull,
                                     context_pointers);
                break;
            case kUnwindOpSaveNonvolFar:
                unwind_load_register(view, context, op_info, establisher_frame + unwind_code_u32(info, i),
                                     context_pointers);
                break;
            case kUnwindOpSaveXmm128:
                unwind_load_xmm(view, context, op_info, establisher_frame + info->codes[i + 1] * 16ull,
                                context_pointers);
                break;
            case kUnwindOpSaveXmm128Far:
                unwind_load_xmm(view, context, op_info, establisher_frame + unwind_code_u32(info, i),
                                context_pointers);
                break;
            case kUnwindOpPushMachframe:
                // The machine frame gives RIP and RSP directly. The flag stops the final
                // return-address pop, which would otherwise read the wrong word.
                unwind_machine_frame(view, context, op_info);
                machine_frame = true;
                break;
            default: // EPILOG and the spare code describe nothing to undo
                break;
            }
            i += slots;
        }
        if (!unwind_info_chained(info)) break;
        // The chained entry's codes are applied next, in the same pass, before the single
        // return-address pop.
        entry = unwind_info_chained_entry(info);
    }
    if (!machine_frame) unwind_pop_return_address(view, context);
    // The caller gets the chain's last entry, whose codes were applied last.
    if (out_last_entry) *out_last_entry = entry;
    return kUnwindOk;
}

// The codes before the first push (allocations, frame register, saves) are not applied here. From
// the first push on, only the pops the epilogue has not yet run are replayed.
u32 unwind_in_epilogue(MemoryView* view, u64 image_base, u64 instruction_pointer, u64 epilogue_offset,
                       const RUNTIME_FUNCTION* function_entry, CONTEXT* context,
                       UnwindContextPointers* context_pointers) {
    (void)instruction_pointer;
    RUNTIME_FUNCTION entry = *function_entry;
    UnwindInfo read;
    const UnwindInfo* info = &read;
    u32 i = 0;
    bool found = false;
    // The first push of the prologue's codes, following the chain.
    for (u32 hop = 0; !found; hop++) {
        if (hop > kUnwindMaxChainHops) return kUnwindChainTooLong;
        if (!unwind_read_unwind_info(view, image_base + entry.UnwindData, &read)) return kUnwindDataUnreadable;
        for (i = 0; i < info->code_count;) {
            u16 code = info->codes[i];
            u32 op = unwind_code_operation(code);
            if (op > kUnwindOpPushMachframe) return kUnwindBadOperation;
            if (i + unwind_code_slots(code) > info->code_count) return kUnwindDataUnreadable;
            if (op == kUnwindOpPushNonvol || op == kUnwindOpPushMachframe) {
                found = true;
                break;
            }
            i += unwind_code_slots(code);
        }
        if (found || !unwind_info_chained(info)) break;
        entry = unwind_info_chained_entry(info);
    }
    if (found) {
        u32 count = info->code_count;
        // The pops run in code order from the start of the epilogue; those before the offset are done.
        u64 position = 0;
        for (; i < count && unwind_code_operation(info->codes[i]) == kUnwindOpPushNonvol; i++) {
            u32 reg = unwind_code_info(info->codes[i]);
            if (position >= epilogue_offset) unwind_pop_register(view, context, reg, context_pointers);
            position += reg < 8 ? 1 : 2;
        }
        // 0xFFFF stands for no further code. Each test also checks i < count.
        u16 code = i < count ? info->codes[i] : 0xFFFFu;
        if (i < count && unwind_code_operation(code) == kUnwindOpAllocSmall && unwind_code_info(code) == 0) {
            // An 8-byte ALLOC_SMALL after the pops is released only if the stop is at or past the
            // end of the pops.
            if (position >= epilogue_offset) context->Rsp += 8;
            i++;
            code = i < count ? info->codes[i] : 0xFFFFu;
        }
        if (i < count && unwind_code_operation(code) == kUnwindOpPushMachframe) {
            unwind_machine_frame(view, context, unwind_code_info(code));
            return kUnwindOk;
        }
    }
    // This is reached when no push was found or no machine frame follows the pops. The return
    // address is then at the current RSP.
    unwind_pop_return_address(view, context);
    return kUnwindOk;
}
