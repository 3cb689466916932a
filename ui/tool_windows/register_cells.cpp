// The Registers window's texts: every group's cells with their changed marks and edit targets.
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ui/common/text_builder.h"
#include "ui/tool_windows/registers_window.h"

namespace {

// A flag's name, tooltip and bit in its register. A second mask makes it a two-bit field: its
// value cell shows both bits, and its edit steps through four values.
struct Flag {
    const char* name;
    const char* tooltip;
    u32 mask;
    u32 second_mask;  // RC only: its two bits
};

// Each table lists its flags in the order their cells appear, from the highest bit down.
const Flag kEflags[] = {
    {"OF", "Overflow Flag", 0x800, 0}, {"DF", "Direction Flag", 0x400, 0}, {"SF", "Sign Flag", 0x80, 0},
    {"ZF", "Zero Flag", 0x40, 0},     {"AF", "Auxillary Carry Flag", 0x10, 0}, {"PF", "Parity Flag", 0x4, 0},
    {"CF", "Carry Flag", 0x1, 0},
};

const Flag kMxcsr[] = {
    {"FTZ", "Flush to Zero", 0x8000, 0},
    {"RC", "Rounding Control", 0x4000, 0x2000},
    {"PM", "Precision Mask", 0x1000, 0},
    {"UM", "Underflow Mask", 0x800, 0},
    {"OM", "Overflow Mask", 0x400, 0},
    {"ZM", "Divide-by-Zero Mask", 0x200, 0},
    {"DM", "Denormal Operation Mask", 0x100, 0},
    {"IM", "Invalid Operation Mask", 0x80, 0},
    {"DAZ", "Denormals Are Zeros", 0x40, 0},
    {"PE", "Precision Flag", 0x20, 0},
    {"UE", "Underflow Flag", 0x10, 0},
    {"OE", "Overflow Flag", 0x8, 0},
    {"ZE", "Divide-by-Zero Flag", 0x4, 0},
    {"DE", "Denormal Flag", 0x2, 0},
    {"IE", "Invalid Operation Flag", 0x1, 0},
};

// A register named with its byte offset in CONTEXT; the segments reuse this type for their 2-byte
// values.
struct GeneralRegister {
    const char* name;
    size_t offset;
};

const GeneralRegister kGeneral[] = {
    {"RAX", offsetof(CONTEXT, Rax)}, {"RBX", offsetof(CONTEXT, Rbx)}, {"RCX", offsetof(CONTEXT, Rcx)},
    {"RDX", offsetof(CONTEXT, Rdx)}, {"RSI", offsetof(CONTEXT, Rsi)}, {"RDI", offsetof(CONTEXT, Rdi)},
    {"R8", offsetof(CONTEXT, R8)},   {"R9", offsetof(CONTEXT, R9)},   {"R10", offsetof(CONTEXT, R10)},
    {"R11", offsetof(CONTEXT, R11)}, {"R12", offsetof(CONTEXT, R12)}, {"R13", offsetof(CONTEXT, R13)},
    {"R14", offsetof(CONTEXT, R14)}, {"R15", offsetof(CONTEXT, R15)}, {"RSP", offsetof(CONTEXT, Rsp)},
    {"RBP", offsetof(CONTEXT, Rbp)},
};

const GeneralRegister kSegments[] = {
    {"CS", offsetof(CONTEXT, SegCs)}, {"DS", offsetof(CONTEXT, SegDs)}, {"SS", offsetof(CONTEXT, SegSs)},
    {"ES", offsetof(CONTEXT, SegEs)}, {"FS", offsetof(CONTEXT, SegFs)}, {"GS", offsetof(CONTEXT, SegGs)},
};

// Reads through memcpy, so the offset needs no particular alignment.
u64 U64At(const void* base, size_t offset) {
    u64 value;
    memcpy(&value, static_cast<const u8*>(base) + offset, 8);
    return value;
}

u16 U16At(const void* base, size_t offset) {
    u16 value;
    memcpy(&value, static_cast<const u8*>(base) + offset, 2);
    return value;
}

// The byte distance of a spot from the start of the context. RegisterEditText adds it back to the
// context pointer, so every piece is addressed relative to the context, whichever area it lies in.
u16 OffsetIn(const RegisterAreas* areas, const void* at) {
    return static_cast<u16>(static_cast<const u8*>(at) - reinterpret_cast<const u8*>(areas->context));
}

// Cells are added while there is room.
struct CellList {
    RegisterCell* cells;
    u32 count;
    u32 capacity;
    // Each cell handed out is zeroed, so its edit target starts with no pieces. Once capacity is
    // reached, Add returns null and the callers stop adding.
    RegisterCell* Add() {
        if (count >= capacity) return nullptr;
        RegisterCell* cell = &cells[count++];
        memset(cell, 0, sizeof(*cell));
        return cell;
    }
};

// A group the processor lacks shows a single cell holding this text.
void Unsupported(CellList* list, const char* text) {
    RegisterCell* cell = list->Add();
    if (cell) FormatBounded(cell->text, sizeof(cell->text), "%s", text);
}

// Adds count name cells, then count value cells. With the group's column count equal to count, the
// names form a header row above the values: EFLAGS gives 7 + 7 cells. A full list stops it
// partway.
void FlagRows(CellList* list, const Flag* flags, u32 count, u32 current, u32 previous, const RegisterAreas* areas,
              bool two_places) {
    for (u32 i = 0; i < count; i++) {
        RegisterCell* cell = list->Add();
        if (!cell) return;
        FormatBounded(cell->text, sizeof(cell->text), "%s", flags[i].name);
        cell->tooltip = flags[i].tooltip;
    }
    for (u32 i = 0; i < count; i++) {
        RegisterCell* cell = list->Add();
        if (!cell) return;
        const Flag& f = flags[i];
        char first = (current & f.mask) ? '1' : '0';
        // A one-bit flag shows its bit and a space. RC shows both bits: 0x4000 set and 0x2000
        // clear give "10".
        char second = f.second_mask ? ((current & f.second_mask) ? '1' : '0') : ' ';
        FormatBounded(cell->text, sizeof(cell->text), "%c%c", first, second);
        u32 both = f.mask | f.second_mask;
        // The cell is marked changed when any of the flag's bits differs from the previous
        // context.
        cell->changed = (current & both) != (previous & both);
        cell->tooltip = f.tooltip;
        // A flag toggles; Rounding Control steps through its four values.
        cell->edit.kind = kRegisterEditBits;
        cell->edit.mask = both;
        cell->edit.piece_count = 1;
        cell->edit.size[0] = 4;
        // An MXCSR edit writes both the CONTEXT field and the copy in FltSave, 4 bytes each;
        // EFLAGS has a single place.
        if (two_places) {
            cell->edit.offset[0] = offsetof(CONTEXT, MxCsr);
            cell->edit.offset[1] = OffsetIn(areas, &areas->context->FltSave.MxCsr);
            cell->edit.size[1] = 4;
            cell->edit.piece_count = 2;
        } else {
            cell->edit.offset[0] = offsetof(CONTEXT, EFlags);
        }
    }
}

// A vector register's bytes (least significant first) from up to three areas.
struct VectorBytes {
    // 64 bytes hold the widest register, a ZMM.
    u8 bytes[64];
    u32 size;
};

// Appends a piece after the existing ones: its offset from the context and its size.
void Piece(RegisterCell* cell, const RegisterAreas* areas, const void* at, u8 size) {
    u8 i = cell->edit.piece_count++;
    cell->edit.offset[i] = OffsetIn(areas, at);
    cell->edit.size[i] = size;
}

void VectorText(RegisterCell* cell, const char* name, const VectorBytes& value, u32 parts) {
    // One byte is kept back for the terminator.
    TextBuilder text = TextBuilderOn(cell->text, sizeof(cell->text) - 1);
    TextBuilderPrintf(&text, "%5s: ", name);
    for (u32 p = 0; p < parts; p++) {
        u64 part;
        // Parts are printed from the most significant: with 2 parts, bytes 8..15 come first, then
        // bytes 0..7, joined by '-'.
        memcpy(&part, value.bytes + 8 * (parts - 1 - p), 8);
        TextBuilderPrintf(&text, p ? "-%016llX" : "%016llX", static_cast<unsigned long long>(part));
    }
    TextBuilderTerminate(&text);
}

// Lays the areas end to end: 16 low bytes, then 16 from middle, then high_size from high. For
// ZMM0..15 that is 16 + 16 + 32 = 64 bytes.
VectorBytes Gather(const void* low, const void* middle, const void* high, u32 high_size) {
    VectorBytes v;
    memset(&v, 0, sizeof(v));
    memcpy(v.bytes, low, 16);
    v.size = 16;
    if (middle) {
        memcpy(v.bytes + 16, middle, 16);
        v.size = 32;
    }
    if (high) {
        memcpy(v.bytes + 32, high, high_size);
        v.size = 32 + high_size;
    }
    return v;
}

}  // namespace

