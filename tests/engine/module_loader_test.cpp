// The module loader on hand-made images: header checks, sections, CodeView entries, the PDB
// search and status, section lookup and record handles. The "target" is this test process:
// the image's memory is a buffer here, read through the engine's memory view.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/interface/event_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/modules/module_loader.h"
#include "engine/modules/module_lookup.h"
#include "engine/run/debug_loop.h"
#include "engine_test_support.h"
#include "symbols/pdb.h"

// One debug directory entry for write_image: its 28-byte directory record goes into the in-memory
// buffer at kDebugRva, while the 24-byte RSDS record and the NUL-terminated path go into the file
// at the entry's raw-data offset, so the loader must read both places.
struct CodeViewEntry {
    u32 type;           // 2 for CodeView
    u32 size_of_data;   // 0: 24 + path + NUL
    RsdsRecord rsds;
    std::string path;
};

// The defaults describe an image the loader accepts: a "PE\0\0" signature, magic 0x20B, a 240-byte
// optional header (the size of IMAGE_OPTIONAL_HEADER64), two sections and no debug directory; each
// test changes only the field it checks.
struct ImageLayout {
    char signature[4] = {'P', 'E', 0, 0};
    u16 magic = 0x20B;
    u16 optional_size = 240;
    u32 sections = 2;
    std::vector<CodeViewEntry> debug;
};

// The first CodeView record sits at file offset 0x4000 and each later one 0x400 further on, so
// five entries would still fit in the 0x8000-byte file before it grows.
constexpr u32 kDebugRva = 0x800;
constexpr u32 kCodeViewFileOffset = 0x4000;

