/*
 * Builds a hand-made target in this process: an image buffer, a stack buffer, and an EngineState
 * with one module spanning the image. Call fixture_create first, then fixture_add_function and
 * fixture_put_bytes, then fixture_finish, which writes the table and registers it with the system.
 * After that, fixture_unwind runs the engine's unwinder and system_unwind runs RtlVirtualUnwind on
 * the same bytes, and expect_same_unwind compares the two. fixture_destroy releases everything.
 */
#include "unwind_fixture.h"

#include <gtest/gtest.h>
#include <string.h>

#include "unwind_compare.h"

std::vector<u8> fixture_unwind_info(u8 version, u8 flags, u8 prologue_size, u8 frame_register, u8 frame_offset,
                                    const std::vector<u16>& codes, const RUNTIME_FUNCTION* chained) {
    std::vector<u8> out;
    // Version sits in the low 3 bits and flags above them: version 1 with flags 4 gives 0x21.
    out.push_back(static_cast<u8>(version | (flags << 3)));
    out.push_back(prologue_size);
    // The code count is stored in one byte, so only the low 8 bits of the size survive.
    out.push_back(static_cast<u8>(codes.size()));
    out.push_back(static_cast<u8>(frame_register | (frame_offset << 4)));
    for (u16 code : codes) {
        out.push_back(static_cast<u8>(code));
        out.push_back(static_cast<u8>(code >> 8));
    }
    // An odd code count is padded to an even number of slots, so a chained entry stays 4-byte
    // aligned. For example, 3 codes take 4+6+2 = 12 bytes before the entry.
    if (codes.size() & 1) {
        out.push_back(0);
        out.push_back(0);
    }
    if (chained) {
        const u8* p = reinterpret_cast<const u8*>(chained);
        out.insert(out.end(), p, p + sizeof(RUNTIME_FUNCTION));
    }
    return out;
}

// Counts every call in read_calls. It fails on a range that wraps, overlaps the hole, or lies
// outside both buffers. Otherwise it copies straight from this process's memory.
static bool fixture_read(u64 address, void* buffer, u64 size, u64* out_count, void* user) {
    FixtureTarget* target = static_cast<FixtureTarget*>(user);
    target->read_calls++;
    if (out_count) *out_count = 0;
    u64 end = address + size;
    if (end < address) return false;
    // After fixture_create both hole bounds are 0, so no range overlaps the hole until a test sets
    // them.
    if (address < target->hole_end && end > target->hole_start) return false;
    bool in_image = address >= target->base && end <= target->base + kFixtureImageSize;
    bool in_stack = address >= target->stack_base && end <= target->stack_base + kFixtureStackSize;
    // The guard bytes after the image lie outside both ranges, so reads there fail.
    if (!in_image && !in_stack) return false;
    memcpy(buffer, reinterpret_cast<const void*>(address), size);
    if (out_count) *out_count = size;
    return true;
}

// Reports flags 0 and success for every address.
static int fixture_query(u64, u32* out_flags, void*) {
    *out_flags = 0;
    return 1;
}

