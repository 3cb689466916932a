#pragma once
// Global data, constants and thread-locals from the global symbol hash stream.
#include "foundation/arena.h"
#include "foundation/types.h"
#include "symbols/msf.h"
#include "symbols/symbol_tables.h"

struct GlobalSymbolTables {
    GlobalDataEntry* data;
    const u8** data_records;  // the record of each data slot
    u32 data_capacity;
    u32* constant_hashes;
    const u8** constant_records;
    u32 constant_capacity;
    u32* thread_local_hashes;
    const u8** thread_local_records;
    u32 thread_local_capacity;
    ProcedureRef* procedure_refs;
    u32 procedure_ref_capacity;
    u32 procedure_ref_count;
};

constexpr u32 kGlobalHashSignature = 0xFFFFFFFFu;
constexpr u32 kGlobalHashVersion = 0xF12F091Au;

// 0, 2, 13 or 36. On failure every table is empty (capacity 0).
u32 pdb_read_global_symbols(Arena* arena, MsfFile* file, u16 symbol_record_stream, u16 global_symbol_stream,
                            GlobalSymbolTables* out);
// The head of the chain of global data entries whose name hashes like name's.
bool sym_find_global_data(SymbolTables* tables, const char* name, u64 length, GlobalDataEntry** out);
// The global data named exactly name, in the order the global symbols list it: up to max in out;
// returns how many there are.
u32 sym_global_data_named(const SymbolTables* tables, const char* name, u64 length, GlobalDataMatch* out, u32 max);
// The first S_CONSTANT or thread-local record named exactly name, or null.
const u8* sym_find_constant(const SymbolTables* tables, const char* name, u64 length);
const u8* sym_find_thread_local(const SymbolTables* tables, const char* name, u64 length);

// The name of a global symbol record (data, thread local, constant or procedure reference), NUL-terminated
// inside the record; null for any other kind and for a record too short to hold its name.
const char* sym_global_record_name(const u8* record);

// The fields of an S_CONSTANT record: type index, value (the numeric leaf; unsigned forms
// zero-extended, signed ones sign-extended) and name. False when the record is too short for them
// or its value is not an integer form.
bool sym_constant_fields(const u8* record, u32* type_index, u64* value, bool* is_signed, const char** name);