u32 RegisterGroupCells(RegisterGroup group, const RegisterAreas* cur, const RegisterAreas* prev, RegisterCell* out,
                       u32 capacity, u32* columns) {
    CellList list = {out, 0, capacity};
    *columns = 1;
    // Without a current context no cell is made, and columns stays 1.
    if (!cur || !cur->context) return 0;
    // With no previous context, the current one is compared with itself, so nothing is marked
    // changed.
    if (!prev || !prev->context) prev = cur;
    const CONTEXT* c = cur->context;
    const CONTEXT* p = prev->context;
    switch (group) {
    case kRegisterGroupRip: {
        RegisterCell* cell = list.Add();
        if (!cell) break;
        FormatBounded(cell->text, sizeof(cell->text), "RIP: %016llX", static_cast<unsigned long long>(c->Rip));
        cell->changed = c->Rip != p->Rip;
        // A hex edit of one 8-byte piece at Rip's offset.
        cell->edit = RegisterEditTarget{kRegisterEditHex, 1, 1, {static_cast<u16>(offsetof(CONTEXT, Rip))}, {8}, 0};
        break;
    }
    case kRegisterGroupGeneral:
        *columns = 4;
        for (const GeneralRegister& r : kGeneral) {
            RegisterCell* cell = list.Add();
            if (!cell) break;
            u64 value = U64At(c, r.offset);
            // Names are right-aligned in three places so the values line up.
            FormatBounded(cell->text, sizeof(cell->text), "%3s: %016llX", r.name, static_cast<unsigned long long>(value));
            cell->changed = value != U64At(p, r.offset);
            // One 8-byte hex piece at the register's own offset in CONTEXT.
            cell->edit = RegisterEditTarget{kRegisterEditHex, 1, 1, {static_cast<u16>(r.offset)}, {8}, 0};
        }
        break;
    case kRegisterGroupEflags:
        *columns = 7;
        // Seven flags across seven columns; MXCSR below works the same way with 15.
        FlagRows(&list, kEflags, 7, c->EFlags, p->EFlags, cur, false);
        break;
    case kRegisterGroupSegments:
        *columns = 4;
        for (const GeneralRegister& r : kSegments) {
            RegisterCell* cell = list.Add();
            if (!cell) break;
            u16 value = U16At(c, r.offset);
            FormatBounded(cell->text, sizeof(cell->text), "%3s: %04X", r.name, value);
            cell->changed = value != U16At(p, r.offset);
        }
        break;
    case kRegisterGroupMxcsr:
        *columns = 15;
        FlagRows(&list, kMxcsr, 15, c->MxCsr, p->MxCsr, cur, true);
        break;
    case kRegisterGroupSse: {
        if (!cur->sse) {
            Unsupported(&list, "SSE Feature Set not supported on this processor");
            break;
        }
        *columns = 2;
        const u8* xmm = static_cast<const u8*>(cur->sse);
        // When the previous state has no SSE area, the current one is compared with itself.
        const u8* old = prev->sse ? static_cast<const u8*>(prev->sse) : xmm;
        for (u32 i = 0; i < 16; i++) {
            RegisterCell* cell = list.Add();
            if (!cell) break;
            char name[8];
            FormatBounded(name, sizeof(name), "XMM%u", i);
            // Each XMM is its 16 bytes at a 16-byte stride, shown and edited as 2 parts through
            // one piece.
            VectorText(cell, name, Gather(xmm + 16 * i, nullptr, nullptr, 0), 2);
            cell->changed = memcmp(xmm + 16 * i, old + 16 * i, 16) != 0;
            cell->edit.kind = kRegisterEditHex;
            cell->edit.parts = 2;
            Piece(cell, cur, xmm + 16 * i, 16);
        }
        break;
    }
    case kRegisterGroupAvx: {
        // A YMM needs its low half from the SSE area and its upper half from the AVX area.
        if (!cur->avx || !cur->sse) {
            Unsupported(&list, "AVX Feature Set not supported on this processor");
            break;
        }
        const u8* xmm = static_cast<const u8*>(cur->sse);
        const u8* upper = static_cast<const u8*>(cur->avx);
        const u8* old_xmm = prev->sse ? static_cast<const u8*>(prev->sse) : xmm;
        const u8* old_upper = prev->avx ? static_cast<const u8*>(prev->avx) : upper;
        for (u32 i = 0; i < 16; i++) {
            RegisterCell* cell = list.Add();
            if (!cell) break;
            char name[8];
            FormatBounded(name, sizeof(name), "YMM%u", i);
            VectorText(cell, name, Gather(xmm + 16 * i, upper + 16 * i, nullptr, 0), 4);
            // Changed when either half differs.
            cell->changed = memcmp(xmm + 16 * i, old_xmm + 16 * i, 16) != 0 || memcmp(upper + 16 * i, old_upper + 16 * i, 16) != 0;
            cell->edit.kind = kRegisterEditHex;
            cell->edit.parts = 4;
            Piece(cell, cur, xmm + 16 * i, 16);
            Piece(cell, cur, upper + 16 * i, 16);
        }
        break;
    }
    case kRegisterGroupAvx512: {
        if (!cur->avx512_upper_zmm || !cur->avx512_zmm16_31 || !cur->avx || !cur->sse) {
            Unsupported(&list, "AVX-512 Feature Set not supported on this processor");
            break;
        }
        const u8* xmm = static_cast<const u8*>(cur->sse);
        const u8* upper = static_cast<const u8*>(cur->avx);
        const u8* zmm_upper = static_cast<const u8*>(cur->avx512_upper_zmm);
        const u8* zmm_high = static_cast<const u8*>(cur->avx512_zmm16_31);
        // Previous values are used only when the previous state has all four areas; otherwise the
        // current values are compared with themselves.
        const bool old_complete = prev->sse && prev->avx && prev->avx512_upper_zmm && prev->avx512_zmm16_31;
        const RegisterAreas* old = old_complete ? prev : cur;
        for (u32 i = 0; i < 32; i++) {
            RegisterCell* cell = list.Add();
            if (!cell) break;
            char name[8];
            FormatBounded(name, sizeof(name), "ZMM%u", i);
            VectorBytes now, before;
            cell->edit.kind = kRegisterEditHex;
            cell->edit.parts = 8;
            // ZMM0..15 are spread over three areas, with 16, 16 and 32 bytes per register, hence
            // the 16 * i and 32 * i strides. ZMM16..31 sit whole, 64 bytes each, in a single area.
            if (i < 16) {
                now = Gather(xmm + 16 * i, upper + 16 * i, zmm_upper + 32 * i, 32);
                before = Gather(static_cast<const u8*>(old->sse) + 16 * i, static_cast<const u8*>(old->avx) + 16 * i,
                                static_cast<const u8*>(old->avx512_upper_zmm) + 32 * i, 32);
                Piece(cell, cur, xmm + 16 * i, 16);
                Piece(cell, cur, upper + 16 * i, 16);
                Piece(cell, cur, zmm_upper + 32 * i, 32);
            } else {
                memset(&now, 0, sizeof(now));
                memset(&before, 0, sizeof(before));
                memcpy(now.bytes, zmm_high + 64 * (i - 16), 64);
                memcpy(before.bytes, static_cast<const u8*>(old->avx512_zmm16_31) + 64 * (i - 16), 64);
                now.size = before.size = 64;
                Piece(cell, cur, zmm_high + 64 * (i - 16), 64);
            }
            VectorText(cell, name, now, 8);
            cell->changed = memcmp(now.bytes, before.bytes, 64) != 0;
        }
        // Opmask cells follow the 32 ZMM cells, and only when that area exists. Each one reads 2
        // bytes at an 8-byte stride and is shown in decimal.
        if (cur->opmask) {
            const u8* mask = static_cast<const u8*>(cur->opmask);
            const u8* old_mask = prev->opmask ? static_cast<const u8*>(prev->opmask) : mask;
            for (u32 i = 0; i < 8; i++) {
                RegisterCell* cell = list.Add();
                if (!cell) break;
                char name[8];
                FormatBounded(name, sizeof(name), "K%u", i);
                u16 value = U16At(mask, 8 * i);
                FormatBounded(cell->text, sizeof(cell->text), "%5s: %u", name, value);
                cell->changed = value != U16At(old_mask, 8 * i);
            }
        }
        break;
    }
    default: break;
    }
    return list.count;
}

