// The export reader, checked against the system's own GetProcAddress on the same DLL files loaded
// into this program: the project's exports_dll (read from the file and from the loaded image) and
// the system's kernel32 and ntdll; then damaged export directories in a made-up image.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/result_codes.h"
#include "foundation/utf8.h"
#include "symbols/pe_exports.h"

namespace {

// Holds one read's result. The table's entries come from the arena, so they live exactly as long
// as this object; copying is deleted so the arena is never released twice.
struct ExportsRead {
    Arena arena;
    ExportTable table = {};
    // Starts as a failure, so a read that never runs cannot pass a check for 0.
    u32 result = kResultOtherFailure;
    ExportsRead() { arena_init(&arena); }
    ~ExportsRead() { arena_release(&arena); }
    ExportsRead(const ExportsRead&) = delete;
    ExportsRead& operator=(const ExportsRead&) = delete;

    // If the file won't open, the ASSERT returns from here with result unchanged, and the caller's
    // check for 0 then fails.
    void from_file(const std::string& path) {
        HANDLE file = utf8_create_file(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
        result = pe_read_exports_from_file(&arena, file, &table);
        CloseHandle(file);
    }
};

std::string module_path(HMODULE module) {
    char path[MAX_PATH];
    // On failure n is 0 and the path is empty; a path longer than MAX_PATH is cut.
    DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, n);
}

// A module handle is the image's base address. e_lfanew leads from the DOS header to the NT
// headers, read here as the 64-bit layout.
const IMAGE_NT_HEADERS64* headers_of(HMODULE module) {
    const u8* base = reinterpret_cast<const u8*>(module);
    return reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

// Reads the image loaded in this process.
bool read_loaded(void* user, u32 rva, void* buffer, u32 size) {
    HMODULE module = static_cast<HMODULE>(user);
    // The sum is taken in 64 bits so rva + size cannot wrap: rva 0xFFFFFFF0 with size 0x20 gives
    // 0x100000010, past SizeOfImage, and is refused.
    if (static_cast<u64>(rva) + size > headers_of(module)->OptionalHeader.SizeOfImage) return false;
    memcpy(buffer, reinterpret_cast<const u8*>(module) + rva, size);
    return true;
}

// Every entry of the table is where the system's loader finds it: by name, or by ordinal.
void expect_resolved_by_system(HMODULE module, const ExportTable& table) {
    u64 base = reinterpret_cast<u64>(module);
    for (u32 i = 0; i < table.count; i++) {
        const ExportSymbol& e = table.entries[i];
        // An unnamed export is looked up by passing its ordinal in the low word of the name
        // pointer.
        FARPROC address = e.name ? GetProcAddress(module, e.name)
                                 : GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(e.ordinal)));
        ASSERT_NE(address, nullptr) << (e.name ? e.name : "by ordinal") << " " << e.ordinal;
        EXPECT_EQ(reinterpret_cast<u64>(address) - base, e.rva) << (e.name ? e.name : "by ordinal");
        // Entries must be in ascending rva order, the order the nearest-export lookup below relies
        // on.
        if (i > 0) EXPECT_LE(table.entries[i - 1].rva, e.rva);
    }
}

