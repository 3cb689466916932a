#pragma once
// A PE image's export directory: the exported names and ordinals with their addresses, kept as an
// array sorted by address for lookups of the nearest export at or below an address. Forwarders
// (exports that name a function of another DLL) have no code in the image and are left out. The
// bytes come through a reader of image addresses (RVAs), so that the same reader serves the
// image file on disk and the image loaded in the target.
#include <windows.h>

#include "foundation/arena.h"
#include "foundation/types.h"
#include "symbols/pe_image.h"

constexpr u32 kExportDirectorySize = 40;      // IMAGE_EXPORT_DIRECTORY
constexpr u32 kMaxExportFunctions = 0x10000;  // ordinals are 16-bit
constexpr u32 kMaxExportNameLength = 1024;

struct ExportSymbol {
    u32 rva;
    u32 ordinal;       // the biased ordinal (the base plus the function's index)
    const char* name;  // a copy in the arena; null for an export by ordinal only
};

// Sorted by rva; exports at one address (aliases) by name order of the directory, named first.
struct ExportTable {
    ExportSymbol* entries;
    u32 count;
};

// Reads the export directory at [directory_rva, directory_rva + directory_size) of an image of
// image_size bytes: 0 (an empty table when the image has no directory), 2 when bytes cannot be
// read, 11 when a count, RVA or name does not fit the image or the directory, 36 out of memory.
u32 pe_read_exports(Arena* arena, ImageRvaReader read, void* user, u32 image_size, u32 directory_rva,
                    u32 directory_size, ExportTable* out);
// The same from an image file: its headers and section table map the RVAs to file offsets.
// 0, 2, 10 (32-bit image), 11, 36.
u32 pe_read_exports_from_file(Arena* arena, HANDLE file, ExportTable* out);
// The export at the greatest RVA at or below rva and not below floor_rva (the start of the
// address's section), or null.
const ExportSymbol* exports_find_nearest(const ExportTable* table, u32 rva, u32 floor_rva);
