#include <string.h>

#include "engine/disasm/disasm_decoder.h"

// Longest procedure name asked of the symbol callback (it cuts names at 128 bytes).
constexpr u32 kDisasmSymbolNameSize = 160;

// What the address hook needs during one formatting: the caller's symbols and the formatter's own
// printing for the addresses they do not name.
struct DisasmSymbolSource {
    DisasmSymbolCallback callback;
    void* context;
    const DisasmFormatter* formatter;
};

// Writes "0x" and lower-case hex digits of value; returns the bytes written (at most 18).
static u32 disasm_write_hex(char* out, u64 value) {
    char digits[16];
    u32 count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value && count < 16);
    out[0] = '0';
    out[1] = 'x';
    for (u32 i = 0; i < count; i++) out[2 + i] = digits[count - 1 - i];
    return 2 + count;
}

// Absolute addresses (branch targets, rip-relative memory) become "name" or "name+0xN" when the
// symbol callback names them; anything else is printed as the formatter's own number.
static ZyanStatus disasm_print_address_absolute(const ZydisFormatter* formatter, ZydisFormatterBuffer* buffer,
                                                ZydisFormatterContext* context) {
    const DisasmSymbolSource* source = static_cast<const DisasmSymbolSource*>(context->user_data);
    ZyanU64 address = 0;
    if (source->callback &&
        ZYAN_SUCCESS(ZydisCalcAbsoluteAddress(context->instruction, context->operand, context->runtime_address,
                                              &address))) {
        char text[kDisasmSymbolNameSize + 20];
        u64 offset = 0;
        text[0] = 0;
        if (source->callback(address, text, kDisasmSymbolNameSize, &offset, source->context) == 1) {
            text[kDisasmSymbolNameSize - 1] = 0; // whatever the callback wrote, the name ends in the buffer
            u64 length = strlen(text);
            if (length > 0) {
                if (offset != 0) {
                    text[length++] = '+';
                    length += disasm_write_hex(text + length, offset);
                }
                text[length] = 0;
                ZYAN_CHECK(ZydisFormatterBufferAppend(buffer, ZYDIS_TOKEN_SYMBOL));
                ZyanString* string = nullptr;
                ZYAN_CHECK(ZydisFormatterBufferGetString(buffer, &string));
                ZyanStringView view;
                ZYAN_CHECK(ZyanStringViewInsideBuffer(&view, text));
                return ZyanStringAppend(string, &view);
            }
        }
    }
    return source->formatter->default_print_address_absolute(formatter, buffer, context);
}