TEST(Exports, OwnDllAgreesWithTheSystemLoader) {
    std::string path = KESTRUNE_TARGETS_DIR "/exports_dll.dll";
    HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr);
    ExportsRead read;
    read.from_file(path);
    ASSERT_EQ(read.result, 0u);
    expect_resolved_by_system(module, read.table);

    std::map<std::string, const ExportSymbol*> by_name;
    std::vector<const ExportSymbol*> unnamed;
    for (u32 i = 0; i < read.table.count; i++) {
        const ExportSymbol& e = read.table.entries[i];
        // Named and unnamed entries are split so the unnamed ordinal can be checked on its own.
        if (e.name) by_name[e.name] = &e;
        else unnamed.push_back(&e);
    }
    // Every named export but the forwarder, which has no code here: the system resolves it
    // outside this image.
    EXPECT_EQ(by_name.size(), 4u);
    for (const char* name : {"export_first", "export_second", "export_alias", "export_counter"})
        EXPECT_EQ(by_name.count(name), 1u) << name;
    // The forwarder is named in the export directory but is missing from the table.
    EXPECT_EQ(by_name.count("export_heap_alloc"), 0u);
    FARPROC forwarded = GetProcAddress(module, "export_heap_alloc");
    ASSERT_NE(forwarded, nullptr);
    // The unsigned difference wraps when the target lies below the base, so the check below holds
    // whether the forwarded function lies below the image or above it.
    u64 offset = reinterpret_cast<u64>(forwarded) - reinterpret_cast<u64>(module);
    EXPECT_GE(offset, headers_of(module)->OptionalHeader.SizeOfImage) << "a forwarder resolves outside the image";
    ASSERT_EQ(unnamed.size(), 1u);
    // The only unnamed export is ordinal 7.
    EXPECT_EQ(unnamed[0]->ordinal, 7u);
    // The alias points at the same code as export_first, so the table has two entries at one rva.
    EXPECT_EQ(by_name["export_alias"]->rva, by_name["export_first"]->rva);

    // The nearest export: inside a function, at its first byte, below every export.
    u32 second = by_name["export_second"]->rva;
    // Five bytes into export_second, the nearest export at or below the address is export_second
    // itself.
    const ExportSymbol* nearest = exports_find_nearest(&read.table, second + 5, 0);
    ASSERT_NE(nearest, nullptr);
    EXPECT_STREQ(nearest->name, "export_second");
    nearest = exports_find_nearest(&read.table, by_name["export_first"]->rva, 0);
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->rva, by_name["export_first"]->rva);
    EXPECT_NE(nearest->name, nullptr) << "a named alias comes before the unnamed";
    // One byte below the lowest export there is nothing to find.
    EXPECT_EQ(exports_find_nearest(&read.table, read.table.entries[0].rva - 1, 0), nullptr);
    // The third argument is a floor: export_second lies at second, below second + 1, so it is not
    // returned.
    EXPECT_EQ(exports_find_nearest(&read.table, second + 5, second + 1), nullptr) << "below the floor";

    // The loaded image gives the same table as the file.
    ExportsRead loaded;
    const IMAGE_DATA_DIRECTORY& directory = headers_of(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // The same reader as for files, but fed through read_loaded with the module as its user
    // pointer, so rvas map straight onto loaded memory.
    loaded.result = pe_read_exports(&loaded.arena, read_loaded, module, headers_of(module)->OptionalHeader.SizeOfImage,
                                    directory.VirtualAddress, directory.Size, &loaded.table);
    ASSERT_EQ(loaded.result, 0u);
    ASSERT_EQ(loaded.table.count, read.table.count);
    for (u32 i = 0; i < read.table.count; i++) {
        EXPECT_EQ(loaded.table.entries[i].rva, read.table.entries[i].rva);
        EXPECT_EQ(loaded.table.entries[i].ordinal, read.table.entries[i].ordinal);
        // Unnamed entries compare as empty strings, so a null name must match a null name.
        EXPECT_STREQ(loaded.table.entries[i].name ? loaded.table.entries[i].name : "",
                     read.table.entries[i].name ? read.table.entries[i].name : "");
    }
    FreeLibrary(module);
}

TEST(Exports, SystemDllsAgreeWithTheSystemLoader) {
    // Both DLLs are already loaded in the process; GetModuleHandleA does not add a reference, so
    // no FreeLibrary follows.
    for (const char* dll : {"kernel32.dll", "ntdll.dll"}) {
        SCOPED_TRACE(dll);
        HMODULE module = GetModuleHandleA(dll);
        ASSERT_NE(module, nullptr);
        ExportsRead read;
        read.from_file(module_path(module));
        ASSERT_EQ(read.result, 0u);
        // Both system DLLs export far more than 100 functions, so a table cut short fails this
        // check.
        EXPECT_GT(read.table.count, 100u);
        expect_resolved_by_system(module, read.table);
    }
}

