#pragma once
// The PDB's public symbols: the S_PUB32 records that the publics stream's address map names, kept
// as an array sorted by place for lookups of the nearest public at or below an address. They name
// code that has no procedure record (runtime start-up code, assembly, libraries built without
// debug information).
#include "foundation/arena.h"
#include "foundation/types.h"
#include "symbols/msf.h"
#include "symbols/section_offset.h"

constexpr u16 S_PUB32 = 0x110E;
// S_PUB32: u32 flags, u32 offset, u16 section, NUL-terminated name.
constexpr u32 kPublicFlags = 4;
constexpr u32 kPublicOffset = 8;
constexpr u32 kPublicSection = 12;
constexpr u32 kPublicName = 14;
// The publics stream's header: hash size, address map size, thunk count and size, thunk table
// section (u16) and padding, thunk table offset, section count.
constexpr u32 kPublicsHeaderSize = 28;

struct PublicSymbol {
    u32 section;       // 1-based, as the record has it
    u32 offset;
    u32 flags;         // bit 0 code, bit 1 function, bit 2 managed, bit 3 MSIL
    u32 record_offset; // the record's offset in the symbol record stream
    const char* name;  // a copy in the arena
};

// Sorted by (section, offset); publics at one place keep the address map's order.
struct PublicSymbolTable {
    PublicSymbol* entries;
    u32 count;
};

// Reads the publics stream's address map and the records it names: 0, 2 read error, 13 malformed
// (a size, offset or record that does not fit, or a map entry that is no S_PUB32 record), 36 out of
// memory. The table is empty unless the result is 0; the names go to the arena, the streams are
// read into scratch memory.
u32 pdb_read_public_symbols(Arena* arena, MsfFile* file, u32 public_stream, u32 symbol_record_stream,
                            PublicSymbolTable* out);
// The public at the greatest place at or below `place` within its section (the first one listed
// when several share that place), or null.
const PublicSymbol* publics_find_nearest(const PublicSymbolTable* table, SectionOffset place);
