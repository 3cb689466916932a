#include "engine/modules/start_tables.h"

#include <string.h>

#include "engine/modules/module_lookup.h"
#include "engine/stack/unwind.h"
#include "symbols/nearest_symbol.h"

// Copies the debugger's own memory; false unless the whole range is committed and readable.
static bool read_own_memory(u64 address, void* buffer, u64 size, u64* out_count, void* /*user*/) {
    *out_count = 0;
    for (u64 at = address; at < address + size;) {
        MEMORY_BASIC_INFORMATION region = {};
        if (!VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof(region))) return false;
        DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                         PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
        if (region.State != MEM_COMMIT || !(region.Protect & readable) || (region.Protect & PAGE_GUARD)) return false;
        at = reinterpret_cast<u64>(region.BaseAddress) + region.RegionSize;
    }
    memcpy(buffer, reinterpret_cast<const void*>(address), size);
    *out_count = size;
    return true;
}

static bool read_own_image(void* user, u32 rva, void* buffer, u32 size) {
    u64 got = 0;
    return read_own_memory(*static_cast<const u64*>(user) + rva, buffer, size, &got, nullptr);
}

// The program's copy of a system library is the debugger's own when it lies at the same address with the same
// sections and tables: its function table and exports (read-only data) are then read here, with no request to
// the program, which each cost a round trip to the system and stall the program under Wine.
static bool same_image_as_own(const ModuleRecord* library, HMODULE own) {
    const u8* base = reinterpret_cast<const u8*>(own);
    if (library->base != reinterpret_cast<u64>(own)) return false;
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS64* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_OPTIONAL_HEADER64& optional = nt->OptionalHeader;
    const IMAGE_DATA_DIRECTORY& exception = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
    const IMAGE_DATA_DIRECTORY& exports = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (library->unwind_directory_address != library->base + exception.VirtualAddress ||
        library->unwind_entry_count != exception.Size / sizeof(RUNTIME_FUNCTION) ||
        library->export_directory_rva != exports.VirtualAddress || library->export_directory_size != exports.Size)
        return false;
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    if (library->section_count != static_cast<i32>(nt->FileHeader.NumberOfSections)) return false;
    for (i32 i = 0; i < library->section_count; i++)
        if (library->sections[i].VirtualAddress != sections[i].VirtualAddress ||
            library->sections[i].Misc.VirtualSize != sections[i].Misc.VirtualSize)
            return false;
    return true;
}

void engine_read_start_tables(EngineState* state) {
    MemoryView* view = engine_current_view(state);
    ModuleRecord* program = state->module_head;
    if (program) unwind_get_pdata(view, program);
    // The system's libraries are mapped at the same address in every process: the debugger's own copies say
    // where the program's are.
    MemoryView own_view = {}; // no cache: every read goes to read_own_memory
    own_view.read = read_own_memory;
    const char* names[2] = {"ntdll.dll", "kernel32.dll"};
    for (const char* name : names) {
        HMODULE own = GetModuleHandleA(name);
        ModuleRecord* library = own ? module_containing(state, reinterpret_cast<u64>(own)) : nullptr;
        if (!library || library == program) continue;
        u64 base = library->base;
        if (same_image_as_own(library, own)) {
            unwind_get_pdata(&own_view, library);
            module_exports(library, read_own_image, &base);
            continue;
        }
        unwind_get_pdata(view, library);
        LoadedImage image = {state, base};
        module_exports(library, engine_read_loaded_image, &image);
    }
}
