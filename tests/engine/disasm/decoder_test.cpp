// Single instructions: lengths, validity, the classes that stepping asks for and the text of the
// disassembly with the formatter's fixed settings. Texts are the Intel-syntax forms of the bytes.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/disasm/disasm_decoder.h"

namespace {

// The formatter of these tests, set up once as a listing sets up its own.
const DisasmFormatter* formatter() {
    static DisasmFormatter f;
    static const bool ready = disasm_formatter_init(&f);
    return ready ? &f : nullptr;
}

struct Bytes {
    std::vector<u8> data;
    Bytes(std::initializer_list<int> list) {
        for (int b : list) data.push_back(static_cast<u8>(b));
    }
};

std::string format_at(const Bytes& b, u64 address, DisasmSymbolCallback cb = nullptr, void* context = nullptr,
                      u32* out_length = nullptr) {
    char text[kDisasmTextSize];
    u32 length =
        disasm_format_bytes(formatter(), b.data.data(), b.data.size(), address, cb, context, text, sizeof(text));
    if (out_length) *out_length = length;
    return text;
}

struct TextCase {
    Bytes bytes;
    u64 address;
    u32 length;
    const char* text;
};

TEST(DisasmDecoder, FormatsIntelSyntaxWithFixedSettings) {
    const TextCase cases[] = {
        {{0x55}, 0x1000, 1, "push rbp"},
        {{0x48, 0x89, 0xE5}, 0x1000, 3, "mov rbp, rsp"},
        {{0x48, 0x83, 0xEC, 0x28}, 0x1000, 4, "sub rsp, 0x28"},
        {{0x48, 0x8B, 0x45, 0xF8}, 0x1000, 4, "mov rax, [rbp-0x8]"},
        {{0x8B, 0x84, 0x88, 0x00, 0x01, 0x00, 0x00}, 0x1000, 7, "mov eax, [rax+rcx*4+0x100]"},
        {{0xC7, 0x45, 0xFC, 0x2A, 0x00, 0x00, 0x00}, 0x1000, 7, "mov dword ptr [rbp-0x4], 0x2a"},
        {{0xB8, 0xEF, 0xBE, 0xAD, 0xDE}, 0x1000, 5, "mov eax, 0xdeadbeef"},
        // Immediates show the operand's bits, sign-extended to its width.
        {{0x48, 0x83, 0xE4, 0xF0}, 0x1000, 4, "and rsp, 0xfffffffffffffff0"},
        {{0x83, 0xC0, 0xFF}, 0x1000, 3, "add eax, 0xffffffff"},
        {{0xC3}, 0x1000, 1, "ret"},
        {{0xCC}, 0x1000, 1, "int3"},
        {{0x90}, 0x1000, 1, "nop"},
        // Branch targets are absolute, with the instruction's own address as the base.
        {{0xE8, 0xFB, 0x0F, 0x00, 0x00}, 0x140001000, 5, "call 0x140002000"},
        {{0xEB, 0xFE}, 0x7FF612340000, 2, "jmp 0x7ff612340000"},
        {{0x74, 0x05}, 0x1000, 2, "jz 0x1007"},
        {{0x48, 0x8B, 0x05, 0x10, 0x00, 0x00, 0x00}, 0x2000, 7, "mov rax, [0x2017]"},
        {{0xFF, 0x15, 0x00, 0x01, 0x00, 0x00}, 0x3000, 6, "call [0x3106]"},
        {{0xFF, 0xD0}, 0x1000, 2, "call rax"},
        {{0xF3, 0x48, 0xA5}, 0x1000, 3, "rep movsq"},
        {{0xF2, 0x0F, 0x10, 0xC1}, 0x1000, 4, "movsd xmm0, xmm1"},
        {{0xC5, 0xFC, 0x28, 0xC1}, 0x1000, 4, "vmovaps ymm0, ymm1"},
    };
    for (const TextCase& c : cases) {
        u32 length = 0;
        std::string text = format_at(c.bytes, c.address, nullptr, nullptr, &length);
        EXPECT_EQ(text, c.text) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
}

struct ClassCase {
    Bytes bytes;
    bool call, branch, rep_string;
    const char* what;
};

TEST(DisasmDecoder, ClassifiesByCategoryAndPrefixNotByName) {
    const ClassCase cases[] = {
        {{0xE8, 0x00, 0x00, 0x00, 0x00}, true, false, false, "call rel32"},
        {{0xFF, 0xD0}, true, false, false, "call rax"},
        {{0x41, 0xFF, 0xD3}, true, false, false, "call r11"},
        {{0xFF, 0x15, 0x00, 0x00, 0x00, 0x00}, true, false, false, "call [rip]"},
        {{0xE9, 0x00, 0x00, 0x00, 0x00}, false, true, false, "jmp rel32"},
        {{0xEB, 0x00}, false, true, false, "jmp rel8"},
        {{0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, false, true, false, "jmp [rip] (import thunk)"},
        {{0xFF, 0xE0}, false, true, false, "jmp rax"},
        {{0x74, 0x00}, false, false, false, "jz: conditional"},
        {{0xC3}, false, false, false, "ret"},
        {{0xF3, 0xA4}, false, false, true, "rep movsb"},
        {{0xF3, 0x48, 0xA5}, false, false, true, "rep movsq"},
        {{0xF3, 0xAB}, false, false, true, "rep stosd"},
        {{0xF3, 0xAC}, false, false, true, "rep lodsb"},
        {{0xF3, 0xA6}, false, false, true, "repe cmpsb"},
        {{0xF2, 0xAE}, false, false, true, "repne scasb"},
        {{0xF3, 0x6C}, false, false, true, "rep insb"},
        {{0xF3, 0x6F}, false, false, true, "rep outsd"},
        {{0xF2, 0xA4}, false, false, true, "F2 movsb: the processor repeats it"},
        {{0xA5}, false, false, false, "movsd string without a prefix"},
        {{0xAA}, false, false, false, "stosb without a prefix"},
        {{0xF2, 0x0F, 0x10, 0xC1}, false, false, false, "SSE2 movsd xmm0, xmm1"},
        {{0xF2, 0x0F, 0x11, 0x45, 0xF8}, false, false, false, "SSE2 movsd [rbp-8], xmm0"},
        {{0xF2, 0x0F, 0xC2, 0xC1, 0x00}, false, false, false, "SSE2 cmpsd xmm0, xmm1, 0"},
        {{0xF3, 0x0F, 0xB8, 0xC1}, false, false, false, "popcnt: F3 is part of the opcode"},
        {{0xF3, 0x0F, 0xA7, 0xC8}, false, false, false, "rep xcryptecb is not a string instruction"},
        {{0xF3, 0x90}, false, false, false, "pause"},
    };
    for (const ClassCase& c : cases) {
        ZydisDecodedInstruction instruction;
        ASSERT_TRUE(disasm_decode_bytes(c.bytes.data.data(), c.bytes.data.size(), &instruction)) << c.what;
        EXPECT_EQ(instruction.length, c.bytes.data.size()) << c.what;
        EXPECT_EQ(disasm_is_call(&instruction), c.call) << c.what;
        EXPECT_EQ(disasm_is_unconditional_branch(&instruction), c.branch) << c.what;
        EXPECT_EQ(disasm_is_rep_string(&instruction), c.rep_string) << c.what;
    }
}

TEST(DisasmDecoder, FifteenByteLimit) {
    // Fourteen operand-size prefixes and a nop: 15 bytes, the longest instruction there is.
    std::vector<u8> bytes(14, 0x66);
    bytes.push_back(0x90);
    bytes.push_back(0xC3); // a following instruction must not be taken in
    ZydisDecodedInstruction instruction;
    ASSERT_TRUE(disasm_decode_bytes(bytes.data(), bytes.size(), &instruction));
    EXPECT_EQ(instruction.length, 15);
    char text[kDisasmTextSize];
    EXPECT_EQ(
        disasm_format_bytes(formatter(), bytes.data(), bytes.size(), 0x1000, nullptr, nullptr, text, sizeof(text)),
        15u);

    // One prefix more: the nop would be byte 16, which the decoder never looks at.
    std::vector<u8> longer(15, 0x66);
    longer.push_back(0x90);
    EXPECT_FALSE(disasm_decode_bytes(longer.data(), longer.size(), &instruction));
    EXPECT_EQ(
        disasm_format_bytes(formatter(), longer.data(), longer.size(), 0x1000, nullptr, nullptr, text, sizeof(text)),
        0u);
    EXPECT_STREQ(text, "??");
}

TEST(DisasmDecoder, TruncatedAndUndecodableBytes) {
    const Bytes cases[] = {
        {0x48, 0x8B},             // mov without its ModRM
        {0xE8, 0x00, 0x00},       // call with half its displacement
        {0x0F},                   // an escape byte alone
        {0x06},                   // push es: not in 64-bit mode
        {0x27},                   // daa: not in 64-bit mode
        {0xD6},                   // salc: not in 64-bit mode
        {0xF0, 0x90},             // lock on an instruction that takes none
        {0xC5},                   // a VEX prefix with nothing after it
    };
    for (const Bytes& c : cases) {
        ZydisDecodedInstruction instruction;
        EXPECT_FALSE(disasm_decode_bytes(c.data.data(), c.data.size(), &instruction)) << int(c.data[0]);
        char text[kDisasmTextSize];
        EXPECT_EQ(disasm_format_bytes(formatter(), c.data.data(), c.data.size(), 0x1000, nullptr, nullptr, text,
                                      sizeof(text)),
                  0u);
        EXPECT_STREQ(text, "??");
    }
    ZydisDecodedInstruction instruction;
    EXPECT_FALSE(disasm_decode_bytes(nullptr, 0, &instruction));
    const u8 ret = 0xC3;
    EXPECT_FALSE(disasm_decode_bytes(&ret, 0, &instruction));
}

struct SymbolTable {
    u64 address;
    u64 size;
    const char* name;
    int calls;
};

u32 table_symbol_cb(u64 address, char* buffer, u32 length, u64* offset, void* context) {
    SymbolTable* table = static_cast<SymbolTable*>(context);
    table->calls++;
    if (address < table->address || address >= table->address + table->size) return 0;
    snprintf(buffer, length, "%s", table->name);
    *offset = address - table->address;
    return 1;
}

TEST(DisasmDecoder, SymbolCallbackNamesTargets) {
    SymbolTable table = {0x140002000, 0x100, "compute_total", 0};
    struct Case {
        Bytes bytes;
        u64 address;
        const char* text;
    } cases[] = {
        {{0xE8, 0xFB, 0x0F, 0x00, 0x00}, 0x140001000, "call compute_total"},
        {{0xE8, 0x0B, 0x10, 0x00, 0x00}, 0x140001000, "call compute_total+0x10"},
        {{0xE9, 0xFB, 0x0E, 0x00, 0x00}, 0x140001100, "jmp compute_total"},
        {{0x48, 0x8D, 0x05, 0xF9, 0x0F, 0x00, 0x00}, 0x140001000, "lea rax, [compute_total]"},
        // Outside the table: the number stays.
        {{0xE8, 0xFB, 0x1F, 0x00, 0x00}, 0x140001000, "call 0x140003000"},
        // Registers and immediates are not addresses.
        {{0xFF, 0xD0}, 0x140001000, "call rax"},
        {{0xB8, 0x00, 0x20, 0x00, 0x40}, 0x140001000, "mov eax, 0x40002000"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_at(c.bytes, c.address, table_symbol_cb, &table), c.text);
    EXPECT_GT(table.calls, 0);
}

u32 long_name_cb(u64, char* buffer, u32 length, u64* offset, void*) {
    // A callback that fills the whole buffer without a terminator must not run the text past it.
    memset(buffer, 'n', length);
    *offset = 0;
    return 1;
}

u32 refusing_cb(u64, char* buffer, u32, u64*, void*) {
    buffer[0] = 'x';
    return 0;
}

TEST(DisasmDecoder, SymbolCallbackOutputIsBounded) {
    Bytes call = {0xE8, 0xFB, 0x0F, 0x00, 0x00};
    std::string text = format_at(call, 0x140001000, long_name_cb, nullptr);
    ASSERT_EQ(text.compare(0, 5, "call "), 0);
    EXPECT_LT(text.size(), kDisasmTextSize);
    EXPECT_EQ(text.find_first_not_of('n', 5), std::string::npos);
    // A callback that declines leaves the address as a number, whatever it wrote.
    EXPECT_EQ(format_at(call, 0x140001000, refusing_cb, nullptr), "call 0x140002000");
    // A text buffer too small for the text still gives the length.
    char tiny[4];
    EXPECT_EQ(disasm_format_bytes(formatter(), call.data.data(), call.data.size(), 0x140001000, nullptr, nullptr, tiny,
                                  sizeof(tiny)),
              5u);
    EXPECT_LT(strlen(tiny), sizeof(tiny));
}

} // namespace
