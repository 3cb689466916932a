#pragma once
// The DBI stream: its header, the module list, and the streams of the global symbols.
#include "foundation/arena.h"
#include "foundation/types.h"
#include "symbols/msf.h"

struct DbiHeader {
    u32 version_signature;  // 0xFFFFFFFF
    u32 version_header;
    u32 age;
    u16 global_symbol_stream;
    u16 build_number;
    u16 public_symbol_stream;
    u16 pdb_dll_version;
    u16 symbol_record_stream;
    u16 pdb_dll_rebuild;
    u32 module_info_size;
    u32 section_contribution_size;
    u32 section_map_size;
    u32 source_info_size;
    u32 type_server_map_size;
    u32 mfc_type_server_index;
    u32 optional_debug_header_size;
    u32 ec_size;
    u16 flags;
    u16 machine;
    u32 padding;
};
static_assert(sizeof(DbiHeader) == 64, "DBI header is 64 bytes");

// Module info record fields (the record is used in place).
constexpr u32 kModuleInfoFixedSize = 64;
constexpr u32 kModuleSymbolStream = 34;
constexpr u32 kModuleSymbolBytes = 36;
constexpr u32 kModuleC11Bytes = 40;
constexpr u32 kModuleC13Bytes = 44;
constexpr u32 kModuleName = 64;

// Reads stream 3's header and checks it: 0, 13, 14 or a read error.
u32 pdb_read_dbi_header(MsfFile* file, DbiHeader* out);
// The module info records, in order, pointing into an arena copy of the substream.
u32 pdb_read_dbi(Arena* arena, MsfFile* file, const DbiHeader* header, const u8*** out_modules,
                 u32* out_module_count);