// Builds the text an edit box starts with. The target's pieces are copied from the context, in
// order, into one little-endian buffer, which is then printed as parts, most significant first.
// Example: a YMM's two 16-byte pieces give 32 bytes and 4 parts, with bytes 24..31 printed first.
// Only hex targets with a context get text; any other call leaves out empty.
void RegisterEditText(const RegisterAreas* current, const RegisterEditTarget* target, char* out, u64 capacity) {
    if (capacity == 0) return;
    out[0] = 0;
    if (target->kind != kRegisterEditHex || !current->context) return;
    u8 bytes[64] = {};
    u32 at = 0;
    // A piece that would run past the 64-byte buffer stops the copy.
    for (u32 i = 0; i < target->piece_count && at + target->size[i] <= sizeof(bytes); i++) {
        memcpy(bytes + at, reinterpret_cast<const u8*>(current->context) + target->offset[i], target->size[i]);
        at += target->size[i];
    }
    TextBuilder text = TextBuilderOn(out, capacity - 1);
    for (u32 p = 0; p < target->parts; p++) {
        u64 part;
        memcpy(&part, bytes + 8 * (target->parts - 1 - p), 8);
        TextBuilderPrintf(&text, p ? "-%016llX" : "%016llX", static_cast<unsigned long long>(part));
    }
    TextBuilderTerminate(&text);
}

