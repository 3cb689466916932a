// Version-1 unwind information does not say where epilogues are: they are recognised from the
// instruction bytes, which follow a fixed shape (stack adjustment, pops, return or tail jump).
#include "engine/stack/unwind_epilogue.h"

#include "engine/modules/module_lookup.h"

// Builds a little-endian 32-bit value from four byte peeks. A byte that cannot be read peeks as 0,
// so it adds nothing and the read does not fail: bytes 10 00 00 00 give 16.
static u32 unwind_peek_u32(UnwindCodeReader* reader, u64 offset) {
    u32 value = 0;
    for (u32 k = 0; k < 4; k++) value |= static_cast<u32>(unwind_peek_code_byte(reader, offset + k)) << (8 * k);
    return value;
}

// add rsp, imm8 / imm32, or lea rsp, [frame register + disp8 / disp32]; returns its length (0: none).
static u64 unwind_match_stack_adjust(UnwindCodeReader* reader, u32 frame_register, UnwindEpilogue* out) {
    u8 b0 = unwind_peek_code_byte(reader, 0);
    u8 b1 = unwind_peek_code_byte(reader, 1);
    u8 b2 = unwind_peek_code_byte(reader, 2);
    // REX.W 83 /0 with ModRM C4 is add rsp, imm8, and the immediate is sign-extended. A byte of F0
    // therefore gives an amount of -16. The 81 form below carries a sign-extended imm32 instead.
    if (b0 == 0x48 && b1 == 0x83 && b2 == 0xC4) {
        out->adjust = kUnwindAdjustAdd;
        out->amount = static_cast<i8>(unwind_peek_code_byte(reader, 3));
        return 4;
    }
    if (b0 == 0x48 && b1 == 0x81 && b2 == 0xC4) {
        out->adjust = kUnwindAdjustAdd;
        out->amount = static_cast<i32>(unwind_peek_u32(reader, 3));
        return 7;
    }
    // ModRM mod 01 (mask 0x60) takes a disp8 and mod 10 (0xA0) a disp32, both with reg field rsp.
    // Bit 0 of a 49 prefix (REX.B) moves the base to r8–r15, so 49 8D 65 gives base 13. Without a
    // frame register, no lea is accepted.
    if ((b0 == 0x48 || b0 == 0x49) && b1 == 0x8D && ((b2 & 0xF8) == 0x60 || (b2 & 0xF8) == 0xA0)) {
        u32 base = (b2 & 7u) | ((b0 & 1u) << 3);
        if (frame_register == 0 || base != frame_register) return 0;
        // A base of R12 needs a SIB byte (24: no index) before the displacement.
        u64 disp_at = 3;
        if ((b2 & 7u) == 4) {
            if (unwind_peek_code_byte(reader, 3) != 0x24) return 0;
            disp_at = 4;
        }
        out->adjust = kUnwindAdjustLea;
        if ((b2 & 0xF8) == 0x60) {
            out->amount = static_cast<i8>(unwind_peek_code_byte(reader, disp_at));
            // The length is the three opcode bytes, the SIB byte if there is one, and the
            // displacement.
            return disp_at + 1;
        }
        out->amount = static_cast<i32>(unwind_peek_u32(reader, disp_at));
        return disp_at + 4;
    }
    return 0;
}

// A direct jump leaving the function is a tail call, unless it lands in another part of the same
// function (a chained record with the same primary entry) other than that part's start.
static bool unwind_jump_leaves_function(EngineState* state, MemoryView* view, u64 image_base,
                                        const RUNTIME_FUNCTION* function_entry, bool chained, u64 target) {
    // A target below image_base wraps to a huge relative value, so it falls outside the range and
    // goes to the module lookup. Inside the function's own range, only a jump to the start of an
    // unchained function leaves it. Any other jump there is an ordinary branch, not the end of an
    // epilogue.
    u64 relative = target - image_base;
    if (relative >= function_entry->BeginAddress && relative < function_entry->EndAddress) {
        return relative == function_entry->BeginAddress && !chained;
    }
    // A target in no known module, or in no function entry, is not part of this function, so the
    // jump counts as a tail call.
    ModuleRecord* module = state ? module_containing(state, target) : nullptr;
    if (!module) return true;
    RUNTIME_FUNCTION* target_entry = unwind_find_runtime_function(view, module, target);
    if (!target_entry) return true;
    RUNTIME_FUNCTION target_primary = unwind_primary_unwind_info(view, target_entry, module->base);
    RUNTIME_FUNCTION own_primary = unwind_primary_unwind_info(view, function_entry, image_base);
    // Two entries belong to one function only when their primaries agree on the absolute start,
    // the end and the unwind data.
    if (module->base + target_primary.BeginAddress != image_base + own_primary.BeginAddress ||
        target_primary.EndAddress != own_primary.EndAddress ||
        target_primary.UnwindData != own_primary.UnwindData) {
        return true;
    }
    // Within the same function, a jump leaves only when it goes back to the primary start.
    return target == module->base + target_primary.BeginAddress;
}

