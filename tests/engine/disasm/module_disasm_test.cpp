// Disassembly of real code: this test program's own image, loaded as a module of an engine state
// whose "target" is this very process. Sync points and listed instructions are checked against
// llvm-objdump's listing of the same file and call-target names against llvm-pdbutil's procedures.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "disasm_reference.h"
#include "engine/interface/disasm_interface.h"
#include "engine/modules/module_loader.h"
#include "engine/stack/unwind.h"
#include "engine/state/engine_state.h"

namespace {

// ReadProcessMemory on this process, failing where Windows would: Wine reads through page
// protections and reservations, and the tests need unreadable pages next to readable ones.
bool read_own_memory(u64 address, void* buffer, u64 size, u64* out_count, void*) {
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                           PAGE_WRITECOPY | PAGE_EXECUTE_WRITECOPY;
    for (u64 page = address & ~0xFFFull; page < address + size; page += 4096) {
        MEMORY_BASIC_INFORMATION info;
        if (!VirtualQuery(reinterpret_cast<void*>(page), &info, sizeof(info)) || info.State != MEM_COMMIT ||
            !(info.Protect & readable) || (info.Protect & PAGE_GUARD))
            return false;
    }
    SIZE_T got = 0;
    BOOL ok = ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<void*>(address), buffer, size, &got);
    if (out_count) *out_count = got;
    return ok && got == size;
}

class ModuleDisasm : public ::testing::Test {
protected:
    static EngineState* state;
    static ModuleRecord* module;

    static void SetUpTestSuite() {
        state = engine_create();
        ASSERT_NE(state, nullptr);
        state->process = GetCurrentProcess();
        state->views[0].read = read_own_memory;
        state->views[1].read = read_own_memory;
        wchar_t path[MAX_PATH];
        ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        u32 result = sym_load_module(state, file, reinterpret_cast<u64>(GetModuleHandleW(nullptr)), nullptr);
        CloseHandle(file);
        ASSERT_EQ(result, 0u);
        module = state->module_head;
    }
    static void TearDownTestSuite() {
        if (state) engine_release_memory(state);
        state = nullptr;
        module = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(module, nullptr);
        ASSERT_FALSE(reference().starts.empty()) << "reference listing missing";
        // As at a stop: the tests allocate and free memory, so earlier pages may be stale.
        memview_invalidate(engine_current_view(state));
    }

    static const DisasmReference& reference() {
        static DisasmReference ref = load_disasm_reference("self_", module);
        return ref;
    }
    static u32 section_named(const char* name) { return module_section_named(module, name); }
    static u64 section_start(u32 section) { return module->base + module->sections[section - 1].VirtualAddress; }
    static u64 section_end(u32 section) { return section_start(section) + module->sections[section - 1].Misc.VirtualSize; }
    static const SyncPointSlot& slot(u32 section) { return module->sync_points[section - 1]; }
    // Listed bytes were readable a moment ago: compare with what lies there.
    static bool own_bytes(u64 address, void* out, u64 size) {
        memcpy(out, reinterpret_cast<const void*>(address), size);
        return true;
    }
};

EngineState* ModuleDisasm::state = nullptr;
ModuleRecord* ModuleDisasm::module = nullptr;

TEST_F(ModuleDisasm, SyncPointsBeginInstructionsOfTheReference) {
    expect_sync_points_follow_reference(state, module, section_named(".text"), reference());
}

TEST_F(ModuleDisasm, ListingsFollowTheReferenceAndNameCallTargets) {
    expect_listings_follow_reference(state, module, section_named(".text"), reference(), own_bytes);
}

