#include "engine/disasm/disasm_decoder.h"

#include <string.h>

void disasm_init_decoder(ZydisDecoder* decoder) {
    ZydisDecoderInit(decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    // Branches with an operand-size prefix keep their 64-bit width, as on Intel processors.
    ZydisDecoderEnableMode(decoder, ZYDIS_DECODER_MODE_AMD_BRANCHES, ZYAN_FALSE);
    ZydisDecoderEnableMode(decoder, ZYDIS_DECODER_MODE_KNC, ZYAN_FALSE);
}

bool disasm_decode_bytes(const u8* bytes, u64 size, ZydisDecodedInstruction* out) {
    memset(out, 0, sizeof(*out));
    if (!bytes || size == 0) return false;
    ZydisDecoder decoder;
    disasm_init_decoder(&decoder);
    u64 length = size < kMaxInstructionLength ? size : kMaxInstructionLength;
    return ZYAN_SUCCESS(ZydisDecoderDecodeInstruction(&decoder, nullptr, bytes, length, out));
}

bool disasm_is_call(const ZydisDecodedInstruction* instruction) {
    return instruction->meta.category == ZYDIS_CATEGORY_CALL;
}

bool disasm_is_unconditional_branch(const ZydisDecodedInstruction* instruction) {
    return instruction->meta.category == ZYDIS_CATEGORY_UNCOND_BR;
}

bool disasm_is_rep_string(const ZydisDecodedInstruction* instruction) {
    ZydisInstructionCategory category = instruction->meta.category;
    if (category != ZYDIS_CATEGORY_STRINGOP && category != ZYDIS_CATEGORY_IOSTRINGOP) return false;
    if (instruction->attributes & (ZYDIS_ATTRIB_HAS_REP | ZYDIS_ATTRIB_HAS_REPE | ZYDIS_ATTRIB_HAS_REPNE)) return true;
    // The decoder flags F2 only where the instruction documents it (cmps, scas), but the
    // processor repeats movs, stos, lods, ins and outs under F2 as under F3.
    for (u8 i = 0; i < instruction->raw.prefix_count && i < ZYDIS_MAX_INSTRUCTION_LENGTH; i++) {
        u8 value = instruction->raw.prefixes[i].value;
        if (value == 0xF2 || value == 0xF3) return true;
    }
    return false;
}
