#pragma once
// One image loaded by the target (the executable or a DLL): paths, sections, PDB status, symbol
// tables and types, all variable data in the module's own arena.
#include <windows.h>

#include "foundation/arena.h"
#include "foundation/ticket_lock.h"
#include "foundation/types.h"
#include "symbols/pdb.h"
#include "symbols/pdb_lazy.h"
#include "symbols/pe_exports.h"
#include "symbols/pe_image.h"
#include "symbols/public_symbols.h"
#include "symbols/section_offset.h"
#include "symbols/symbol_tables.h"

constexpr u32 kModulePoolSize = 1024;
constexpr u32 kMaxModuleSections = 96;

enum PdbStatus : u32 {
    kPdbStatusLoaded = 0,
    kPdbStatusOutOfSync = 1,
    kPdbStatusNotNamed = 2,
    kPdbStatusFailed = 3,
};

// The disassembler's sync points of one section: addresses where decoding may safely start.
struct SyncPointSlot {
    u64* table; // ascending addresses, in the module's arena
    i32 state;  // the number of points when built; -1 not built, -2 unreadable, -3 not code, -4 too large
};

struct ModuleRecord {
    ModuleRecord* next; // module list in load order; the free list links through this field
    ModuleRecord* previous;
    // Once the module is listed, the pieces made on first use (the copy of its function table, the
    // disassembler's sync points, its exports) are allocated from the debug thread and the UI thread.
    TicketLock arena_lock;
    Arena arena GUARDED_BY(arena_lock);
    char* image_path;   // without the \\?\ prefix; empty when the final path was not available
    char* file_name;    // into image_path, after its last '\'
    RsdsRecord rsds;    // all zero when the image names no PDB
    char* pdb_path;     // null when the image names none
    u32 pdb_status;
    u64 base;
    u64 end;            // base + end of the last kept section, rounded up to 4096
    IMAGE_SECTION_HEADER sections[kMaxModuleSections];
    i32 section_count;
    SyncPointSlot sync_points[kMaxModuleSections];
    // The PDB, opened lazily at load: each of its tables is built when first asked for, through
    // the accessors below (from either thread). Its allocations go to symbol_arena, under its lock.
    Arena symbol_arena;
    LazyPdb pdb;
    // Called, from the thread that asked, when a table of a PDB that opened well turns out damaged
    // on first use (once per module); text names the module and why. Null: nobody is told.
    void (*table_damage_hook)(ModuleRecord* module, const char* text, void* user);
    void* table_damage_user;
    volatile LONG table_damage_told;
    // Unwind data: the module's copy of its exception directory, made when first needed (under arena_lock,
    // then published; the count is final once the table is).
    void* volatile unwind_entries;
    u32 unwind_entry_count;
    u64 unwind_directory_address;
    // Address-sanitizer shadow ranges (0 not probed, 1 probed without result, 2 ranges known).
    u32 asan_probe_state;
    u64 asan_shadow_base;
    u64 asan_low_shadow_start;
    u64 asan_low_shadow_end;
    u64 asan_high_shadow_start;
    u64 asan_high_shadow_end;
    u16 handle;         // bits 0-9 pool index, bits 10-15 generation
    // Names for addresses outside every procedure: the image's exports, built when first asked for
    // (state 0 not built, 1 being built, 2 built, empty when unavailable). The PDB's publics are found
    // through its address map (pdb_lazy_nearest_public).
    u32 image_size;     // SizeOfImage
    u32 export_directory_rva;
    u32 export_directory_size;
    ExportTable exports;
    volatile LONG exports_state;
};

// 0 and out filled, or 37 when no kept section contains the address.
u32 image_address_to_section(const ModuleRecord* module, u64 address, SectionOffset* out);
// The procedure of the module containing an address and its address range [start, end); null when none.
ProcedureEntry* module_procedure_range_at(ModuleRecord* module, u64 address, u64* out_start, u64* out_end);