// The engine reads "target" memory from this process, and each test gets its own temp folder named
// from the process id and the test name, so two runs never share app.exe.
struct ModuleLoaderFixture : ::testing::Test {
    EngineState* state = nullptr;
    std::string folder;
    u8* memory = nullptr;
    void SetUp() override {
        state = engine_create();
        ASSERT_NE(state, nullptr);
        state->process = GetCurrentProcess();
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "ks_loader_" + std::to_string(GetCurrentProcessId()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(folder.c_str(), nullptr);
        // One megabyte matches the SizeOfImage that write_image puts in the header, and the
        // buffer's address is the base every image is loaded at.
        memory = static_cast<u8*>(VirtualAlloc(nullptr, 0x100000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    }
    void TearDown() override {
        state->process = nullptr;
        engine_release_memory(state);
        VirtualFree(memory, 0, MEM_RELEASE);
        WIN32_FIND_DATAA found;
        // RemoveDirectoryA fails on a folder that still holds files, so every file the test wrote
        // (app.exe, a copied PDB) is deleted first.
        HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do DeleteFileA((folder + "\\" + found.cFileName).c_str());
            while (FindNextFileA(find, &found));
            FindClose(find);
        }
        RemoveDirectoryA(folder.c_str());
    }

    // Writes the image file as app.exe and lays out its debug directory in memory.
    std::string write_image(const ImageLayout& layout) {
        std::vector<u8> file(0x8000);
        file[0] = 'M';
        file[1] = 'Z';
        // The DOS header's e_lfanew field at offset 60 points to 0x40, so the signature lies at
        // 0x40, the 20-byte file header at 0x44 and the optional header at 0x58.
        u32 e_lfanew = 0x40;
        memcpy(&file[60], &e_lfanew, 4);
        memcpy(&file[0x40], layout.signature, 4);
        IMAGE_FILE_HEADER header = {};
        header.Machine = 0x8664;
        header.NumberOfSections = static_cast<u16>(layout.sections);
        header.SizeOfOptionalHeader = layout.optional_size;
        memcpy(&file[0x44], &header, sizeof(header));
        IMAGE_OPTIONAL_HEADER64 optional = {};
        optional.Magic = layout.magic;
        optional.AddressOfEntryPoint = 0x1010;
        optional.SizeOfImage = 0x100000;
        optional.NumberOfRvaAndSizes = 16;
        if (!layout.debug.empty()) {
            optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG].VirtualAddress = kDebugRva;
            // Each IMAGE_DEBUG_DIRECTORY record is 28 bytes, so the directory's size is 28 times
            // the number of entries.
            optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG].Size = static_cast<u32>(28 * layout.debug.size());
        }
        // 120 bytes of 12-byte RUNTIME_FUNCTION entries make 10 unwind entries at base + 0x2000,
        // the values SectionsBeyondNinetySixAreIgnored expects.
        optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION] = {0x2000, 120};
        // A shorter declared optional header gets only that many bytes copied, so the 60-byte case
        // leaves the header cut off where the loader would read it.
        memcpy(&file[0x58], &optional, layout.optional_size < sizeof(optional) ? layout.optional_size : sizeof(optional));
        // The section table follows the optional header at the declared size: with 240 that is
        // 0x148, so 100 sections of 40 bytes end at 0x10D8, inside the file.
        u64 table = 0x58 + layout.optional_size;
        for (u32 i = 0; i < layout.sections; i++) {
            IMAGE_SECTION_HEADER section = {};
            // Section i starts at RVA 0x1000 * (i + 1) with a virtual size of 0x800, so the
            // default two cover 0x1000..0x17FF and 0x2000..0x27FF.
            section.VirtualAddress = 0x1000 + i * 0x1000;
            section.Misc.VirtualSize = 0x800;
            if (table + 40 * (i + 1) > file.size()) file.resize(table + 40 * (i + 1));
            memcpy(&file[table + 40 * i], &section, 40);
        }
        u32 at = kCodeViewFileOffset;
        // Every image shares one buffer, so room for eight entries is zeroed first to drop a
        // previous test's directory records.
        memset(memory + kDebugRva, 0, 28 * 8);
        for (size_t i = 0; i < layout.debug.size(); i++) {
            const CodeViewEntry& e = layout.debug[i];
            IMAGE_DEBUG_DIRECTORY entry = {};
            entry.Type = e.type;
            // A size of 0 stands for the whole record: for "Z:\x.pdb", 24 + 8 + 1 = 33 bytes.
            entry.SizeOfData = e.size_of_data ? e.size_of_data : static_cast<u32>(24 + e.path.size() + 1);
            entry.PointerToRawData = at;
            memcpy(memory + kDebugRva + 28 * i, &entry, 28);
            if (file.size() < at + 24 + e.path.size() + 1) file.resize(at + 24 + e.path.size() + 1);
            memcpy(&file[at], &e.rsds, 24);
            memcpy(&file[at + 24], e.path.c_str(), e.path.size() + 1);
            at += 0x400;
        }
        if (file.size() < at + 0x400) file.resize(at + 0x400);
        std::string path = folder + "\\app.exe";
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
        CloseHandle(h);
        return path;
    }

    u32 load(const std::string& path, u64* entry = nullptr) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // 0xFFFF marks a file that could not be opened, which no loader result in these tests
        // uses.
        if (file == INVALID_HANDLE_VALUE) return 0xFFFF;
        // Every image here lies at the same address: forget what the view cached of the last one.
        memview_invalidate(engine_current_view(state));
        u32 result = sym_load_module(state, file, reinterpret_cast<u64>(memory), entry);
        CloseHandle(file);
        return result;
    }

    // Loading a module takes one record from the pool, so a drop of one in this count shows a
    // record was kept.
    u32 free_modules() { return record_pool_walk_free(&state->module_records); }

    // It drains the queue, counting events until engine_pop_event gives kind kEventNone.
    u32 events_posted() {
        u32 n = 0;
        EngineEvent e;
        for (;;) {
            engine_pop_event(state, &e);
            if (e.kind == kEventNone) return n;
            n++;
        }
    }
};

// The GUID is filled with one repeated byte, so records built with different fills never match
// each other or a real PDB.
static RsdsRecord rsds_with(u8 fill) {
    RsdsRecord r = {};
    r.signature = 0x53445352;
    memset(r.guid, fill, sizeof(r.guid));
    r.age = 1;
    return r;
}