// Reads up to `parts` hex numbers separated by '-', most significant first, into little-endian
// bytes; fewer numbers fill the low end. False for anything else.
static bool ParseHexParts(const char* text, u32 parts, u8* bytes) {
    u64 values[8];
    u32 count = 0;
    const char* at = text;
    while (*at == ' ') at++;
    // One 0x prefix is accepted, and only before the first number.
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) at += 2;
    for (;;) {
        // More numbers than parts fail, as do an empty text, a stray character, or a '-' with no
        // number after it.
        if (count >= parts) return false;
        char* end = nullptr;
        const char* start = at;
        while (*start == ' ') start++;
        if (!((*start >= '0' && *start <= '9') || (*start >= 'a' && *start <= 'f') || (*start >= 'A' && *start <= 'F')))
            return false;
        const char* digits_end = start;
        while ((*digits_end >= '0' && *digits_end <= '9') || (*digits_end >= 'a' && *digits_end <= 'f') ||
               (*digits_end >= 'A' && *digits_end <= 'F'))
            digits_end++;
        // More than 16 digits would not fit an 8-byte part.
        if (digits_end - start > 16) return false;
        values[count++] = strtoull(start, &end, 16);
        at = end;
        while (*at == ' ') at++;
        if (*at == 0) break;
        if (*at != '-') return false;
        at++;
    }
    // Example with parts 2: "1-2" puts 2 in bytes 0..7 and 1 in bytes 8..15, while "5" puts 5 in
    // bytes 0..7 and zeros above.
    memset(bytes, 0, 8 * parts);
    for (u32 i = 0; i < count; i++) memcpy(bytes + 8 * i, &values[count - 1 - i], 8);
    return true;
}

