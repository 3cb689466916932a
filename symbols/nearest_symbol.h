#pragma once
// Names for addresses that lie in no procedure of a module's PDB: the nearest public symbol of the
// PDB, else the nearest export of the image, else the module itself, written as a debugger writes
// them: "kernel32!BaseThreadInitThunk+0x14", "app!mainCRTStartup", "app+0x1a30". A public is found
// in the PDB's address map where asked; the exports are read on a module's first question and kept in
// its arena.
#include "foundation/types.h"
#include "symbols/module_record.h"
#include "symbols/pe_exports.h"

enum NearestSymbolSource : u8 {
    kNearestNone = 0,
    kNearestPublic = 1,
    kNearestExport = 2,
};

struct NearestSymbol {
    const char* name; // null for an export by ordinal only, and for kNearestNone
    u32 ordinal;      // exports
    u64 offset;       // from the symbol (from the image base for kNearestNone)
    u8 source;
};

constexpr u32 kAddressTextSize = 320;

// The nearest public (a module with a loaded PDB) or export at or below the address within its
// section; source kNearestNone with the offset from the image base when there is neither.
// `read` reads the loaded image by RVA (the target's memory); when it is null or fails, the image
// file is read. A return address is looked up one byte back (a call may be a function's last
// instruction) and its offset counted from the address itself.
void module_nearest_symbol(ModuleRecord* module, u64 address, bool return_address, ImageRvaReader read, void* user,
                           NearestSymbol* out);
// The module's exports, read on first call through `read` (or from the image file when it fails); null while
// another thread reads them.
const ExportTable* module_exports(ModuleRecord* module, ImageRvaReader read, void* user);
// The module's name in such texts: its file name without the extension ("?" when unknown).
void module_short_name(const ModuleRecord* module, char* out, u32 size);
// Writes "module!symbol+0x1a" ("+0x..." left out at offset 0; "module!Ordinal7+0x4" for an export
// without a name) or "module+0x1a30" into out (cut to size); returns the text's length.
u32 module_address_text(ModuleRecord* module, u64 address, bool return_address, ImageRvaReader read, void* user,
                        char* out, u32 size);