TEST_F(ModuleDisasm, IntervalEdges) {
    u32 text = section_named(".text");
    ASSERT_EQ(disasm_build_sync_points(state, module, text), kResultOk);
    const SyncPointSlot& s = slot(text);
    u64 start = 0, end = 0;
    // The last interval of the section, up to its last byte.
    ASSERT_EQ(engine_get_disassembly_range(state, section_end(text) - 1, &start, &end), kResultOk);
    EXPECT_EQ(start, s.table[s.state - 2]);
    EXPECT_EQ(end, section_end(text));
    ASSERT_EQ(engine_get_disassembly_range(state, section_start(text), &start, &end), kResultOk);
    EXPECT_EQ(start, section_start(text));
    // The section's end address has no interval after it, unless the next section starts there
    // (then that section answers: here a data section).
    u32 after = text < static_cast<u32>(module->section_count) ? text + 1 : 0;
    bool next_starts_there = after && section_start(after) == section_end(text);
    EXPECT_EQ(engine_get_disassembly_range(state, section_end(text), &start, &end),
              next_starts_there ? kResultNotCode : kResultOutsideSections);
    // A data section, every time; no address of the module outside a section; no module.
    u32 rdata = section_named(".rdata");
    ASSERT_NE(rdata, 0u);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(engine_get_disassembly_range(state, section_start(rdata) + 16, &start, &end), kResultNotCode);
        EXPECT_EQ(disasm_build_sync_points(state, module, rdata), kResultNotCode);
    }
    EXPECT_EQ(slot(rdata).state, kSyncPointsNotCode);
    EXPECT_EQ(engine_get_disassembly_range(state, module->base + 16, &start, &end), kResultOutsideSections);
    EXPECT_EQ(engine_get_disassembly_range(state, 0x10, &start, &end), kResultModuleNotFound);
    EXPECT_EQ(disasm_build_sync_points(state, module, 0), kResultBadArgument);
    EXPECT_EQ(disasm_build_sync_points(state, module, module->section_count + 1), kResultBadArgument);
    EXPECT_EQ(disasm_build_sync_points(state, module, 97), kResultBadArgument);
}

