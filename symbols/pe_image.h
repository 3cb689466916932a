#pragma once
// The parts of a PE32+ image file that the module loader reads: its headers, its section table and
// the CodeView record that names its PDB. Every offset and size is checked against what was read.
#include <windows.h>

#include "foundation/types.h"
#include "symbols/pdb.h"

constexpr u32 kCodeViewDebugType = 2;
constexpr u32 kMaxCodeViewSize = 804;
constexpr u32 kRsdsSignature = 0x53445352; // 'RSDS'
// PE32+ optional header: the fixed fields before the data directories.
constexpr u32 kOptionalHeaderFixedSize = 112;
constexpr u32 kPdbPathBufferSize = 780;

struct PeImageHeaders {
    u32 e_lfanew;
    IMAGE_FILE_HEADER file_header;
    IMAGE_OPTIONAL_HEADER64 optional; // zero beyond what the file holds
    u32 directory_count;              // data directories the optional header really holds
};

// Reads the headers at the start of the file: 0, 2 read error, 10 32-bit image, 11 invalid PE header.
u32 pe_read_headers(HANDLE file, PeImageHeaders* out);
// Reads the first `capacity` section headers (at most) after the optional header; 0 or 2.
u32 pe_read_section_table(HANDLE file, const PeImageHeaders* headers, IMAGE_SECTION_HEADER* out, u32 capacity,
                          u32* out_count);
// Reads the CodeView record of a debug entry at a file offset: 0 with *found set when it is an RSDS
// record (the PDB path, cut to kPdbPathBufferSize - 1 bytes, goes to path), 0 without it for
// another record, 2 when the file cannot be read there.
u32 pe_read_codeview_record(HANDLE file, u32 file_offset, u32 size, RsdsRecord* out_rsds, char* path,
                            bool* found);
