/*
 * Reads a PE image's export directory into a table sorted by address, and finds the export nearest
 * below an address. pe_read_exports copies the whole directory into scratch memory once. read_rva
 * then serves each later read from that copy when the range lies wholly inside it, and otherwise
 * falls back to the caller's reader. Named exports are collected first, then exports by ordinal
 * only, and a sort by RVA with collection position as tie-break gives the final order.
 */
#include "symbols/pe_exports.h"

#include <stdlib.h>
#include <string.h>

#include "foundation/result_codes.h"
#include "foundation/scratch_arena.h"
#include "symbols/file_read.h"
#include "symbols/pe_image.h"

namespace {

constexpr u32 kMaxExportDirectoryBytes = 64u * 1024 * 1024;
// Names are read this many bytes at a time, so a short name costs one small read rather than
// kMaxExportNameLength bytes.
constexpr u32 kNameChunk = 256;

// Reads through the directory's own bytes, which hold the tables and names of every image
// written by a linker; whatever lies elsewhere comes from the reader.
struct ExportBytes {
    ImageRvaReader read;
    void* user;
    u32 image_size;
    u32 directory_rva;
    u32 directory_size;
    const u8* directory;
};

// Sums are widened to 64 bits so an RVA near 0xFFFFFFFF plus a size cannot wrap past the bound. A
// range counts as the directory's only when wholly inside it: with the directory at 0x5000 of
// 0x200 bytes, 0x20 bytes at 0x51F0 end at 0x5210 and go to the reader.
bool read_rva(const ExportBytes* b, u32 rva, void* buffer, u32 size) {
    if (static_cast<u64>(rva) + size > b->image_size) return false;
    if (rva >= b->directory_rva && static_cast<u64>(rva) + size <= static_cast<u64>(b->directory_rva) + b->directory_size) {
        memcpy(buffer, b->directory + (rva - b->directory_rva), size);
        return true;
    }
    return b->read(b->user, rva, buffer, size);
}

// A table of count elements at rva: 0, 2 or 11 (not inside the image).
u32 read_table(const ExportBytes* b, u32 rva, u32 count, u32 element, void** out) {
    // The caller bounds count by kMaxExportFunctions, so with 4-byte elements bytes is at most 256
    // KiB and the u32 cast below keeps it whole.
    u64 bytes = static_cast<u64>(count) * element;
    if (static_cast<u64>(rva) + bytes > b->image_size) return kResultInvalidPeHeader;
    // An empty table still gets one byte, so a null result means only that scratch memory ran out.
    void* table = scratch_alloc(bytes ? bytes : 1);
    if (!table) return kResultOutOfMemory;
    if (bytes && !read_rva(b, rva, table, static_cast<u32>(bytes))) return kResultReadError;
    *out = table;
    return kResultOk;
}

// The NUL-terminated name at rva, copied into the arena: 0, 2, 11 (no NUL within the image or
// within kMaxExportNameLength bytes), 36.
u32 read_name(const ExportBytes* b, Arena* arena, u32 rva, const char** out) {
    // An RVA at or past the end is refused here, which also keeps image_size - at from wrapping in
    // the first pass.
    if (rva >= b->image_size) return kResultInvalidPeHeader;
    char text[kMaxExportNameLength];
    u32 length = 0;
    // Each pass is clipped to the room left in text and to the end of the image. Example: a name
    // at image_size - 10 gets a 10-byte chunk; with no NUL there, at reaches image_size, the next
    // chunk is 0, and the name is refused.
    while (length < kMaxExportNameLength) {
        u32 at = rva + length;
        u32 chunk = kNameChunk;
        if (chunk > kMaxExportNameLength - length) chunk = kMaxExportNameLength - length;
        if (chunk > b->image_size - at) chunk = b->image_size - at;
        if (chunk == 0) return kResultInvalidPeHeader;
        // A chunk that cannot be read whole may cross into an unreadable page: try byte by byte.
        if (!read_rva(b, at, text + length, chunk)) {
            if (!read_rva(b, at, text + length, 1)) return kResultReadError;
            chunk = 1;
        }
        const void* nul = memchr(text + length, 0, chunk);
        if (nul) {
            *out = arena_strndup(arena, text, static_cast<u64>(static_cast<const char*>(nul) - text));
            return *out ? kResultOk : kResultOutOfMemory;
        }
        length += chunk;
    }
    return kResultInvalidPeHeader;
}

struct Ordered {
    ExportSymbol symbol;
    u32 position; // named entries in the directory's name order, then the unnamed
};

// Positions are distinct, so no two entries compare equal and qsort's lack of stability does not
// matter.
int compare_ordered(const void* a, const void* b) {
    const Ordered* x = static_cast<const Ordered*>(a);
    const Ordered* y = static_cast<const Ordered*>(b);
    if (x->symbol.rva != y->symbol.rva) return x->symbol.rva < y->symbol.rva ? -1 : 1;
    return x->position < y->position ? -1 : x->position > y->position ? 1 : 0;
}

} // namespace