// Writes an edit to the thread's registers through the engine, piece by piece. Returns 0 when
// every write succeeds and 1 for missing state, a bad target or unreadable text. Otherwise it
// returns the engine's first nonzero result, which stops the remaining pieces.
u32 RegisterWriteEdit(EngineState* engine, ThreadRecord* thread, const RegisterAreas* current,
                      const RegisterEditTarget* target, const char* text) {
    if (!engine || !thread || !current || !current->context) return 1;
    const u8* context = reinterpret_cast<const u8*>(current->context);
    if (target->kind == kRegisterEditBits) {
        u32 value;
        memcpy(&value, context + target->offset[0], 4);
        // Example for RC, whose mask is 0x6000: low is 0x2000, and a field of 0x6000 steps to
        // (0x6000 + 0x2000) & 0x6000 = 0, wrapping. For a one-bit mask of 0x40 that is set, 0x80 &
        // 0x40 = 0, which is a toggle.
        u32 field = value & target->mask;
        u32 low = target->mask & (~target->mask + 1);  // the lowest bit of the field
        // One bit toggles; a two-bit field steps to its next value.
        field = (field + low) & target->mask;
        value = (value & ~target->mask) | field;
        // The value read from the first place is written to every place, so MXCSR's two copies end
        // up equal.
        for (u32 i = 0; i < target->piece_count; i++) {
            u32 result = engine_write_register_bytes(engine, thread, target->offset[i], 4, &value);
            if (result != 0) return result;
        }
        return 0;
    }
    // At most 8 parts, since the byte buffer holds 8 of 8 bytes.
    if (target->kind != kRegisterEditHex || target->parts == 0 || target->parts > 8) return 1;
    u8 bytes[64];
    if (!ParseHexParts(text, target->parts, bytes)) return 1;
    u32 at = 0;
    // The parsed bytes go out in piece order, the lowest bytes to the first piece.
    for (u32 i = 0; i < target->piece_count; i++) {
        if (at + target->size[i] > sizeof(bytes)) return 1;
        u32 result = engine_write_register_bytes(engine, thread, target->offset[i], target->size[i], bytes + at);
        if (result != 0) return result;
        at += target->size[i];
    }
    return 0;
}
