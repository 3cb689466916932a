/*
 * Names the symbol nearest to an address in a loaded module and formats it as text. A public
 * symbol from the module's lazily opened PDB is tried first. Failing that, the module's export
 * table is tried; it is read once per module, from the image's pages or else from the image file,
 * under a three-state flag that lets exactly one thread build it. module_address_text joins the
 * module's short name with the result, such as "name!symbol+0x1a".
 */
#include "symbols/nearest_symbol.h"

#include <stdio.h>
#include <string.h>

#include "foundation/result_codes.h"
#include "foundation/utf8.h"
#include "symbols/msf.h"
#include "symbols/pdb.h"

namespace {

enum BuildState : LONG { kNotBuilt = 0, kBuilding = 1, kBuilt = 2 };

// True when the caller is to build the table now; false when it is built or being built (the
// caller then uses what the record holds, empty while another thread builds it).
bool begin_build(volatile LONG* state) {
    return InterlockedCompareExchange(state, kBuilding, kNotBuilt) == kNotBuilt;
}

// Comparing and exchanging kBuilt with itself is an atomic read with a full barrier. It changes
// nothing.
bool table_ready(volatile LONG* state) { return InterlockedCompareExchange(state, kBuilt, kBuilt) == kBuilt; }

void build_exports(ModuleRecord* module, ImageRvaReader read, void* user) {
    if (module->export_directory_size == 0) return;
    ExportTable table = {};
    u32 result = kResultReadError;
    // The disassembly (UI thread) and the call stack (debug thread) allocate from the same arena.
    TicketLockGuard guard(&module->arena_lock);
    // Reading the exports from the image's pages is tried first, and only when a reader is given.
    if (read)
        result = pe_read_exports(&module->arena, read, user, module->image_size, module->export_directory_rva,
                                 module->export_directory_size, &table);
    if (result != kResultOk && module->image_path && module->image_path[0]) {
        // The image's pages could not be read: the file on disk has the same directory.
        HANDLE file = utf8_create_file(module->image_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            result = pe_read_exports_from_file(&module->arena, file, &table);
            CloseHandle(file);
        }
    }
    // On failure the record keeps its zeroed table, and the state still becomes built, so the read
    // is not attempted again.
    if (result == kResultOk) module->exports = table;
}

} // namespace

const ExportTable* module_exports(ModuleRecord* module, ImageRvaReader read, void* user) {
    if (begin_build(&module->exports_state)) {
        build_exports(module, read, user);
        InterlockedExchange(&module->exports_state, kBuilt);
    }
    // A thread that loses the race while another is building gets null, and so falls back to no
    // export name.
    return table_ready(&module->exports_state) ? &module->exports : nullptr;
}

void module_nearest_symbol(ModuleRecord* module, u64 address, bool return_address, ImageRvaReader read, void* user,
                           NearestSymbol* out) {
    memset(out, 0, sizeof(*out));
    out->offset = address - module->base;
    // A return address points past its call instruction, so the byte before it is looked up. This
    // keeps a call at a function's end attributed to that function. The offset is still measured
    // from the given address.
    u64 at = return_address && address > module->base ? address - 1 : address;
    SectionOffset place;
    // When the address maps to no section, only module+offset remains.
    if (image_address_to_section(module, at, &place) != kResultOk) return;
    PublicSymbol pub = {};
    bool has_public = module->pdb_status == kPdbStatusLoaded && module->pdb.arena &&
                      pdb_lazy_nearest_public(&module->pdb, place, &pub);
    // Section numbers are one-based, hence the - 1.
    u64 section_start = module->base + module->sections[place.section - 1].VirtualAddress;
    if (has_public) {
        out->name = pub.name;
        // A public symbol's offset is relative to its section, so the section start is added back.
        out->offset = address - (section_start + pub.offset);
        out->source = kNearestPublic;
        return;
    }
    const ExportTable* exports = module_exports(module, read, user);
    const ExportSymbol* exported =
        exports ? exports_find_nearest(exports, static_cast<u32>(at - module->base),
                                       module->sections[place.section - 1].VirtualAddress)
                : nullptr;
    if (exported) {
        out->name = exported->name;
        out->ordinal = exported->ordinal;
        // An exported symbol's rva is relative to the module base.
        out->offset = address - (module->base + exported->rva);
        out->source = kNearestExport;
    }
}

void module_short_name(const ModuleRecord* module, char* out, u32 size) {
    if (size == 0) return;
    const char* name = module->file_name && module->file_name[0] ? module->file_name : "?";
    u64 length = strlen(name);
    const char* dot = strrchr(name, '.');
    // Only the last extension is stripped, so "a.b.dll" gives "a.b". A name that starts with its
    // only dot, like ".cfg", is kept whole.
    if (dot && dot != name) length = static_cast<u64>(dot - name);
    // The name is truncated to fit, leaving room for the terminator.
    if (length > size - 1) length = size - 1;
    memcpy(out, name, length);
    out[length] = 0;
}

u32 module_address_text(ModuleRecord* module, u64 address, bool return_address, ImageRvaReader read, void* user,
                        char* out, u32 size) {
    if (size == 0) return 0;
    char module_name[128];
    module_short_name(module, module_name, sizeof(module_name));
    NearestSymbol symbol;
    module_nearest_symbol(module, address, return_address, read, user, &symbol);
    // A nonzero offset is appended as hex; an offset of zero prints the bare name.
    unsigned long long offset = symbol.offset;
    int n;
    if (symbol.source == kNearestNone)
        n = snprintf(out, size, "%s+0x%llx", module_name, offset);
    else if (symbol.name && offset)
        n = snprintf(out, size, "%s!%s+0x%llx", module_name, symbol.name, offset);
    else if (symbol.name)
        n = snprintf(out, size, "%s!%s", module_name, symbol.name);
    else if (offset)
        n = snprintf(out, size, "%s!Ordinal%u+0x%llx", module_name, symbol.ordinal, offset);
    else
        n = snprintf(out, size, "%s!Ordinal%u", module_name, symbol.ordinal);
    if (n < 0) n = 0;
    // Returns the length actually stored. On truncation that is size - 1, not the length snprintf
    // wanted.
    return static_cast<u32>(n) < size ? static_cast<u32>(n) : size - 1;
}
