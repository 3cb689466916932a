// Reading the unwinder's inputs from the target: function tables, unwind information, stack
// words and instruction bytes. Every read goes through a memory view and may fail.
#include <string.h>

#include "engine/stack/unwind.h"

u32 unwind_code_slots(u16 code) {
    static const u8 kSlots[11] = {1, 2, 1, 1, 2, 3, 2, 3, 2, 3, 1};
    u32 op = unwind_code_operation(code);
    if (op > kUnwindOpPushMachframe) return 0;
    if (op == kUnwindOpAllocLarge && unwind_code_info(code) != 0) return 3;
    return kSlots[op];
}

RUNTIME_FUNCTION unwind_info_chained_entry(const UnwindInfo* info) {
    RUNTIME_FUNCTION entry;
    u32 slot = (info->code_count + 1u) & ~1u;
    memcpy(&entry, &info->codes[slot], sizeof(entry));
    return entry;
}

u64 unwind_read_u64(MemoryView* view, u64 address) {
    u64 value = 0;
    if (!memview_read(view, address, &value, sizeof(value), nullptr)) return 0;
    return value;
}

u8 unwind_peek_code_byte(UnwindCodeReader* reader, u64 offset) {
    u8 value = 0;
    // The program's code: an int3 of the debugger's on an epilogue must not hide it.
    if (!memview_read_program(reader->view, reader->address + offset, &value, 1, nullptr)) return 0;
    return value;
}

bool unwind_read_unwind_info(MemoryView* view, u64 address, UnwindInfo* info) {
    if (!memview_read(view, address, info, 4, nullptr)) return false;
    // code_count is a byte, so both sizes fit the record.
    u64 size = info->code_count * 2ull;
    if (unwind_info_chained(info)) size = ((info->code_count + 1ull) & ~1ull) * 2 + sizeof(RUNTIME_FUNCTION);
    return !size || memview_read(view, address + 4, info->codes, size, nullptr);
}

RUNTIME_FUNCTION unwind_primary_unwind_info(MemoryView* view, const RUNTIME_FUNCTION* entry, u64 image_base) {
    RUNTIME_FUNCTION current = *entry;
    // A chain that loops or runs long ends at the bound with the entry reached there.
    for (u32 hop = 0; hop < kUnwindMaxChainHops; hop++) {
        UnwindInfo info;
        if (!unwind_read_unwind_info(view, image_base + current.UnwindData, &info)) break;
        if (!unwind_info_chained(&info)) break;
        current = unwind_info_chained_entry(&info);
    }
    return current;
}

RUNTIME_FUNCTION* unwind_get_pdata(MemoryView* view, ModuleRecord* module) {
    if (void* made = __atomic_load_n(&module->unwind_entries, __ATOMIC_ACQUIRE))
        return static_cast<RUNTIME_FUNCTION*>(made);
    // The debug thread (call stacks, steps) and the UI thread (disassembly) may both be first: one copies
    // the table, the other waits for it.
    TicketLockGuard guard(&module->arena_lock);
    if (module->unwind_entries) return static_cast<RUNTIME_FUNCTION*>(module->unwind_entries);
    u64 address = module->unwind_directory_address;
    // The table must lie inside the image: a damaged directory size cannot make us copy gigabytes.
    if (module->unwind_entry_count == 0 || address < module->base || address >= module->end) return nullptr;
    u64 fits = (module->end - address) / sizeof(RUNTIME_FUNCTION);
    if (module->unwind_entry_count > fits) module->unwind_entry_count = static_cast<u32>(fits);
    u64 size = module->unwind_entry_count * static_cast<u64>(sizeof(RUNTIME_FUNCTION));
    RUNTIME_FUNCTION* table = arena_push<RUNTIME_FUNCTION>(&module->arena, module->unwind_entry_count);
    if (!table) return nullptr;
    // In one read (each is a round trip to the system, whatever its size); failing that, page by page, so an
    // unreadable page leaves only its entries zero (never found, see below).
    u8* out = reinterpret_cast<u8*>(table);
    bool whole = memview_read_past_cache(view, address, out, size);
    for (u64 done = whole ? size : 0; done < size;) {
        u64 chunk = kMemoryViewPageSize - ((address + done) & (kMemoryViewPageSize - 1));
        if (chunk > size - done) chunk = size - done;
        memview_read(view, address + done, out + done, chunk, nullptr);
        done += chunk;
    }
    __atomic_store_n(&module->unwind_entries, static_cast<void*>(table), __ATOMIC_RELEASE);
    return table;
}

RUNTIME_FUNCTION* unwind_find_runtime_function(MemoryView* view, ModuleRecord* module, u64 address) {
    if (address < module->base || address - module->base > 0xFFFFFFFFull) return nullptr;
    RUNTIME_FUNCTION* table = unwind_get_pdata(view, module);
    if (!table) return nullptr;
    u32 relative = static_cast<u32>(address - module->base);
    i64 lo = 0;
    i64 hi = static_cast<i64>(module->unwind_entry_count) - 1;
    while (lo <= hi) {
        i64 mid = (lo + hi) / 2;
        RUNTIME_FUNCTION* entry = &table[mid];
        if (relative < entry->BeginAddress) {
            hi = mid - 1;
        } else if (relative > entry->EndAddress) {
            lo = mid + 1;
        } else {
            // Entries left zero by a failed read (or otherwise empty) describe no function.
            return entry->BeginAddress < entry->EndAddress ? entry : nullptr;
        }
    }
    return nullptr;
}
