/*
 * Resolves register names written in expressions to values, or to places inside a thread's CONTEXT
 * record. Each name lookup first folds the name through fold_name (one leading "$" dropped,
 * lower-cased, under eight bytes) and then matches it against a table. General-purpose names read
 * the 64-bit field and shift and mask it to the named width, and frame names are cut from the
 * given stack and instruction pointers. Vector names yield 16-bit offsets of their 16-byte parts
 * within the CONTEXT record, not values. eval_cv_register_value separately maps CodeView register
 * numbers to values for variable locations.
 */
#include "expr/expr_registers.h"

#include <stddef.h>
#include <string.h>

#include "expr/eval.h"
#include "symbols/codeview.h"

namespace {

// Folded names must be shorter than this, which leaves room for the terminating NUL; an input such
// as "register" (8 bytes) is refused before any comparison.
constexpr u32 kNameCapacity = 8;

// The name without one leading "$", in lower case; false when it cannot be a register name.
bool fold_name(const char* name, u64 length, char out[kNameCapacity]) {
    // Only one "$" is stripped, so "$$rax" folds to "$rax" and matches nothing.
    if (length && name[0] == '$') {
        ++name;
        --length;
    }
    // Seven characters is the most accepted: out receives 7 bytes plus the NUL at index 7. An
    // empty name, or a lone "$", fails.
    if (length == 0 || length >= kNameCapacity) return false;
    for (u64 i = 0; i < length; ++i) {
        char c = name[i];
        // Only ASCII A to Z are lowered; other bytes pass unchanged, so a name with non-ASCII
        // bytes matches no table entry.
        out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    out[length] = 0;
    return true;
}

// One row per accepted name: the value is the 8-byte field at field_offset, shifted right by shift
// bits and cut to width bytes.
struct GpRegister {
    const char* name;
    u32 field_offset; // of the 64-bit register in CONTEXT
    u32 shift;
    u32 width;        // bytes
};

// Expands to four rows that share one CONTEXT field with shift 0, for the 8-, 4-, 2- and 1-byte
// names.
#define GP_FAMILY(r64, r32, r16, r8, field) \
    {r64, offsetof(CONTEXT, field), 0, 8}, {r32, offsetof(CONTEXT, field), 0, 4}, \
    {r16, offsetof(CONTEXT, field), 0, 2}, {r8, offsetof(CONTEXT, field), 0, 1}

// The high-byte names ah, bh, ch and dh read bits 8 to 15 of their register (shift 8, width 1):
// Rax = 0x1234 gives ah = 0x12 and al = 0x34. The stack pointer and rip are not here;
// eval_lookup_frame_register serves them from the frame.
const GpRegister kGpRegisters[] = {
    GP_FAMILY("rax", "eax", "ax", "al", Rax),     GP_FAMILY("rbx", "ebx", "bx", "bl", Rbx),
    GP_FAMILY("rcx", "ecx", "cx", "cl", Rcx),     GP_FAMILY("rdx", "edx", "dx", "dl", Rdx),
    GP_FAMILY("rsi", "esi", "si", "sil", Rsi),    GP_FAMILY("rdi", "edi", "di", "dil", Rdi),
    GP_FAMILY("rbp", "ebp", "bp", "bpl", Rbp),    GP_FAMILY("r8", "r8d", "r8w", "r8l", R8),
    GP_FAMILY("r9", "r9d", "r9w", "r9l", R9),     GP_FAMILY("r10", "r10d", "r10w", "r10l", R10),
    GP_FAMILY("r11", "r11d", "r11w", "r11l", R11), GP_FAMILY("r12", "r12d", "r12w", "r12l", R12),
    GP_FAMILY("r13", "r13d", "r13w", "r13l", R13), GP_FAMILY("r14", "r14d", "r14w", "r14l", R14),
    GP_FAMILY("r15", "r15d", "r15w", "r15l", R15),
    {"ah", offsetof(CONTEXT, Rax), 8, 1},         {"bh", offsetof(CONTEXT, Rbx), 8, 1},
    {"ch", offsetof(CONTEXT, Rcx), 8, 1},         {"dh", offsetof(CONTEXT, Rdx), 8, 1},
};
#undef GP_FAMILY

// Widths other than 1, 2 or 4 give the 8-byte unsigned type.
u32 unsigned_type_of_width(u32 width) {
    switch (width) {
    case 1: return kCvUInt1;
    case 2: return kCvUInt2;
    case 4: return kCvUInt4;
    default: return kCvUInt8;
    }
}

// Keeps the low `width` bytes, so width 2 masks with 0xFFFF. Width 8 is handled apart because
// shifting 1 by 64 bits is undefined in C++.
u64 low_bytes(u64 value, u32 width) { return width >= 8 ? value : value & ((1ull << (width * 8)) - 1); }

// "xmm", "ymm" or "zmm" (by prefix) followed by 0 to 15.
bool vector_number(const char* name, u64 length, const char* prefix, u32* out_number) {
    char folded[kNameCapacity];
    // The prefix is compared on the folded name, so "$XMM3" and "xmm3" both match.
    if (!fold_name(name, length, folded) || strncmp(folded, prefix, 3) != 0) return false;
    const char* digits = folded + 3;
    // One digit gives 0 to 9; the NUL test rejects text after it, as in "xmm3a".
    if (digits[0] >= '0' && digits[0] <= '9' && digits[1] == 0) {
        *out_number = static_cast<u32>(digits[0] - '0');
        return true;
    }
    // Two digits are accepted only as 10 to 15, so "xmm16" and "xmm07" are refused.
    if (digits[0] == '1' && digits[1] >= '0' && digits[1] <= '5' && digits[2] == 0) {
        *out_number = 10 + static_cast<u32>(digits[1] - '0');
        return true;
    }
    return false;
}

// Offset of a 16-byte part from the start of the CONTEXT record, when it fits in 16 bits.
bool area_offset(const RegisterAreas* slot, const void* area, u64 at, u16* out) {
    const u8* start = reinterpret_cast<const u8*>(slot->context);
    const u8* part = static_cast<const u8*>(area) + at;
    // A part that lies before the record cannot be expressed as an unsigned offset.
    if (part < start) return false;
    u64 offset = static_cast<u64>(part - start);
    // The whole 16-byte part must end below 0xFFFF, so 0xFFEF is the largest offset accepted.
    if (offset + 16 > 0xFFFF) return false;
    *out = static_cast<u16>(offset);
    return true;
}

// A set of areas without a context record counts as none.
const RegisterAreas* slot_of(const RegisterAreas* registers) {
    return registers && registers->context ? registers : nullptr;
}

} // namespace

// The context must be non-null. mxcsr is tried first, then the table in order; the first row whose
// name matches wins.
bool eval_lookup_gp_register(const CONTEXT* context, const char* name, u64 length, u64* out_value, u32* out_type) {
    char folded[kNameCapacity];
    if (!context || !fold_name(name, length, folded)) return false;
    if (strcmp(folded, "mxcsr") == 0) {
        *out_value = context->MxCsr;
        *out_type = kCvUInt4;
        return true;
    }
    for (const GpRegister& r : kGpRegisters) {
        if (strcmp(folded, r.name) != 0) continue;
        u64 full;
        // Reads all eight bytes of the field, then the shift and mask pick the named part: eax of
        // Rax = 0x1122334455667788 gives 0x55667788.
        memcpy(&full, reinterpret_cast<const u8*>(context) + r.field_offset, 8);
        *out_value = low_bytes(full >> r.shift, r.width);
        *out_type = unsigned_type_of_width(r.width);
        return true;
    }
    return false;
}

// Stack-pointer names are cut from stack_pointer to their width, while rip always takes the full
// instruction_pointer.
bool eval_lookup_frame_register(u64 stack_pointer, u64 instruction_pointer, const char* name, u64 length,
                                u64* out_value, u32* out_type) {
    char folded[kNameCapacity];
    if (!fold_name(name, length, folded)) return false;
    struct FrameName { const char* name; u32 width; bool instruction; };
    // For a stack pointer of 0x000000FF12345678, esp gives 0x12345678 and sp gives 0x5678.
    static const FrameName kNames[] = {{"rsp", 8, false}, {"esp", 4, false}, {"sp", 2, false}, {"spl", 1, false},
                                       {"rip", 8, true}};
    for (const FrameName& f : kNames) {
        if (strcmp(folded, f.name) != 0) continue;
        *out_value = low_bytes(f.instruction ? instruction_pointer : stack_pointer, f.width);
        *out_type = unsigned_type_of_width(f.width);
        return true;
    }
    return false;
}

// xmm n is the 16 bytes at 16 * n of the SSE area. Unlike the ymm and zmm lookups, a missing area
// sets no error message.
bool eval_lookup_xmm_register(const RegisterAreas* registers, const char* name, u64 length, u16* out_offset) {
    u32 n = 0;
    if (!vector_number(name, length, "xmm", &n)) return false;
    const RegisterAreas* slot = slot_of(registers);
    if (!slot || !slot->sse) return false;
    return area_offset(slot, slot->sse, 16 * n, out_offset);
}

bool eval_lookup_ymm_register(EvalContext* context, const RegisterAreas* registers, const char* name, u64 length,
                              u16 out_offsets[2]) {
    u32 n = 0;
    if (!vector_number(name, length, "ymm", &n)) return false;
    const RegisterAreas* slot = slot_of(registers);
    // ymm needs both the SSE and the AVX area; without them the evaluation gets an error message
    // as well as the false result.
    if (!slot || !slot->sse || !slot->avx) {
        eval_set_error(context, "AVX Feature Set not supported on this processor");
        return false;
    }
    // Upper half from the AVX area first, then the lower half from the SSE area, most significant
    // first: ymm2 gives the parts at avx + 32 and sse + 32.
    return area_offset(slot, slot->avx, 16 * n, &out_offsets[0]) && area_offset(slot, slot->sse, 16 * n, &out_offsets[1]);
}

bool eval_lookup_zmm_register(EvalContext* context, const RegisterAreas* registers, const char* name, u64 length,
                              u16 out_offsets[4]) {
    u32 n = 0;
    if (!vector_number(name, length, "zmm", &n)) return false;
    const RegisterAreas* slot = slot_of(registers);
    // All four areas must be present, including the one for zmm16 to zmm31, although names are
    // accepted only up to zmm15.
    if (!slot || !slot->sse || !slot->avx || !slot->avx512_upper_zmm || !slot->avx512_zmm16_31) {
        eval_set_error(context, "AVX-512 Feature Set not supported on this processor");
        return false;
    }
    // Parts from high to low: upper-zmm bytes 32 * n + 16 and 32 * n, then the AVX and SSE halves
    // at 16 * n. For zmm1 the upper parts are at 48 and 32 of the upper-zmm area.
    return area_offset(slot, slot->avx512_upper_zmm, 32 * n + 16, &out_offsets[0]) &&
           area_offset(slot, slot->avx512_upper_zmm, 32 * n, &out_offsets[1]) &&
           area_offset(slot, slot->avx, 16 * n, &out_offsets[2]) && area_offset(slot, slot->sse, 16 * n, &out_offsets[3]);
}

// Rsp and Rbp come from the frame's stack and frame pointers even without a context record. Other
// registers read the context, and a null context gives 0.
u64 eval_cv_register_value(u32 cv_register, const CONTEXT* context, u64 stack_pointer, u64 frame_pointer) {
    if (cv_register == kCvRegisterRsp) return stack_pointer;
    if (cv_register == kCvRegisterRbp) return frame_pointer;
    if (!context) return 0;
    switch (cv_register) {
    case kCvRegisterRax: return context->Rax;
    case kCvRegisterRbx: return context->Rbx;
    case kCvRegisterRcx: return context->Rcx;
    case kCvRegisterRdx: return context->Rdx;
    case kCvRegisterRsi: return context->Rsi;
    case kCvRegisterRdi: return context->Rdi;
    case kCvRegisterR8: return context->R8;
    case kCvRegisterR9: return context->R9;
    case kCvRegisterR10: return context->R10;
    case kCvRegisterR11: return context->R11;
    case kCvRegisterR12: return context->R12;
    case kCvRegisterR13: return context->R13;
    case kCvRegisterR14: return context->R14;
    case kCvRegisterR15: return context->R15;
    default: return 0;
    }
}