// The expected results are 0 when accepted, 10 for a 32-bit magic and 11 for the other refusals; a
// refusal must take no record and post no event.
TEST_F(ModuleLoaderFixture, HeaderChecks) {
    struct Case {
        const char* name;
        char signature[4];
        u16 magic;
        u16 optional_size;
        u32 expected;
    } cases[] = {
        {"PE 0 0 accepted", {'P', 'E', 0, 0}, 0x20B, 240, 0},
        {"PE 0 1 refused", {'P', 'E', 0, 1}, 0x20B, 240, 11},
        {"32-bit image", {'P', 'E', 0, 0}, 0x10B, 240, 10},
        {"unknown magic", {'P', 'E', 0, 0}, 0x30B, 240, 11},
        {"optional header too short", {'P', 'E', 0, 0}, 0x20B, 60, 11},
    };
    for (const Case& c : cases) {
        ImageLayout layout;
        memcpy(layout.signature, c.signature, 4);
        layout.magic = c.magic;
        layout.optional_size = c.optional_size;
        u32 free_before = free_modules();
        u64 entry = 0;
        EXPECT_EQ(load(write_image(layout), &entry), c.expected) << c.name;
        if (c.expected == 0) {
            EXPECT_EQ(free_modules(), free_before - 1) << c.name;
            // The entry point is the load base plus AddressOfEntryPoint (0x1010).
            EXPECT_EQ(entry, reinterpret_cast<u64>(memory) + 0x1010) << c.name;
            EXPECT_EQ(events_posted(), 1u) << c.name;
        } else {
            EXPECT_EQ(free_modules(), free_before) << c.name; // nothing taken
            EXPECT_EQ(events_posted(), 0u) << c.name;
        }
    }
}

TEST_F(ModuleLoaderFixture, SectionsBeyondNinetySixAreIgnored) {
    ImageLayout layout;
    layout.sections = 100;
    ASSERT_EQ(load(write_image(layout)), 0u);
    ModuleRecord* m = state->module_tail;
    EXPECT_EQ(m->section_count, 96);
    // End from the 96th section: 0x1000 + 95 * 0x1000 + 0x800, rounded up to a page.
    EXPECT_EQ(m->end, reinterpret_cast<u64>(memory) + 0x61000);
    EXPECT_EQ(m->unwind_entry_count, 10u);
    EXPECT_EQ(m->unwind_directory_address, reinterpret_cast<u64>(memory) + 0x2000);
    EXPECT_STREQ(m->file_name, "app.exe");
    std::string path = m->image_path;
    EXPECT_EQ(path.substr(path.size() - 8), "\\app.exe") << path;
    // The stored path must not start with the "\\?\" prefix.
    EXPECT_NE(path.rfind("\\\\?\\", 0), 0u) << path;
}

TEST_F(ModuleLoaderFixture, CodeViewEntriesAndPdbStatus) {
    struct Case {
        const char* name;
        std::vector<CodeViewEntry> debug;
        u32 status;
        const char* pdb_path; // null: none
    } cases[] = {
        {"no debug directory", {}, kPdbStatusNotNamed, nullptr},
        {"no CodeView entry", {{1, 0, rsds_with(1), "Z:\\x\\first.pdb"}}, kPdbStatusNotNamed, nullptr},
        {"entry shorter than RSDS", {{2, 20, rsds_with(1), ""}}, kPdbStatusNotNamed, nullptr},
        {"missing PDB", {{2, 0, rsds_with(1), "Z:\\no\\such\\one.pdb"}}, kPdbStatusFailed, "Z:\\no\\such\\one.pdb"},
        {"last CodeView entry wins",
         {{2, 0, rsds_with(1), "Z:\\no\\first.pdb"}, {2, 0, rsds_with(2), "Z:\\no\\second.pdb"}},
         kPdbStatusFailed,
         "Z:\\no\\second.pdb"},
    };
    for (const Case& c : cases) {
        ImageLayout layout;
        layout.debug = c.debug;
        ASSERT_EQ(load(write_image(layout)), 0u) << c.name;
        ModuleRecord* m = state->module_tail;
        EXPECT_EQ(m->pdb_status, c.status) << c.name;
        // A null pdb_path in a case means the record keeps no path at all.
        if (c.pdb_path)
            EXPECT_STREQ(m->pdb_path, c.pdb_path) << c.name;
        else
            EXPECT_EQ(m->pdb_path, nullptr) << c.name;
    }
}

// An entry 804 bytes long is refused with 11 and undone whole: the record goes back to the pool,
// the module list's tail is unchanged and no event is posted; 803 bytes is still accepted.
TEST_F(ModuleLoaderFixture, OversizedCodeViewEntryGivesTheRecordBack) {
    ImageLayout layout;
    layout.debug = {{2, 804, rsds_with(1), "Z:\\x.pdb"}};
    u32 free_before = free_modules();
    ModuleRecord* tail_before = state->module_tail;
    EXPECT_EQ(load(write_image(layout)), 11u);
    EXPECT_EQ(free_modules(), free_before);
    EXPECT_EQ(state->module_tail, tail_before);
    EXPECT_EQ(events_posted(), 0u);
    layout.debug[0].size_of_data = 803;
    EXPECT_EQ(load(write_image(layout)), 0u);
}