void fixture_create(FixtureTarget* target) {
    memset(target, 0, sizeof(*target));
    target->image = static_cast<u8*>(VirtualAlloc(nullptr, kFixtureImageSize + kFixtureImageGuard, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    target->stack = static_cast<u8*>(VirtualAlloc(nullptr, kFixtureStackSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    target->base = reinterpret_cast<u64>(target->image);
    target->stack_base = reinterpret_cast<u64>(target->stack);
    // Code bytes default to nop, which is never part of an epilogue.
    memset(target->image, 0x90, kFixtureImageSize);
    u64* words = reinterpret_cast<u64*>(target->stack);
    // Word k holds fixture_stack_value(k), so a restored value names its slot: word 2 holds
    // 0x5A5A000000020002.
    for (u64 k = 0; k < kFixtureStackSize / 8; k++) words[k] = fixture_stack_value(k);

    target->state = new EngineState();
    target->module = new ModuleRecord();
    arena_init(&target->module->arena);
    target->module->base = target->base;
    target->module->end = target->base + kFixtureImageSize;
    // The module is the state's only entry, both head and tail.
    target->state->module_head = target->state->module_tail = target->module;

    target->view.read = fixture_read;
    target->view.query = fixture_query;
    target->view.user = target;
    // The page cache starts off; fixture_set_cache can turn it on.
    target->view.cache_enabled = 0;
    target->reader.view = &target->view;
}

void fixture_destroy(FixtureTarget* target) {
    // Only a table that RtlAddFunctionTable accepted is deleted.
    if (target->registered) RtlDeleteFunctionTable(reinterpret_cast<PRUNTIME_FUNCTION>(target->image + kFixturePdataRva));
    arena_release(&target->module->arena);
    delete target->module;
    delete target->state;
    if (target->page_store) VirtualFree(target->page_store, 0, MEM_RELEASE);
    VirtualFree(target->image, 0, MEM_RELEASE);
    VirtualFree(target->stack, 0, MEM_RELEASE);
}

void fixture_put_bytes(FixtureTarget* target, u32 rva, const std::vector<u8>& bytes) {
    memcpy(target->image + rva, bytes.data(), bytes.size());
}

void fixture_add_function(FixtureTarget* target, u32 begin, u32 end, u32 unwind_rva, const std::vector<u8>& info) {
    target->functions.push_back({begin, end, unwind_rva});
    fixture_put_bytes(target, unwind_rva, info);
}

void fixture_finish(FixtureTarget* target) {
    // Entries are written in the order they were added, so callers must add functions in address
    // order.
    RUNTIME_FUNCTION* table = reinterpret_cast<RUNTIME_FUNCTION*>(target->image + kFixturePdataRva);
    for (size_t i = 0; i < target->functions.size(); i++) {
        table[i].BeginAddress = target->functions[i].begin;
        table[i].EndAddress = target->functions[i].end;
        table[i].UnwindData = target->functions[i].unwind_rva;
    }
    target->module->unwind_directory_address = target->base + kFixturePdataRva;
    target->module->unwind_entry_count = static_cast<u32>(target->functions.size());
    // registered records success, so fixture_destroy deletes only a table that was added.
    target->registered = RtlAddFunctionTable(table, static_cast<DWORD>(target->functions.size()), target->base) != 0;
}

void fixture_set_cache(FixtureTarget* target, bool enabled) {
    // The page store is allocated once and kept when the cache is switched off. The tags are
    // cleared on every call, so no page read under the previous setting is reused.
    if (enabled && !target->page_store) {
        target->page_store = static_cast<u8*>(
            VirtualAlloc(nullptr, kMemoryViewStoreSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        target->view.pages = target->page_store;
    }
    memset(target->view.tags, 0, sizeof(target->view.tags));
    target->view.cache_enabled = enabled ? 1 : 0;
}

void fixture_context(FixtureTarget* target, CONTEXT* context, u64 stack_offset) {
    memset(context, 0, sizeof(*context));
    context->ContextFlags = CONTEXT_FULL;
    u64* regs = &context->Rax;
    // Register r gets 0x1111000000000000 + r*0x101, so RBX (3) holds 0x1111000000000303; RSP is
    // overwritten next.
    for (u32 r = 0; r < 16; r++) regs[r] = 0x1111000000000000ull + r * 0x0101;
    // Placing RSP at the stack's middle leaves room for negative and positive offsets.
    context->Rsp = target->stack_base + kFixtureStackSize / 2 + stack_offset;
    for (u32 r = 0; r < 16; r++) {
        M128A* x = unwind_context_xmm(context, r);
        x->Low = 0x2222000000000000ull + r;
        x->High = 0x3333000000000000ull + r;
    }
}

// Linear search; returns null when no entry begins at the given RVA.
RUNTIME_FUNCTION* fixture_entry(FixtureTarget* target, u32 begin) {
    RUNTIME_FUNCTION* table = reinterpret_cast<RUNTIME_FUNCTION*>(target->image + kFixturePdataRva);
    for (size_t i = 0; i < target->functions.size(); i++) {
        if (table[i].BeginAddress == begin) return &table[i];
    }
    return nullptr;
}

UnwindOutcome fixture_unwind(FixtureTarget* target, u32 function_begin, u64 instruction_pointer, const CONTEXT& start) {
    UnwindOutcome out;
    memset(&out, 0, sizeof(out));
    out.context = start;
    RUNTIME_FUNCTION* entry = fixture_entry(target, function_begin);
    // handler starts non-null, so the expectation below can only pass if the unwinder writes null.
    void* handler = reinterpret_cast<void*>(1);
    out.result = unwind_virtual_unwind(target->state, target->base, instruction_pointer, entry, &out.context, nullptr,
                                       &out.establisher, &out.pointers, &handler, &target->reader);
    EXPECT_EQ(handler, nullptr);
    return out;
}

UnwindOutcome system_unwind(FixtureTarget* target, u32 function_begin, u64 instruction_pointer, const CONTEXT& start) {
    UnwindOutcome out;
    memset(&out, 0, sizeof(out));
    out.context = start;
    KNONVOLATILE_CONTEXT_POINTERS pointers;
    memset(&pointers, 0, sizeof(pointers));
    void* handler_data = nullptr;
    DWORD64 establisher = 0;
    // The return value is not checked. The system's register pointers are turned into plain
    // addresses, so they compare directly with the engine's UnwindContextPointers.
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, target->base, instruction_pointer, fixture_entry(target, function_begin),
                     &out.context, &handler_data, &establisher, &pointers);
    out.establisher = establisher;
    for (u32 r = 0; r < 16; r++) {
        out.pointers.integer[r] = reinterpret_cast<u64>(pointers.IntegerContext[r]);
        out.pointers.xmm[r] = reinterpret_cast<u64>(pointers.FloatingContext[r]);
    }
    return out;
}

void expect_same_unwind(const UnwindOutcome& ours, const UnwindOutcome& reference, const char* what) {
    std::string diff;
    // The engine's result is compared with 0, so any nonzero result shows up as a difference next
    // to the register fields.
    unwind_difference_field(&diff, "result", 0, ours.result, 0);
    unwind_difference_field(&diff, "establisher", 0, ours.establisher, reference.establisher);
    diff += unwind_state_difference(ours.context, ours.pointers, reference.context, reference.pointers);
    EXPECT_TRUE(diff.empty()) << what << ":" << diff;
}