// A made-up image of 0x3000 bytes: the directory at 0x1000 (0x400 bytes) exports "alpha" (ordinal
// 5 at 0x2000), ordinal 6 without a name (0x2100) and the forwarder "fwd" (to "other.fn").
struct FakeImage {
    // Zero-filled, so every byte not written below is 0.
    std::vector<u8> bytes = std::vector<u8>(0x3000, 0);
    // The default lets every read within the buffer succeed.
    u32 fail_from = 0xFFFFFFFFu; // reads reaching this RVA fail

    FakeImage() {
        IMAGE_EXPORT_DIRECTORY d = {};
        // Ordinals are Base plus the function index: index 0 gives 5, 1 gives 6 and 2 gives 7.
        d.Base = 5;
        d.NumberOfFunctions = 3;
        d.NumberOfNames = 2;
        d.AddressOfFunctions = 0x1040;
        d.AddressOfNames = 0x1060;
        d.AddressOfNameOrdinals = 0x1080;
        memcpy(&bytes[0x1000], &d, sizeof(d));
        // 0x1200 lies inside the directory range 0x1000 to 0x1400, which in PE marks a forwarder;
        // its rva points at the string "other.fn", not at code.
        u32 functions[3] = {0x2000, 0x2100, 0x1200};
        memcpy(&bytes[0x1040], functions, sizeof(functions));
        u32 names[2] = {0x1100, 0x1110};
        memcpy(&bytes[0x1060], names, sizeof(names));
        // Name ordinals index the function array: "alpha" names function 0 and "fwd" names
        // function 2, leaving function 1 unnamed.
        u16 indices[2] = {0, 2};
        memcpy(&bytes[0x1080], indices, sizeof(indices));
        strcpy(reinterpret_cast<char*>(&bytes[0x1100]), "alpha");
        strcpy(reinterpret_cast<char*>(&bytes[0x1110]), "fwd");
        strcpy(reinterpret_cast<char*>(&bytes[0x1200]), "other.fn");
    }
    void set_u32(u32 at, u32 value) { memcpy(&bytes[at], &value, 4); }
    void set_u16(u32 at, u16 value) { memcpy(&bytes[at], &value, 2); }
};

bool read_fake(void* user, u32 rva, void* buffer, u32 size) {
    FakeImage* image = static_cast<FakeImage*>(user);
    // A read fails past the buffer or when its end goes beyond fail_from. With fail_from 0x1200,
    // the directory read of 0x1000 + 0x400 = 0x1400 fails, but a read ending exactly at 0x1200
    // succeeds.
    if (static_cast<u64>(rva) + size > image->bytes.size() || static_cast<u64>(rva) + size > image->fail_from) return false;
    memcpy(buffer, &image->bytes[rva], size);
    return true;
}

// The defaults are the directory that FakeImage builds.
u32 read_fake_exports(FakeImage& image, ExportsRead& read, u32 directory_rva = 0x1000, u32 directory_size = 0x400) {
    read.result = pe_read_exports(&read.arena, read_fake, &image, static_cast<u32>(image.bytes.size()), directory_rva,
                                  directory_size, &read.table);
    return read.result;
}

TEST(Exports, MadeUpImageSkipsTheForwarder) {
    FakeImage image;
    ExportsRead read;
    ASSERT_EQ(read_fake_exports(image, read), 0u);
    // Three functions, minus the forwarder, give two entries.
    ASSERT_EQ(read.table.count, 2u);
    EXPECT_EQ(read.table.entries[0].rva, 0x2000u);
    EXPECT_STREQ(read.table.entries[0].name, "alpha");
    EXPECT_EQ(read.table.entries[0].ordinal, 5u);
    EXPECT_EQ(read.table.entries[1].rva, 0x2100u);
    EXPECT_EQ(read.table.entries[1].name, nullptr);
    EXPECT_EQ(read.table.entries[1].ordinal, 6u);
    // No directory at all: an empty table.
    ExportsRead none;
    // An rva and size of 0 means the image has no export directory, and reading it succeeds with
    // an empty table.
    EXPECT_EQ(read_fake_exports(image, none, 0, 0), 0u);
    EXPECT_EQ(none.table.count, 0u);
}