// Every property is set here rather than left to the library's defaults, so the text stays the
// same across library versions: lower-case mnemonics, registers and hex digits, "0x" numbers
// without padding, signed displacements, immediates as the bits of the operand (unsigned),
// absolute branch and rip-relative targets.
bool disasm_formatter_init(DisasmFormatter* out) {
    ZydisFormatter* f = &out->formatter;
    if (!ZYAN_SUCCESS(ZydisFormatterInit(f, ZYDIS_FORMATTER_STYLE_INTEL))) return false;
    struct Setting {
        ZydisFormatterProperty property;
        ZyanUPointer value;
    };
    const Setting settings[] = {
        {ZYDIS_FORMATTER_PROP_FORCE_SIZE, ZYAN_FALSE},
        {ZYDIS_FORMATTER_PROP_FORCE_SEGMENT, ZYAN_FALSE},
        {ZYDIS_FORMATTER_PROP_FORCE_SCALE_ONE, ZYAN_FALSE},
        {ZYDIS_FORMATTER_PROP_FORCE_RELATIVE_BRANCHES, ZYAN_FALSE},
        {ZYDIS_FORMATTER_PROP_FORCE_RELATIVE_RIPREL, ZYAN_FALSE},
        {ZYDIS_FORMATTER_PROP_PRINT_BRANCH_SIZE, ZYAN_FALSE},
        {ZYDIS_FORMATTER_PROP_DETAILED_PREFIXES, ZYAN_FALSE},
        {ZYDIS_FORMATTER_PROP_ADDR_BASE, ZYDIS_NUMERIC_BASE_HEX},
        {ZYDIS_FORMATTER_PROP_ADDR_SIGNEDNESS, ZYDIS_SIGNEDNESS_SIGNED},
        {ZYDIS_FORMATTER_PROP_ADDR_PADDING_ABSOLUTE, static_cast<ZyanUPointer>(ZYDIS_PADDING_DISABLED)},
        {ZYDIS_FORMATTER_PROP_ADDR_PADDING_RELATIVE, static_cast<ZyanUPointer>(ZYDIS_PADDING_DISABLED)},
        {ZYDIS_FORMATTER_PROP_DISP_BASE, ZYDIS_NUMERIC_BASE_HEX},
        {ZYDIS_FORMATTER_PROP_DISP_SIGNEDNESS, ZYDIS_SIGNEDNESS_SIGNED},
        {ZYDIS_FORMATTER_PROP_DISP_PADDING, static_cast<ZyanUPointer>(ZYDIS_PADDING_DISABLED)},
        {ZYDIS_FORMATTER_PROP_IMM_BASE, ZYDIS_NUMERIC_BASE_HEX},
        {ZYDIS_FORMATTER_PROP_IMM_SIGNEDNESS, ZYDIS_SIGNEDNESS_UNSIGNED},
        {ZYDIS_FORMATTER_PROP_IMM_PADDING, static_cast<ZyanUPointer>(ZYDIS_PADDING_DISABLED)},
        {ZYDIS_FORMATTER_PROP_UPPERCASE_PREFIXES, ZYAN_FALSE},
        {ZYDIS_FORMATTER_PROP_UPPERCASE_MNEMONIC, ZYAN_FALSE},
        {ZYDIS_FORMATTER_PROP_UPPERCASE_REGISTERS, ZYAN_FALSE},
        {ZYDIS_FORMATTER_PROP_UPPERCASE_TYPECASTS, ZYAN_FALSE},
        {ZYDIS_FORMATTER_PROP_UPPERCASE_DECORATORS, ZYAN_FALSE},
        {ZYDIS_FORMATTER_PROP_DEC_PREFIX, 0},
        {ZYDIS_FORMATTER_PROP_DEC_SUFFIX, 0},
        {ZYDIS_FORMATTER_PROP_HEX_UPPERCASE, ZYAN_FALSE},
        {ZYDIS_FORMATTER_PROP_HEX_FORCE_LEADING_NUMBER, ZYAN_FALSE},
        {ZYDIS_FORMATTER_PROP_HEX_PREFIX, reinterpret_cast<ZyanUPointer>("0x")},
        {ZYDIS_FORMATTER_PROP_HEX_SUFFIX, 0},
    };
    for (const Setting& s : settings) {
        if (!ZYAN_SUCCESS(ZydisFormatterSetProperty(f, s.property, s.value))) return false;
    }
    // The library swaps the hook in and hands back its own function through the same pointer.
    const void* hook = reinterpret_cast<const void*>(&disasm_print_address_absolute);
    if (!ZYAN_SUCCESS(ZydisFormatterSetHook(f, ZYDIS_FORMATTER_FUNC_PRINT_ADDRESS_ABS, &hook))) return false;
    out->default_print_address_absolute = reinterpret_cast<ZydisFormatterFunc>(const_cast<void*>(hook));
    return out->default_print_address_absolute != nullptr;
}

static u32 disasm_unknown_text(char* text, u32 text_size) {
    if (text && text_size >= 3) memcpy(text, "??", 3);
    else if (text && text_size) text[0] = 0;
    return 0;
}

u32 disasm_format_bytes(const DisasmFormatter* formatter, const u8* bytes, u64 size, u64 runtime_address,
                        DisasmSymbolCallback symbols, void* symbol_context, char* text, u32 text_size) {
    if (!bytes || size == 0 || !formatter) return disasm_unknown_text(text, text_size);
    ZydisDecoder decoder;
    disasm_init_decoder(&decoder);
    ZydisDecodedInstruction instruction;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    u64 length = size < kMaxInstructionLength ? size : kMaxInstructionLength;
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, bytes, length, &instruction, operands)))
        return disasm_unknown_text(text, text_size);
    DisasmSymbolSource source = {symbols, symbol_context, formatter};
    if (!text || text_size == 0) return instruction.length;
    if (!ZYAN_SUCCESS(ZydisFormatterFormatInstruction(&formatter->formatter, &instruction, operands,
                                                      instruction.operand_count_visible, text, text_size,
                                                      runtime_address, &source))) {
        // A text that does not fit still gives the instruction's length.
        text[0] = 0;
    }
    return instruction.length;
}