TEST_F(ModuleDisasm, RangeLimitAndUnreadableBytes) {
    u32 text = section_named(".text");
    u64 start = section_start(text);
    std::vector<Row> rows;
    EXPECT_EQ(engine_disassemble_range(state, start, start + 8192, collect_row, &rows), kResultOk);
    u64 covered = 0;
    for (const Row& r : rows) covered += r.bytes.size();
    EXPECT_GE(covered, 8192u); // the last instruction may run past the range's end
    rows.clear();
    EXPECT_EQ(engine_disassemble_range(state, start, start + 8193, collect_row, &rows), kResultBadArgument);
    EXPECT_EQ(engine_disassemble_range(state, start + 16, start, collect_row, &rows), kResultBadArgument);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(engine_disassemble_range(state, start, start, collect_row, &rows), kResultOk);
    EXPECT_TRUE(rows.empty());

    // Reserved but never committed: nothing there can be read.
    u8* reserved = static_cast<u8*>(VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(reserved, nullptr);
    u64 at = reinterpret_cast<u64>(reserved);
    EXPECT_EQ(engine_disassemble_range(state, at, at + 64, collect_row, &rows), kResultMemoryUnreadable);
    EXPECT_TRUE(rows.empty());
    // A range that runs from readable bytes into unreadable ones.
    ASSERT_NE(VirtualAlloc(reserved, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(engine_disassemble_range(state, at + 4096 - 32, at + 4096 + 32, collect_row, &rows),
              kResultMemoryUnreadable);
    EXPECT_TRUE(rows.empty());
    VirtualFree(reserved, 0, MEM_RELEASE);
}

TEST_F(ModuleDisasm, DecodeAtTheEndOfReadableMemory) {
    u8* region = static_cast<u8*>(VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(region, nullptr);
    ASSERT_NE(VirtualAlloc(region, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    u64 base = reinterpret_cast<u64>(region);
    MemoryView* view = engine_current_view(state);
    ZydisDecodedInstruction instruction;
    region[4095] = 0xC3; // ret, the last byte before an unreadable page
    ASSERT_TRUE(disasm_decode_at(view, base + 4095, &instruction));
    EXPECT_EQ(instruction.length, 1);
    region[4093] = 0xE8; // a call whose displacement would lie in the unreadable page
    region[4094] = 0x00;
    region[4095] = 0x00;
    EXPECT_FALSE(disasm_decode_at(view, base + 4093, &instruction));
    memcpy(region + 4080, "\xE8\x00\x00\x00\x00", 5);
    ASSERT_TRUE(disasm_decode_at(view, base + 4080, &instruction));
    EXPECT_TRUE(disasm_is_call(&instruction));
    EXPECT_FALSE(disasm_decode_at(view, base + 4096, &instruction));
    VirtualFree(region, 0, MEM_RELEASE);
}

TEST_F(ModuleDisasm, BreakpointBytesAreHidden) {
    // push rbp; mov rbp, rsp; sub rsp, 0x20; mov eax, 1; add rsp, 0x20; pop rbp; ret
    const u8 code[] = {0x55, 0x48, 0x89, 0xE5, 0x48, 0x83, 0xEC, 0x20, 0xB8, 0x01, 0x00, 0x00, 0x00,
                       0x48, 0x83, 0xC4, 0x20, 0x5D, 0xC3};
    u8* buffer = static_cast<u8*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(buffer, nullptr);
    memcpy(buffer, code, sizeof(code));
    u64 at = reinterpret_cast<u64>(buffer);
    std::vector<Row> clean;
    ASSERT_EQ(engine_disassemble_range(state, at, at + sizeof(code), collect_row, &clean), kResultOk);
    ASSERT_EQ(clean.size(), 7u);
    EXPECT_EQ(clean[1].text, "mov rbp, rsp");
    EXPECT_EQ(clean[3].text, "mov eax, 0x1");

    // int3 over the second and the fourth instruction, as the breakpoints write them.
    buffer[1] = 0xCC;
    buffer[8] = 0xCC;
    memview_invalidate(engine_current_view(state));
    std::vector<Row> patched;
    ASSERT_EQ(engine_disassemble_range(state, at, at + sizeof(code), collect_row, &patched), kResultOk);
    EXPECT_EQ(patched[1].text, "int3");

    BreakpointLocation* location = record_pool_take_as<BreakpointLocation>(&state->breakpoint_records);
    ASSERT_NE(location, nullptr);
    memset(static_cast<void*>(location), 0, sizeof(*location));
    location->address = at + 1;
    location->saved_byte = 0x48;
    // A pending location has no address and no byte: it changes nothing.
    BreakpointLocation* pending = record_pool_take_as<BreakpointLocation>(&state->breakpoint_records);
    ASSERT_NE(pending, nullptr);
    memset(static_cast<void*>(pending), 0, sizeof(*pending));
    pending->pending = 1;
    pending->saved_byte = 0x90;
    location->next = pending;
    state->breakpoints = location;
    state->one_shot_address = at + 8;
    state->one_shot_saved_byte = 0xB8;

    std::vector<Row> hidden;
    u32 result = engine_disassemble_range(state, at, at + sizeof(code), collect_row, &hidden);
    state->breakpoints = nullptr;
    state->one_shot_address = 0;
    record_pool_give(&state->breakpoint_records, pending);
    record_pool_give(&state->breakpoint_records, location);
    ASSERT_EQ(result, kResultOk);
    ASSERT_EQ(hidden.size(), clean.size());
    for (size_t i = 0; i < clean.size(); i++) {
        EXPECT_EQ(hidden[i].address, clean[i].address);
        EXPECT_EQ(hidden[i].bytes, clean[i].bytes);
        EXPECT_EQ(hidden[i].text, clean[i].text);
    }
    EXPECT_EQ(buffer[1], 0xCC); // the target's bytes stay as they are
    VirtualFree(buffer, 0, MEM_RELEASE);
}

// A module made up here, in memory of this process: sections whose headers say what the test
// needs (outside data that the engine must bound), and a function table of its own.
class MadeUpModule : public ModuleDisasm {
protected:
    static constexpr u64 kImageSize = 0x40000;
    u8* image = nullptr;
    ModuleRecord made = {};
    RUNTIME_FUNCTION functions[2] = {};

    void SetUp() override {
        ModuleDisasm::SetUp();
        image = static_cast<u8*>(VirtualAlloc(nullptr, kImageSize, MEM_RESERVE, PAGE_NOACCESS));
        ASSERT_NE(image, nullptr);
        arena_init(&made.arena);
        made.base = reinterpret_cast<u64>(image);
        made.end = made.base + kImageSize;
        for (u32 i = 0; i < kMaxModuleSections; i++) made.sync_points[i].state = kSyncPointsNotBuilt;
        // Linked after the real module, as a later load would be.
        made.previous = state->module_tail;
        state->module_tail->next = &made;
        state->module_tail = &made;
    }
    void TearDown() override {
        state->module_tail = made.previous;
        state->module_tail->next = nullptr;
        arena_release(&made.arena);
        if (image) VirtualFree(image, 0, MEM_RELEASE);
    }
    void add_section(u32 rva, u32 size, u32 characteristics, u32 committed) {
        IMAGE_SECTION_HEADER& h = made.sections[made.section_count++];
        h.VirtualAddress = rva;
        h.Misc.VirtualSize = size;
        h.Characteristics = characteristics;
        if (committed) ASSERT_NE(VirtualAlloc(image + rva, committed, MEM_COMMIT, PAGE_READWRITE), nullptr);
    }
};

TEST_F(MadeUpModule, FailuresAreRecordedAndGivenAgain) {
    const u32 code = IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ;
    add_section(0x1000, 0x3000, code, 0x2000);                      // its last page cannot be read
    add_section(0x5000, 0x100, IMAGE_SCN_MEM_EXECUTE, 0x1000);      // executable without the code flag
    add_section(0x6000, 0x100, IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ, 0x1000);
    add_section(0x7000, 0x2000001, code, 0);                        // a header claiming 32 MB and a byte
    memset(image + 0x5000, 0x90, 0x100);
    u64 start = 0, end = 0;
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(engine_get_disassembly_range(state, made.base + 0x1010, &start, &end), kResultMemoryUnreadable);
        EXPECT_EQ(engine_get_disassembly_range(state, made.base + 0x7010, &start, &end), kResultSectionTooLarge);
        EXPECT_EQ(engine_get_disassembly_range(state, made.base + 0x6010, &start, &end), kResultNotCode);
    }
    EXPECT_EQ(made.sync_points[0].state, kSyncPointsUnreadable);
    EXPECT_EQ(made.sync_points[3].state, kSyncPointsTooLarge);
    EXPECT_EQ(made.sync_points[2].state, kSyncPointsNotCode);
    // Recorded: making the page readable later does not change the answer.
    ASSERT_NE(VirtualAlloc(image + 0x3000, 0x1000, MEM_COMMIT, PAGE_READWRITE), nullptr);
    memview_invalidate(engine_current_view(state));
    EXPECT_EQ(disasm_build_sync_points(state, &made, 1), kResultMemoryUnreadable);

    ASSERT_EQ(engine_get_disassembly_range(state, made.base + 0x5010, &start, &end), kResultOk);
    EXPECT_EQ(start, made.base + 0x5000);
    EXPECT_EQ(end, made.base + 0x5100);
    EXPECT_EQ(made.sync_points[1].state, 2);
    EXPECT_EQ(engine_get_disassembly_range(state, made.base + 0x5100, &start, &end), kResultOutsideSections);
}

TEST_F(MadeUpModule, FunctionBodiesArePassedWithoutDecoding) {
    const u32 code = IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ;
    // The function [0x1000, 0x2000) cannot even be read: only passing it over lets the build
    // succeed. Three-byte nops follow it.
    add_section(0x1000, 0x3000, code, 0);
    ASSERT_NE(VirtualAlloc(image + 0x2000, 0x2000, MEM_COMMIT, PAGE_READWRITE), nullptr);
    for (u32 i = 0x2000; i + 3 <= 0x4000; i += 3) memcpy(image + i, "\x0F\x1F\x00", 3);
    // A second section: one-byte nops, and a function [0x5000, 0x5100) whose last byte begins a
    // call that, decoded straight on, would swallow four bytes of what follows it.
    add_section(0x5000, 0x1000, code, 0x1000);
    memset(image + 0x5000, 0x90, 0x1000);
    image[0x50FF] = 0xE8;
    functions[0] = {0x1000, 0x2000, 0};
    functions[1] = {0x5000, 0x5100, 0};
    made.unwind_entries = functions;
    made.unwind_entry_count = 2;

    ASSERT_EQ(disasm_build_sync_points(state, &made, 1), kResultOk);
    const SyncPointSlot& s = made.sync_points[0];
    ASSERT_EQ(s.state, 3);
    EXPECT_EQ(s.table[0], made.base + 0x1000);
    EXPECT_EQ(s.table[2], made.base + 0x4000);
    // 0x1000 bytes passed, then nops until the interval would exceed 8192 bytes.
    // (the first nop after which more than 8192 bytes would have passed: the 1366th).
    EXPECT_EQ(s.table[1], made.base + 0x2000 + 3 * 1365);
    EXPECT_LE(s.table[1] - s.table[0], kDisasmIntervalBytes);

    u64 start = 0, end = 0;
    ASSERT_EQ(engine_get_disassembly_range(state, made.base + 0x5000, &start, &end), kResultOk);
    std::vector<Row> rows;
    ASSERT_EQ(engine_disassemble_range(state, start, end, collect_row, &rows), kResultOk);
    bool restarted = false;
    for (const Row& r : rows) {
        restarted = restarted || r.address == made.base + 0x5100;
        if (r.address == made.base + 0x50FF) EXPECT_EQ(r.text, "??"); // a call cut short by the function's end
    }
    EXPECT_TRUE(restarted);
}

// A read of this process's memory that holds the readers of one address until the test lets them go.
struct HeldRead {
    static u64 address;
    static std::atomic<u32> inside;
    static HANDLE go;
    static bool read(u64 at, void* buffer, u64 size, u64* out_count, void* user) {
        if (at <= address && address < at + size) {
            inside.fetch_add(1);
            WaitForSingleObject(go, 60000);
        }
        return read_own_memory(at, buffer, size, out_count, user);
    }
};
u64 HeldRead::address;
std::atomic<u32> HeldRead::inside;
HANDLE HeldRead::go;

struct TableAsk {
    EngineState* state;
    ModuleRecord* module;
    RUNTIME_FUNCTION* table;
};

DWORD WINAPI ask_for_table(void* user) {
    TableAsk* ask = static_cast<TableAsk*>(user);
    ask->table = unwind_get_pdata(engine_current_view(ask->state), ask->module);
    return 0;
}

// The disassembly (UI thread) and a call stack (debug thread) may ask for a module's function table first at
// the same moment: one copy is made and both get it, the other asker waiting while it is read.
TEST_F(MadeUpModule, TwoFirstAsksForTheFunctionTableGetOneCopy) {
    add_section(0x1000, 0x1000, IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ, 0x1000);
    RUNTIME_FUNCTION* directory = reinterpret_cast<RUNTIME_FUNCTION*>(image + 0x1000);
    directory[0] = {0x2000, 0x2010, 0x3000};
    directory[1] = {0x2010, 0x2030, 0x3010};
    made.unwind_entry_count = 2;
    made.unwind_directory_address = made.base + 0x1000;
    MemoryView* view = engine_current_view(state);
    memview_invalidate(view);
    HeldRead::address = made.base + 0x1000;
    HeldRead::inside.store(0);
    HeldRead::go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto was = view->read;
    view->read = HeldRead::read;

    TableAsk first = {state, &made, nullptr}, second = {state, &made, nullptr};
    HANDLE first_thread = CreateThread(nullptr, 0, ask_for_table, &first, 0, nullptr);
    ASSERT_NE(first_thread, nullptr);
    for (int i = 0; i < 6000 && HeldRead::inside.load() == 0; i++) Sleep(10);
    EXPECT_EQ(HeldRead::inside.load(), 1u);
    // The second asker comes while the first is inside its read.
    HANDLE second_thread = CreateThread(nullptr, 0, ask_for_table, &second, 0, nullptr);
    ASSERT_NE(second_thread, nullptr);
    Sleep(200);
    SetEvent(HeldRead::go);
    WaitForSingleObject(first_thread, 60000);
    WaitForSingleObject(second_thread, 60000);
    CloseHandle(first_thread);
    CloseHandle(second_thread);
    CloseHandle(HeldRead::go);
    view->read = was;

    ASSERT_NE(first.table, nullptr);
    EXPECT_EQ(second.table, first.table);
    EXPECT_EQ(made.unwind_entries, static_cast<void*>(first.table));
    EXPECT_EQ(memcmp(first.table, directory, 2 * sizeof(RUNTIME_FUNCTION)), 0);
}

struct CountedRead {
    static u32 calls;
    static bool read(u64 at, void* buffer, u64 size, u64* out_count, void* user) {
        calls++;
        return read_own_memory(at, buffer, size, out_count, user);
    }
};
u32 CountedRead::calls;

// A function table is copied in one read when it can be read whole; when a page of it cannot, the pages that can
// are still copied, and the entries of the page that cannot describe no function.
TEST_F(MadeUpModule, FunctionTableIsReadWholeOrPageByPage) {
    add_section(0x1000, 0x3000, IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ, 0x1000);
    RUNTIME_FUNCTION* directory = reinterpret_cast<RUNTIME_FUNCTION*>(image + 0x1FE8);
    directory[0] = {0x5000, 0x5010, 0x6000};
    directory[1] = {0x5010, 0x5030, 0x6010};
    made.unwind_entry_count = 4; // two more on the next page, which is not committed
    made.unwind_directory_address = made.base + 0x1FE8;
    MemoryView* view = engine_current_view(state);
    memview_invalidate(view);
    auto was = view->read;
    view->read = CountedRead::read;
    CountedRead::calls = 0;
    RUNTIME_FUNCTION* table = unwind_get_pdata(view, &made);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(memcmp(table, directory, 2 * sizeof(RUNTIME_FUNCTION)), 0);
    EXPECT_EQ(table[2].BeginAddress | table[2].EndAddress | table[3].BeginAddress | table[3].EndAddress, 0u);
    EXPECT_NE(unwind_find_runtime_function(view, &made, made.base + 0x5020), nullptr);
    EXPECT_EQ(unwind_find_runtime_function(view, &made, made.base + 0x7000), nullptr);

    // The next page readable: a module's table across both pages takes one read.
    ASSERT_NE(VirtualAlloc(image + 0x2000, 0x1000, MEM_COMMIT, PAGE_READWRITE), nullptr);
    directory[2] = {0x5030, 0x5040, 0x6020};
    directory[3] = {0x5040, 0x5050, 0x6030};
    made.unwind_entries = nullptr; // as a module loaded afresh
    CountedRead::calls = 0;
    table = unwind_get_pdata(view, &made);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(CountedRead::calls, 1u);
    EXPECT_EQ(memcmp(table, directory, 4 * sizeof(RUNTIME_FUNCTION)), 0);
    view->read = was;
}

TEST_F(MadeUpModule, AnAddressWhereOneSectionEndsAndTheNextBegins) {
    const u32 code = IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ;
    // Sections cover their end address too; the address belongs to the section that begins there.
    add_section(0x1000, 0x1000, code, 0x1000);
    add_section(0x2000, 0x800, code, 0x1000);
    memset(image + 0x1000, 0x90, 0x1800);
    u64 start = 0, end = 0;
    ASSERT_EQ(engine_get_disassembly_range(state, made.base + 0x2000, &start, &end), kResultOk);
    EXPECT_EQ(start, made.base + 0x2000);
    EXPECT_EQ(end, made.base + 0x2800);
    ASSERT_EQ(engine_get_disassembly_range(state, made.base + 0x1FFF, &start, &end), kResultOk);
    EXPECT_EQ(start, made.base + 0x1000);
    EXPECT_EQ(end, made.base + 0x2000);
    // The last section's end has nothing after it.
    EXPECT_EQ(engine_get_disassembly_range(state, made.base + 0x2800, &start, &end), kResultOutsideSections);
}

TEST(DisasmSyncPoints, TableCapacity) {
    // n = ceil(size / 8192) + 1 points, and (n * 14 + 8191) / 8192 spare ones.
    struct Case {
        u32 size;
        u64 capacity;
    } cases[] = {{0, 2}, {1, 3}, {8192, 3}, {8193, 4}, {0x100000, 129 + 1}, {0x2000000, 4097 + 8}};
    for (const Case& c : cases) EXPECT_EQ(disasm_sync_point_capacity(c.size), c.capacity) << c.size;
}

} // namespace