TEST(Exports, DamagedDirectoriesGiveAnErrorAndNoTable) {
    struct Case {
        const char* name;
        void (*damage)(FakeImage&);
        u32 directory_rva;
        u32 directory_size;
        u32 expected;
    };
    // Offsets 20, 24, 28, 32 and 36 into the directory are NumberOfFunctions, NumberOfNames,
    // AddressOfFunctions, AddressOfNames and AddressOfNameOrdinals. A size of 39 is one byte short
    // of the 40-byte header. A function table at 0x2FFC needs 12 bytes and ends at 0x3008. A name
    // table at 0xFFFFFFFC wraps 32 bits. Index 3 names a fourth function, and only three exist.
    const Case cases[] = {
        {"directory past the image", [](FakeImage&) {}, 0x2E00, 0x400, kResultInvalidPeHeader},
        {"directory at the image's end wrapping", [](FakeImage&) {}, 0xFFFFFF00u, 0x400, kResultInvalidPeHeader},
        {"directory shorter than its header", [](FakeImage&) {}, 0x1000, 39, kResultInvalidPeHeader},
        {"too many functions", [](FakeImage& i) { i.set_u32(0x1000 + 20, 0x10001); }, 0x1000, 0x400, kResultInvalidPeHeader},
        {"too many names", [](FakeImage& i) { i.set_u32(0x1000 + 24, 0xFFFFFFFFu); }, 0x1000, 0x400, kResultInvalidPeHeader},
        {"function table past the image", [](FakeImage& i) { i.set_u32(0x1000 + 28, 0x2FFC); }, 0x1000, 0x400, kResultInvalidPeHeader},
        {"name table wrapping", [](FakeImage& i) { i.set_u32(0x1000 + 32, 0xFFFFFFFCu); }, 0x1000, 0x400, kResultInvalidPeHeader},
        {"ordinal table past the image", [](FakeImage& i) { i.set_u32(0x1000 + 36, 0x3000); }, 0x1000, 0x400, kResultInvalidPeHeader},
        {"name's function index past the functions", [](FakeImage& i) { i.set_u16(0x1082, 3); }, 0x1000, 0x400, kResultInvalidPeHeader},
        {"name outside the image", [](FakeImage& i) { i.set_u32(0x1060, 0x3000); }, 0x1000, 0x400, kResultInvalidPeHeader},
        {"name running to the image's end",
         [](FakeImage& i) {
             // The first name now starts 8 bytes before the image's end.
             i.set_u32(0x1060, 0x2FF8);
             // Those 8 bytes leave no terminator before the end of the image.
             memset(&i.bytes[0x2FF8], 'x', 8);
         },
         0x1000, 0x400, kResultInvalidPeHeader},
        {"name longer than a name can be", [](FakeImage& i) { memset(&i.bytes[0x1100], 'a', 0x1800); }, 0x1000, 0x400,
         kResultInvalidPeHeader},
        {"function outside the image", [](FakeImage& i) { i.set_u32(0x1044, 0x3000); }, 0x1000, 0x400, kResultInvalidPeHeader},
        {"unreadable directory", [](FakeImage& i) { i.fail_from = 0x1200; }, 0x1000, 0x400, kResultReadError},
        {"unreadable name outside the directory",
         [](FakeImage& i) {
             // This name lies past the directory, at 0x2800.
             i.set_u32(0x1060, 0x2800);
             // Only reads reaching past 0x2800 fail, so the directory reads succeed and the
             // failure comes from reading the name. It gives a read error, not an invalid header.
             i.fail_from = 0x2800;
         },
         0x1000, 0x400, kResultReadError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeImage image;
        c.damage(image);
        ExportsRead read;
        EXPECT_EQ(read_fake_exports(image, read, c.directory_rva, c.directory_size), c.expected);
        // Each failure leaves no partial table behind: the count is 0 and entries is null.
        EXPECT_EQ(read.table.count, 0u);
        EXPECT_EQ(read.table.entries, nullptr);
    }
}

}  // namespace
