#include <stdlib.h>
#include <windows.h>

#include "engine/disasm/disasm.h"
#include "engine/stack/unwind.h"
#include "engine/state/engine_state.h"
#include "symbols/module_record.h"

// Bytes of a section read at once while its sync points are built.
static const u64 kSyncReadBlock = 64 * 1024;

u64 disasm_sync_point_capacity(u32 virtual_size) {
    u64 n = ((static_cast<u64>(virtual_size) + kDisasmIntervalBytes - 1) >> 13) + 1;
    // An interval may close up to 14 bytes short of 8192 (an instruction that would cross it).
    return n + ((n * 14 + kDisasmIntervalBytes - 1) >> 13);
}

// The first entry whose field lies above the relative address (bisection; the table is ordered).
static u32 disasm_first_above(const RUNTIME_FUNCTION* functions, u32 count, u64 relative, DWORD RUNTIME_FUNCTION::*field) {
    u32 lo = 0, hi = count;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (functions[mid].*field <= relative)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

u64 disasm_next_code_boundary(const ModuleRecord* module, const RUNTIME_FUNCTION* functions, u32 count, u64 address,
                              bool procedures) {
    if (!module || address < module->base || address - module->base > 0xFFFFFFFFull) return ~0ull;
    u64 relative = address - module->base;
    u64 next = ~0ull;
    if (functions) {
        u32 i = disasm_first_above(functions, count, relative, &RUNTIME_FUNCTION::BeginAddress);
        if (i < count) next = module->base + functions[i].BeginAddress;
        i = disasm_first_above(functions, count, relative, &RUNTIME_FUNCTION::EndAddress);
        if (i < count && module->base + functions[i].EndAddress < next) next = module->base + functions[i].EndAddress;
    }
    SectionOffset place;
    if (image_address_to_section(module, address, &place) == 0) {
        u32 code = module_next_code_start(module, place, procedures);
        if (code != 0xFFFFFFFFu) {
            u64 start = address - place.offset + code;
            if (start < next) next = start;
        }
    }
    return next;
}

static u32 disasm_failure_code(i32 state) {
    switch (state) {
    case kSyncPointsUnreadable: return kResultMemoryUnreadable;
    case kSyncPointsNotCode: return kResultNotCode;
    case kSyncPointsTooLarge: return kResultSectionTooLarge;
    default: return kResultOk;
    }
}

u32 disasm_build_sync_points(EngineState* state, ModuleRecord* module, u32 section) {
    if (!state || !module) return kResultBadArgument;
    u32 section_count = module->section_count > 0 ? static_cast<u32>(module->section_count) : 0;
    if (section_count > kMaxModuleSections) section_count = kMaxModuleSections;
    if (section == 0 || section > section_count) return kResultBadArgument;
    SyncPointSlot* slot = &module->sync_points[section - 1];
    if (slot->table && slot->state > 0) return kResultOk;
    if (slot->state < kSyncPointsNotBuilt) return disasm_failure_code(slot->state);

    const IMAGE_SECTION_HEADER* header = &module->sections[section - 1];
    if ((header->Characteristics & kDisasmCodeCharacteristics) == 0) {
        slot->state = kSyncPointsNotCode;
        return kResultNotCode;
    }
    u32 size = header->Misc.VirtualSize;
    if (size > kDisasmMaxSectionSize) {
        slot->state = kSyncPointsTooLarge;
        return kResultSectionTooLarge;
    }

    u64 capacity = disasm_sync_point_capacity(size);
    u64* table = nullptr;
    {
        TicketLockGuard guard(&module->arena_lock);
        table = arena_push<u64>(&module->arena, capacity);
    }
    if (!table) return kResultOutOfMemory; // not recorded: a later request may find memory
    MemoryView* view = engine_current_view(state);
    RUNTIME_FUNCTION* functions = unwind_get_pdata(view, module);
    u32 function_count = functions ? module->unwind_entry_count : 0;

    u64 start = module->base + header->VirtualAddress;
    u64 end = start + size;
    u64 count = 0;
    table[count++] = start;
    u64 p = start;
    u64 since = 0; // bytes since the last sync point
    u32 next_function = 0;
    // The section is decoded from a block read at once (its breakpoint bytes hidden once), and the next
    // code boundary is looked up only when the walk reaches it: per instruction, both made a large
    // section (a program's whole code) take half a second at its first disassembly.
    u8* block = static_cast<u8*>(malloc(kSyncReadBlock));
    if (!block) return kResultOutOfMemory;
    u64 block_start = 0, block_end = 0; // the bytes of [block_start, block_end) are in block
    u64 boundary = 0;                   // the next code boundary after p, valid while p < boundary
    while (p < end) {
        // Pass a function body without decoding when the interval has room for it: the function
        // table says where it ends, and that is where an instruction begins.
        while (next_function < function_count && module->base + functions[next_function].EndAddress <= p)
            next_function++;
        if (next_function < function_count) {
            const RUNTIME_FUNCTION* f = &functions[next_function];
            u64 f_begin = module->base + f->BeginAddress;
            u64 f_end = module->base + f->EndAddress;
            if (f_end > end) f_end = end; // a damaged table cannot carry the walk past the section
            if (f_begin <= p && p < f_end && (f_end - p) + since < kDisasmIntervalBytes) {
                since += f_end - p;
                p = f_end;
                next_function++;
                continue;
            }
        }
        // Never read past the section's end: the last instruction may end at an unmapped page.
        u64 want = end - p < kMaxInstructionLength ? end - p : kMaxInstructionLength;
        if (p >= boundary) boundary = disasm_next_code_boundary(module, functions, function_count, p, false);
        u64 decodable = boundary - p < want ? boundary - p : want;
        if (p < block_start || p + want > block_end) {
            // A block is read in one request past the cache (it would only churn it); one that cannot be read
            // whole falls back to the instruction's own bytes, so that only bytes the walk decodes can fail it.
            u64 size_read = end - p < kSyncReadBlock ? end - p : kSyncReadBlock;
            if (!memview_read_past_cache(view, p, block, size_read)) {
                size_read = want;
                if (!memview_read(view, p, block, size_read, nullptr)) {
                    free(block);
                    slot->state = kSyncPointsUnreadable; // the partial table stays in the arena, unused
                    return kResultMemoryUnreadable;
                }
            }
            // A planted int3 would decode as one byte and shift every boundary after it.
            disasm_hide_breakpoints(state, p, block, size_read);
            block_start = p;
            block_end = p + size_read;
        }
        const u8* bytes = block + (p - block_start);
        ZydisDecodedInstruction instruction;
        bool decoded = disasm_decode_bytes(bytes, decodable, &instruction);
        // Bytes that decode as no instruction are data among the code (a jump table): the procedures
        // of the compiland say where its code goes on, which the function table misses for a leaf
        // function. Only then is the compiland read, so the build reads no symbols for plain code.
        if (!decoded) boundary = disasm_next_code_boundary(module, functions, function_count, p, true);
        u64 length = decoded ? instruction.length : 1;
        since += length;
        if (since > kDisasmIntervalBytes) {
            if (count < capacity) table[count++] = p;
            since = length;
        }
        p += length;
    }
    free(block);
    if (count < capacity) table[count++] = end;
    slot->table = table;
    slot->state = static_cast<i32>(count);
    return kResultOk;
}