TEST_F(ModuleLoaderFixture, SiblingPdbWithTheSameGuidIsFound) {
    // The real PDB is copied beside the image as app.pdb, while the image names a folder that does
    // not exist, so Loaded can only come from the search finding the copy by the image's own name.
    std::string real = debuggee_path("engine_output.pdb");
    std::string sibling = folder + "\\app.pdb";
    ASSERT_TRUE(CopyFileA(real.c_str(), sibling.c_str(), FALSE));
    Arena arena;
    arena_init(&arena);
    RsdsRecord rsds = {};
    ASSERT_EQ(pdb_read_guid(&arena, real.c_str(), &rsds), 0u);
    arena_release(&arena);
    // The signature is set after the read, so the image's record carries it whatever pdb_read_guid
    // fills in.
    rsds.signature = 0x53445352;

    ImageLayout layout;
    layout.debug = {{2, 0, rsds, "Z:\\no\\such\\folder\\engine_output.pdb"}};
    ASSERT_EQ(load(write_image(layout)), 0u);
    ModuleRecord* m = state->module_tail;
    EXPECT_EQ(m->pdb_status, static_cast<u32>(kPdbStatusLoaded));
    std::string found = m->pdb_path;
    EXPECT_EQ(found.substr(found.size() - 8), "\\app.pdb") << found;
    EXPECT_EQ(memcmp(&m->rsds, &rsds, sizeof(rsds)), 0);

    // The named PDB exists but belongs to another build.
    RsdsRecord other = rsds_with(7);
    // The named file exists this time, but its GUID differs from fill 7, so the status is
    // OutOfSync rather than Failed.
    layout.debug = {{2, 0, other, real}};
    ASSERT_EQ(load(write_image(layout)), 0u);
    EXPECT_EQ(state->module_tail->pdb_status, static_cast<u32>(kPdbStatusOutOfSync));
}

TEST_F(ModuleLoaderFixture, AddressToSection) {
    ASSERT_EQ(load(write_image(ImageLayout())), 0u);
    ModuleRecord* m = state->module_tail;
    u64 base = reinterpret_cast<u64>(memory);
    struct Case {
        u64 address;
        u32 result;
        u32 section;
        u32 offset;
    } cases[] = {
        {base + 0x1000, 0, 1, 0},
        {base + 0x1800, 0, 1, 0x800}, // VirtualSize bytes after the start still belongs to it
        {base + 0x1801, 37, 0, 0},
        {base + 0x2400, 0, 2, 0x400},
        {base + 0x10, 37, 0, 0},      // below the first section
    };
    for (const Case& c : cases) {
        SectionOffset out = {};
        EXPECT_EQ(image_address_to_section(m, c.address, &out), c.result) << std::hex << c.address - base;
        if (c.result == 0) {
            EXPECT_EQ(out.section, c.section);
            EXPECT_EQ(out.offset, c.offset);
        }
    }
    // The module ends at 0x2800 rounded up to the next page, 0x3000, so 0x2FFF is inside it and
    // 0x3000 is not.
    EXPECT_EQ(module_containing(state, base + 0x2fff), m);
    EXPECT_EQ(module_containing(state, base + 0x3000), nullptr);
}

TEST_F(ModuleLoaderFixture, HandleOfAReusedRecordChanges) {
    std::string path = write_image(ImageLayout());
    ASSERT_EQ(load(path), 0u);
    ModuleRecord* first = state->module_tail;
    u16 old_handle = first->handle;
    EXPECT_EQ(module_from_handle(state, old_handle), first);
    // The unload is matched by base address, which unlinks the module; only engine_release_module
    // then gives its record back to the pool.
    UNLOAD_DLL_DEBUG_INFO unload = {memory};
    dbg_on_unload_dll(state, &unload);
    EXPECT_EQ(state->module_head, nullptr);
    ASSERT_EQ(engine_release_module(state, first), 0u);
    ASSERT_EQ(load(path), 0u);
    ModuleRecord* again = state->module_tail;
    EXPECT_EQ(again, first); // the same record from the pool
    // The low 10 bits of a handle index the record and the top 6 bits count its reuses modulo 64,
    // so a reused record's new handle differs and the old handle resolves to nothing.
    EXPECT_EQ(again->handle & 0x3FF, old_handle & 0x3FF);
    EXPECT_EQ(again->handle >> 10, ((old_handle >> 10) + 1) & 63);
    EXPECT_EQ(module_from_handle(state, old_handle), nullptr);
}