// The module of a module list (from `first` along `next`) with base <= address < end, or null.
ModuleRecord* module_list_containing(ModuleRecord* first, u64 address);
// The module of a module list whose handle equals the given one, or null (a reused record has a new handle).
ModuleRecord* module_list_with_handle(ModuleRecord* first, u16 handle);

// The image's path (without its \\?\ prefix; empty when the system cannot name the file) and file name.
void module_set_image_path(ModuleRecord* module, HANDLE file);
// The module's procedures, blocks, ranges, line records and source files, built on first call.
SymbolTables* module_symbols(const ModuleRecord* module);
// The module's global data, constants and thread locals, built on first call.
SymbolTables* module_globals(const ModuleRecord* module);
// The module's types, built on first call (empty when the PDB has none that can be read).
const TpiView* module_types(const ModuleRecord* module);
// The procedures named name, in the order of the module's procedure table (its compilands in order,
// then their records in order): up to max in out; returns how many there are. Reads only the
// compilands that the PDB's global symbols name for it, when they can say.
u32 module_procedures_named(const ModuleRecord* module, const char* name, const ProcedureEntry** out, u32 max);
// The S_GPROC32 or S_LPROC32 record of the first procedure named name, or null.
const u8* module_find_procedure(const ModuleRecord* module, const char* name);
// The global data named exactly name, in the order the PDB's global symbols list it: up to max in
// out; returns how many there are. Reads the name's hash bucket of the global symbols.
u32 module_find_global_data(const ModuleRecord* module, const char* name, u64 length, GlobalDataMatch* out, u32 max);
// The first S_CONSTANT record named exactly name, or null.
const u8* module_find_constant(const ModuleRecord* module, const char* name, u64 length);
// The first S_LTHREAD32 or S_GTHREAD32 record named exactly name, or null.
const u8* module_find_thread_local(const ModuleRecord* module, const char* name, u64 length);
// The line record of a file (its path as the PDB names it, case and slashes aside) at line or the
// first of the next lines that has code (see lines_find_by_file_line), or null. Reads only the
// compilands whose source files name the file, when the PDB says which.
const LineRecord* module_find_file_line(const ModuleRecord* module, const char* path, u32 line);
// The procedure and line record at a place: from the full tables once built, else from the one
// compiland that holds the place (read when first needed). 0, or the error of a damaged table
// (the answer then empty; the module's damage hook is told).
u32 module_address_answer(ModuleRecord* module, SectionOffset place, PdbAddressAnswer* out);
// The section offset where the next piece of code after the place begins, in the place's section:
// the next section contribution of a lazily opened PDB (known from its open, no module read) or,
// with `procedures`, the next procedure of the place's compiland when that comes first (the
// compiland is read); the next procedure for tables given whole. 0xFFFFFFFF when none follows.
u32 module_next_code_start(const ModuleRecord* module, SectionOffset place, bool procedures);
// The procedure at a place (see module_address_answer), or null.
ProcedureEntry* module_procedure_at(ModuleRecord* module, SectionOffset place);
// The line record at a place (see module_address_answer), or null.
const LineRecord* module_line_at(ModuleRecord* module, SectionOffset place);
// The source location at a place (all zero when unknown).
void module_source_location_at(SourceLocation* out, ModuleRecord* module, SectionOffset place);
// The line naming a module whose PDB cannot serve and why ("module app.exe pdb missing C:\app.pdb";
// what names the PDB's state: "mismatched", "missing", "damaged", or "damaged (types)" for a table
// found damaged on first use); its length, 0 (out empty) for a status with nothing to say.
u32 module_pdb_state_text(const char* image_path, const char* pdb_path, u32 status, const char* table, char* out,
                          u32 size);
// Closes the module's PDB and releases its arenas.
void module_release(ModuleRecord* module);

// Opens the PDB at path (or the one beside the image when path names none that exists) lazily
// and sets its PDB status; path is a kPdbPathBufferSize buffer, empty when the
// image names no PDB.
void module_load_pdb(ModuleRecord* module, const RsdsRecord* rsds, char* path);
