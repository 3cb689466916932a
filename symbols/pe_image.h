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
// Reads `size` bytes at an RVA of the image into buffer; true when all of them were read.
typedef bool (*ImageRvaReader)(void* user, u32 rva, void* buffer, u32 size);

// An image file read by RVA: each range from the section whose raw data holds it.
struct PeFileImage {
    HANDLE file;
    const IMAGE_SECTION_HEADER* sections;
    u32 section_count;
    u32 header_size;  // SizeOfHeaders: the headers' RVAs are their file offsets
};
// The ImageRvaReader of a PeFileImage (user): false for a range that no section's raw data holds.
bool pe_read_file_rva(void* user, u32 rva, void* buffer, u32 size);

constexpr u32 kMaxFileSections = 96; // as many as the system loader maps
// An image file's headers and section table, and its reader by RVA (which points into the record).
struct PeFileLayout {
    PeImageHeaders headers;
    IMAGE_SECTION_HEADER sections[kMaxFileSections];
    PeFileImage image;
};
// Reads the headers and the section table of an image file: 0, or pe_read_headers' and
// pe_read_section_table's errors.
u32 pe_read_file_layout(HANDLE file, PeFileLayout* out);

// The debug directory at [directory_rva, directory_rva + directory_size) of an image of image_size
// bytes, its entries read through `read` (the loaded image or the file) and each CodeView record
// from the file: 0, 2 or 11 (the directory does not fit the image, or a record is too large).
// rsds and path get the last RSDS record's; both stay as they were when there is none.
u32 pe_read_debug_directory(ImageRvaReader read, void* user, HANDLE file, u32 directory_rva, u32 directory_size,
                            u64 image_size, RsdsRecord* rsds, char* path);

// The PDB that an image file names: its debug directory read from the file as pe_read_debug_directory
// reads it; 0 (path "" when the image names none), or the errors of the reads.
u32 pe_read_named_pdb(HANDLE file, RsdsRecord* rsds, char* path);

// Reads the CodeView record of a debug entry at a file offset: 0 with *found set when it is an RSDS
// record (the PDB path, cut to kPdbPathBufferSize - 1 bytes, goes to path), 0 without it for
// another record, 2 when the file cannot be read there.
u32 pe_read_codeview_record(HANDLE file, u32 file_offset, u32 size, RsdsRecord* out_rsds, char* path,
                            bool* found);