bool unwind_recognise_epilogue(EngineState* state, UnwindCodeReader* reader, u64 image_base,
                               const RUNTIME_FUNCTION* function_entry, u32 frame_register, bool chained,
                               UnwindEpilogue* out) {
    // Each matcher writes only what it finds, so the fields start cleared. With no stack
    // adjustment, the scan for pops starts at offset 0.
    out->adjust = kUnwindAdjustNone;
    out->amount = 0;
    out->pop_count = 0;
    out->return_release = 0;
    u64 at = unwind_match_stack_adjust(reader, frame_register, out);
    // Pops, bounded: no real epilogue pops more registers than exist.
    for (;;) {
        u8 b = unwind_peek_code_byte(reader, at);
        u32 reg;
        u64 length;
        // 58–5F is a pop of registers 0–7. A REX byte followed by a pop takes bit 0 for r8–r15, so
        // 41 5F gives 7|8 = 15.
        if (b >= 0x58 && b <= 0x5F) {
            reg = b - 0x58u;
            length = 1;
        } else if (b >= 0x40 && b <= 0x4F) {
            u8 next = unwind_peek_code_byte(reader, at + 1);
            if (next < 0x58 || next > 0x5F) break;
            reg = (next - 0x58u) | ((b & 1u) << 3);
            length = 2;
        } else {
            break;
        }
        // More pops than the array holds reject the whole match instead of writing past the array.
        if (out->pop_count == kUnwindMaxEpiloguePops) return false;
        out->pops[out->pop_count++] = static_cast<u8>(reg);
        at += length;
    }
    // An F2 prefix before the return or the jump is skipped.
    if (unwind_peek_code_byte(reader, at) == 0xF2) at++;
    u8 b0 = unwind_peek_code_byte(reader, at);
    u8 b1 = unwind_peek_code_byte(reader, at + 1);
    // These endings count as an epilogue with no target check: ret, ret imm16, rep ret, jmp
    // through [rip+disp32], and a REX-prefixed FF /4 indirect jump. For ret imm16 the amount is
    // read little-endian, so C2 10 00 releases 16 bytes.
    if (b0 == 0xC3) return true;
    if (b0 == 0xC2) {
        out->return_release = static_cast<u16>(b1 | (unwind_peek_code_byte(reader, at + 2) << 8));
        return true;
    }
    if (b0 == 0xF3 && b1 == 0xC3) return true;
    if (b0 == 0xFF && b1 == 0x25) return true;
    if (b0 >= 0x48 && b0 <= 0x4F && b1 == 0xFF && ((unwind_peek_code_byte(reader, at + 2) >> 3) & 7u) == 4) {
        return true;
    }
    u64 target;
    // A relative target is measured from the end of the instruction, which is 2 bytes for EB and 5
    // for E9. At address 0x1000 with at 0, EB 10 targets 0x1012.
    if (b0 == 0xEB) {
        target = reader->address + at + 2 + static_cast<i64>(static_cast<i8>(b1));
    } else if (b0 == 0xE9) {
        target = reader->address + at + 5 + static_cast<i64>(static_cast<i32>(unwind_peek_u32(reader, at + 1)));
    } else {
        return false;
    }
    return unwind_jump_leaves_function(state, reader->view, image_base, function_entry, chained, target);
}

void unwind_emulate_epilogue(MemoryView* view, const UnwindEpilogue* epilogue, u32 frame_register,
                             CONTEXT* context, UnwindContextPointers* context_pointers) {
    // Add moves rsp relative to its current value. Lea sets rsp from the frame register's value
    // before the pops, which may restore that register, so it must run first.
    if (epilogue->adjust == kUnwindAdjustAdd) {
        context->Rsp += static_cast<u64>(epilogue->amount);
    } else if (epilogue->adjust == kUnwindAdjustLea) {
        context->Rsp = *unwind_context_register(context, frame_register) + static_cast<u64>(epilogue->amount);
    }
    for (u32 k = 0; k < epilogue->pop_count; k++) {
        unwind_pop_register(view, context, epilogue->pops[k], context_pointers);
    }
    // After the pops, the return address is popped. The bytes of a ret imm16 are then released
    // above it.
    unwind_pop_return_address(view, context);
    context->Rsp += epilogue->return_release;
}