// A directory RVA or size of 0 means no exports: an empty table and success.
u32 pe_read_exports(Arena* arena, ImageRvaReader read, void* user, u32 image_size, u32 directory_rva,
                    u32 directory_size, ExportTable* out) {
    out->entries = nullptr;
    out->count = 0;
    if (directory_rva == 0 || directory_size == 0) return kResultOk;
    if (directory_size < kExportDirectorySize || directory_size > kMaxExportDirectoryBytes ||
        static_cast<u64>(directory_rva) + directory_size > image_size)
        return kResultInvalidPeHeader;
    ScratchScope scratch;
    u8* directory = static_cast<u8*>(scratch_alloc(directory_size));
    if (!directory) return kResultOutOfMemory;
    if (!read(user, directory_rva, directory, directory_size)) return kResultReadError;
    ExportBytes b = {read, user, image_size, directory_rva, directory_size, directory};

    IMAGE_EXPORT_DIRECTORY header;
    memcpy(&header, directory, sizeof(header));
    u32 function_count = header.NumberOfFunctions;
    u32 name_count = header.NumberOfNames;
    if (function_count > kMaxExportFunctions || name_count > kMaxExportFunctions) return kResultInvalidPeHeader;
    u32* functions = nullptr;
    u32* names = nullptr;
    u16* name_indices = nullptr;
    u32 result = read_table(&b, header.AddressOfFunctions, function_count, 4, reinterpret_cast<void**>(&functions));
    if (!result) result = read_table(&b, header.AddressOfNames, name_count, 4, reinterpret_cast<void**>(&names));
    if (!result)
        result = read_table(&b, header.AddressOfNameOrdinals, name_count, 2, reinterpret_cast<void**>(&name_indices));
    if (result) return result;

    for (u32 f = 0; f < function_count; f++)
        if (functions[f] >= image_size) return kResultInvalidPeHeader;
    // named marks function slots reached through a name, so the second pass adds only exports by
    // ordinal. ordered holds every name plus every slot, because a slot named twice yields two
    // entries.
    u8* named = static_cast<u8*>(scratch_alloc(function_count ? function_count : 1));
    Ordered* ordered = static_cast<Ordered*>(scratch_alloc(sizeof(Ordered) * (static_cast<u64>(function_count) + name_count + 1)));
    if (!named || !ordered) return kResultOutOfMemory;
    memset(named, 0, function_count ? function_count : 1);
    u32 count = 0;
    auto is_code = [&](u32 rva) {
        // Unused slots hold 0; a forwarder's RVA points at its "dll.name" text inside the directory.
        return rva != 0 && !(rva >= directory_rva && rva - directory_rva < directory_size);
    };
    for (u32 n = 0; n < name_count; n++) {
        u32 index = name_indices[n];
        // name_indices holds indices into the function table, not biased ordinals.
        if (index >= function_count) return kResultInvalidPeHeader;
        named[index] = 1;
        // A forwarder or empty slot reached by name is still marked, so the ordinal pass skips it
        // too.
        if (!is_code(functions[index])) continue;
        const char* name = nullptr;
        result = read_name(&b, arena, names[n], &name);
        if (result) return result;
        ordered[count].symbol = {functions[index], header.Base + index, name};
        ordered[count].position = count;
        count++;
    }
    for (u32 f = 0; f < function_count; f++) {
        if (named[f] || !is_code(functions[f])) continue;
        ordered[count].symbol = {functions[f], header.Base + f, nullptr};
        ordered[count].position = count;
        count++;
    }
    qsort(ordered, count, sizeof(Ordered), compare_ordered);
    ExportSymbol* entries = arena_push<ExportSymbol>(arena, count ? count : 1);
    if (!entries) return kResultOutOfMemory;
    for (u32 i = 0; i < count; i++) entries[i] = ordered[i].symbol;
    out->entries = entries;
    out->count = count;
    return kResultOk;
}

u32 pe_read_exports_from_file(Arena* arena, HANDLE file, ExportTable* out) {
    out->entries = nullptr;
    out->count = 0;
    PeFileLayout layout;
    u32 result = pe_read_file_layout(file, &layout);
    if (result) return result;
    const PeImageHeaders& headers = layout.headers;
    // An optional header with no export entry means an image without exports, not an error.
    if (headers.directory_count <= IMAGE_DIRECTORY_ENTRY_EXPORT) return kResultOk;
    const IMAGE_DATA_DIRECTORY& directory = headers.optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    return pe_read_exports(arena, pe_read_file_rva, &layout.image, headers.optional.SizeOfImage, directory.VirtualAddress,
                           directory.Size, out);
}

const ExportSymbol* exports_find_nearest(const ExportTable* table, u32 rva, u32 floor_rva) {
    // Finds lo, the first entry above rva. Example: RVAs 0x1000, 0x2000, 0x2000, 0x3000 and rva
    // 0x2500 give lo 3 and found 2. The walk back then moves to index 1, the first alias in table
    // order.
    u32 lo = 0, hi = table->count;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (table->entries[mid].rva <= rva) lo = mid + 1;
        else hi = mid;
    }
    if (lo == 0) return nullptr;
    u32 found = lo - 1;
    u32 at = table->entries[found].rva;
    // An export below floor_rva is refused even when it is the nearest.
    if (at < floor_rva) return nullptr;
    while (found > 0 && table->entries[found - 1].rva == at) found--;
    return &table->entries[found];
}
