/*
 * Finds the slice of a module's code section that holds an address and disassembles a span of
 * target memory one instruction at a time. engine_get_disassembly_range finds the address's
 * section, has disasm_build_sync_points build that section's table of sync points, and bisects the
 * table for the two entries around the address. engine_disassemble_range reads a span from the
 * current view and puts back the program's bytes where breakpoints stand. It then formats
 * instructions, cutting each decode at the next code boundary.
 */
#include <string.h>

#include "engine/disasm/disasm.h"
#include "engine/interface/disasm_interface.h"
#include "engine/modules/module_lookup.h"
#include "engine/stack/unwind.h"
#include "engine/state/engine_state.h"
#include "symbols/frame_symbols.h"

// The section holding an address. Sections cover their end address too, so an address where one
// section ends and the next begins belongs to the one that begins there.
static u32 disasm_section_of(ModuleRecord* module, u64 address, u32* out_section) {
    SectionOffset place;
    if (image_address_to_section(module, address, &place) != 0) return kResultOutsideSections;
    // place.section counts from 1. A section of 0 wraps index to the largest u32, which the range
    // check below rejects.
    u32 index = place.section - 1;
    u32 count = module->section_count > 0 ? static_cast<u32>(module->section_count) : 0;
    if (index >= count || index >= kMaxModuleSections) return kResultOutsideSections;
    // An offset equal to VirtualSize means the address is this section's end. Example: a section
    // at rva 0x1000 of size 0x1000 and the next at rva 0x2000; address base+0x2000 gives index 1
    // and section 2.
    if (place.offset == module->sections[index].Misc.VirtualSize && index + 1 < count &&
        index + 1 < kMaxModuleSections) {
        u32 rva = static_cast<u32>(address - module->base);
        const IMAGE_SECTION_HEADER* next = &module->sections[index + 1];
        if (next->VirtualAddress <= rva && rva - next->VirtualAddress < next->Misc.VirtualSize) index++;
    }
    *out_section = index + 1;
    return kResultOk;
}

u32 engine_get_disassembly_range(EngineState* state, u64 address, u64* out_start, u64* out_end) {
    if (!state || !out_start || !out_end) return kResultBadArgument;
    ModuleRecord* module = module_containing(state, address);
    if (!module) return kResultModuleNotFound;
    u32 section = 0;
    if (disasm_section_of(module, address, &section) != kResultOk) return kResultOutsideSections;
    u32 result = disasm_build_sync_points(state, module, section);
    if (result != kResultOk) return result;
    const SyncPointSlot* slot = &module->sync_points[section - 1];
    const u64* table = slot->table;
    i64 count = slot->state;
    // count is the number of table entries, and an interval needs two. The last entry is the
    // section's end, so an address there or beyond is outside.
    if (!table || count < 2 || address < table[0] || address >= table[count - 1]) return kResultOutsideSections;
    // The i with table[i] <= address < table[i + 1].
    i64 lo = 0;
    // hi stops at count - 2 so that lo + 1 stays a valid index.
    i64 hi = count - 2;
    while (lo < hi) {
        // Rounding mid up keeps the loop moving when lo = mid. Example: table {0x1000, 0x3000,
        // 0x5000} and address 0x3100 give lo 0, hi 1, mid 1, then lo 1, so the range is 0x3000 to
        // 0x5000.
        i64 mid = (lo + hi + 1) / 2;
        if (table[mid] <= address)
            lo = mid;
        else
            hi = mid - 1;
    }
    *out_start = table[lo];
    *out_end = table[lo + 1];
    return kResultOk;
}

void disasm_hide_breakpoints(EngineState* state, u64 start, u8* bytes, u64 size) {
    for (BreakpointLocation* location = state->breakpoints; location; location = location->next) {
        // Pending locations are skipped. The test address - start < size avoids computing start +
        // size, which could overflow.
        if (location->pending || location->address < start || location->address - start >= size) continue;
        bytes[location->address - start] = location->saved_byte;
    }
    // A step's one-shot breakpoint hides its byte the same way.
    u64 one_shot = state->one_shot_address;
    if (one_shot && one_shot >= start && one_shot - start < size) bytes[one_shot - start] = state->one_shot_saved_byte;
    // And a line step's temporary breakpoints.
    const LineRun* run = &state->line_run;
    if (run->status == kLineRunPlanted) {
        for (u32 i = 0; i < run->point_count; i++) {
            const LineRunPoint* point = &run->points[i];
            if (point->address >= start && point->address - start < size) bytes[point->address - start] = point->saved_byte;
        }
    }
    // And the byte after a repeated string instruction that a thread runs with its breakpoint put back.
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        u64 resume = t->rearm_resume_address;
        if (resume && resume >= start && resume - start < size) bytes[resume - start] = t->rearm_resume_byte;
    }
}

u32 engine_disassemble_range(EngineState* state, u64 start, u64 end, DisasmInstructionCallback callback, void* user) {
    // The span must fit the stack buffer below. start == end passes, reads nothing and calls back
    // for nothing.
    if (!state || end < start || end - start > kDisasmIntervalBytes) return kResultBadArgument;
    u64 size = end - start;
    u8 bytes_of_range[kDisasmIntervalBytes];
    char text[kDisasmTextSize];
    kept_pages_refresh_view(state, engine_current_view(state), start, end);
    if (size && !memview_read(engine_current_view(state), start, bytes_of_range, size, nullptr))
        return kResultMemoryUnreadable;
    disasm_hide_breakpoints(state, start, bytes_of_range, size);
    DisasmFormatter formatter;
    bool formatted = disasm_formatter_init(&formatter);
    ModuleRecord* module = module_containing(state, start);
    // Function entries are looked up only in the module that holds start.
    RUNTIME_FUNCTION* functions = module ? unwind_get_pdata(engine_current_view(state), module) : nullptr;
    u32 function_count = functions ? module->unwind_entry_count : 0;
    for (u64 at = 0; at < size;) {
        u64 bytes = size - at;
        u64 next_start = disasm_next_code_boundary(module, functions, function_count, start + at, true);
        // Caps the decode at the next function or code start, so an instruction never runs into
        // it. When there is no boundary, next_start is ~0 and nothing is cut.
        if (next_start - (start + at) < bytes) bytes = next_start - (start + at);
        u32 length = disasm_format_bytes(formatted ? &formatter : nullptr, bytes_of_range + at, bytes, start + at,
                                         module ? sym_disasm_symbol_cb : nullptr, module, text, sizeof(text));
        // The loop must advance by at least one byte.
        if (length == 0) length = 1; // the text is "??"
        if (callback) callback(start + at, bytes_of_range + at, length, text, user);
        at += length;
    }
    return kResultOk;
}
