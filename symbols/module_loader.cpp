/*
 * Registers a 64-bit PE image that the target has mapped. The headers are read from the file
 * handle, and a ModuleRecord is taken from the engine's pool and appended to its list. The record
 * gets the unwind directory, the section table and the module end. The last CodeView RSDS entry of
 * the debug directory, read through the target's memory, names the PDB. The image path is set
 * before the PDB is opened, because the sibling probe derives its candidate from it. A
 * kEventModuleLoaded event is posted on success. A failure after the record is taken gives it back
 * to the free list. image_address_to_section then maps addresses to 1-based sections and offsets.
 */
#include <string.h>

#include "engine/engine_state.h"
#include "foundation/scratch_arena.h"
#include "foundation/utf8.h"
#include "symbols/module_record.h"
#include "symbols/msf.h"
#include "symbols/pdb.h"

constexpr u32 kCodeViewDebugType = 2;
constexpr u32 kMaxCodeViewSize = 804;
constexpr u32 kRsdsSignature = 0x53445352; // 'RSDS'
constexpr u32 kImagePathBufferSize = 1024;
constexpr u32 kPdbProbeBufferSize = 32 * 1024;
// PE32+ optional header: the fixed fields before the data directories.
constexpr u32 kOptionalHeaderFixedSize = 112;

static bool file_seek(HANDLE file, u64 offset) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

// A short read counts as failure, not only an error from ReadFile.
static bool file_read(HANDLE file, void* buffer, u32 size) {
    DWORD got = 0;
    return ReadFile(file, buffer, size, &got, nullptr) && got == size;
}

static ModuleRecord* module_take_record(EngineState* state) {
    TicketLockGuard guard(&state->lock);
    // Pops the free list under the engine lock; null when the pool is exhausted.
    ModuleRecord* module = state->module_free;
    if (!module) return nullptr;
    state->module_free = module->next;
    u16 old_handle = module->handle;
    // The record is cleared, but the old handle is saved so its generation carries over.
    memset(static_cast<void*>(module), 0, sizeof(*module));
    u32 index = static_cast<u32>(module - state->module_pool);
    // The low 10 bits hold the pool index and the high 6 bits a generation that grows by one each
    // reuse and wraps after 63. Index 5 at generation 3 (0xC05) becomes 0x1005.
    module->handle = static_cast<u16>((index & 0x3FF) | ((((old_handle >> 10) + 1) & 0x3F) << 10));
    // New records go at the tail, so the list stays in load order.
    module->previous = state->module_tail;
    if (state->module_tail)
        state->module_tail->next = module;
    else
        state->module_head = module;
    state->module_tail = module;
    return module;
}

// Unlinks a record that failed to load and returns it to the pool; its handle keeps the generation.
static void module_give_back(EngineState* state, ModuleRecord* module) {
    // The arena is released before the lock is taken, so the memory is freed outside it.
    arena_release(&module->arena);
    TicketLockGuard guard(&state->lock);
    if (module->previous) module->previous->next = module->next;
    else state->module_head = module->next;
    if (module->next) module->next->previous = module->previous;
    else state->module_tail = module->previous;
    u16 handle = module->handle;
    memset(static_cast<void*>(module), 0, sizeof(*module));
    // Keeping the handle lets the next take advance the generation from it.
    module->handle = handle;
    module->next = state->module_free;
    state->module_free = module;
}

// The image path without its \\?\ prefix; empty when the system cannot name the file.
static void module_set_image_path(ModuleRecord* module, HANDLE file) {
    char path[kImagePathBufferSize];
    path[0] = 0;
    {
        ScratchScope scope;
        // A call with no buffer returns the size needed, including the terminator; the second call
        // fills a buffer of that size.
        DWORD length = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_OPENED);
        wchar_t* wide = length ? static_cast<wchar_t*>(scratch_alloc((length + 1) * sizeof(wchar_t))) : nullptr;
        DWORD got = wide ? GetFinalPathNameByHandleW(file, wide, length + 1, FILE_NAME_OPENED) : 0;
        // On success the result excludes the terminator, so a value above length means the buffer
        // was too small and the path is left empty.
        if (got > 0 && got <= length) {
            i32 size = utf8_length_of_wide(wide, got);
            // The UTF-8 form must fit together with its terminator.
            if (size > 0 && size + 1 <= static_cast<i32>(kImagePathBufferSize)) {
                i32 written = utf8_from_wide(wide, got, path, kImagePathBufferSize - 1);
                path[written > 0 ? written : 0] = 0;
            }
        }
    }
    const char* text = path;
    if (strncmp(text, "\\\\?\\", 4) == 0) text += 4;
    module->image_path = arena_strdup(&module->arena, text);
    if (!module->image_path) return;
    const char* slash = strrchr(module->image_path, '\\');
    // file_name points inside image_path, just after the last backslash, or at the whole path when
    // there is none.
    module->file_name = slash ? const_cast<char*>(slash + 1) : module->image_path;
}

// The sibling app.pdb of app.exe replaces a named PDB that does not exist, when its GUID matches.
static void module_probe_sibling_pdb(const ModuleRecord* module, const RsdsRecord* rsds, char* path) {
    if (!module->image_path) return;
    u64 length = strlen(module->image_path);
    // The last three characters are replaced whatever they are, so C:\app.exe becomes C:\app.pdb.
    if (length < 3 || length + 1 > kPdbPathBufferSize) return;
    char candidate[kPdbPathBufferSize];
    memcpy(candidate, module->image_path, length - 3);
    memcpy(candidate + length - 3, "pdb", 4);
    static u8 probe_buffer[kPdbProbeBufferSize]; // the debug thread's; one run at a time
    Arena probe;
    arena_init_fixed(&probe, probe_buffer, sizeof(probe_buffer));
    MsfFile msf = {};
    bool matches = false;
    if (msf_open(&probe, candidate, &msf) == 0) {
        u32 names = 0;
        // A match means the candidate's information stream agrees with rsds.
        matches = pdb_read_info_stream(&probe, rsds, &msf, &names) == 0;
        msf_close(&msf);
    }
    arena_release(&probe);
    // Copies the terminator too; length + 1 was checked against kPdbPathBufferSize above.
    if (matches) memcpy(path, candidate, length + 1);
}

static void module_load_pdb(ModuleRecord* module, const RsdsRecord* rsds, char* path) {
    if (!path[0]) {
        module->pdb_status = kPdbStatusNotNamed;
        module->pdb_path = nullptr;
        return;
    }
    // A named PDB that is missing may be swapped for the sibling; path is overwritten only when
    // the sibling matches.
    if (utf8_get_file_attributes(path) == INVALID_FILE_ATTRIBUTES) module_probe_sibling_pdb(module, rsds, path);
    u32 result = pdb_open(&module->arena, rsds, path, &module->symbols, &module->types);
    // The path is kept even when the open fails, so the load event can still report it.
    module->pdb_path = arena_strdup(&module->arena, path);
    module->rsds = *rsds;
    module->pdb_status = result == kResultOk            ? kPdbStatusLoaded
                         : result == kResultPdbMismatch ? kPdbStatusOutOfSync
                                                        : kPdbStatusFailed;
    if (result != 0) {
        // Whatever a failed read left is unusable: lookups see empty tables.
        memset(&module->symbols, 0, sizeof(module->symbols));
        memset(&module->types, 0, sizeof(module->types));
    }
}

// Reads the debug directory through the target's memory; 0, 2 or 11. path gets the last CodeView entry's PDB path.
static u32 module_read_debug_directory(EngineState* state, HANDLE file, u64 base, const IMAGE_DATA_DIRECTORY& directory,
                                       u64 image_size, RsdsRecord* rsds, char* path) {
    // A partial entry at the end of the directory is ignored.
    u64 count = directory.Size / sizeof(IMAGE_DEBUG_DIRECTORY);
    MemoryView* view = engine_current_view(state);
    for (u64 i = 0; i < count; i++) {
        u64 rva = static_cast<u64>(directory.VirtualAddress) + sizeof(IMAGE_DEBUG_DIRECTORY) * i;
        // a directory larger than the image
        if (rva + sizeof(IMAGE_DEBUG_DIRECTORY) > image_size)
            return kResultInvalidPeHeader;
        IMAGE_DEBUG_DIRECTORY entry;
        // The entry comes from the target's memory, while its CodeView data is read from the file
        // at PointerToRawData.
        if (!memview_read(view, base + rva, &entry, sizeof(entry), nullptr)) return kResultReadError;
        if (entry.Type != kCodeViewDebugType) continue;
        // One oversized CodeView entry makes the whole image fail, not just that entry.
        if (entry.SizeOfData >= kMaxCodeViewSize) return kResultInvalidPeHeader;
        if (entry.SizeOfData < sizeof(RsdsRecord)) continue; // too short to be an RSDS record
        RsdsRecord record;
        char text[kPdbPathBufferSize];
        // The bytes after the fixed RsdsRecord fields are the PDB path.
        u32 text_size = entry.SizeOfData - static_cast<u32>(sizeof(RsdsRecord));
        if (!file_seek(file, entry.PointerToRawData) || !file_read(file, &record, sizeof(record)))
            return kResultReadError;
        if (text_size && !file_read(file, text, text_size)) return kResultReadError;
        if (record.signature != kRsdsSignature) continue;
        // The path is terminated at its own length, or at the buffer's last byte when it is
        // longer.
        text[text_size < kPdbPathBufferSize ? text_size : kPdbPathBufferSize - 1] = 0;
        text[kPdbPathBufferSize - 1] = 0;
        *rsds = record;
        // Each later RSDS entry overwrites the earlier ones, so the last one wins.
        strcpy(path, text);
    }
    return kResultOk;
}

u32 sym_load_module(EngineState* state, HANDLE file, u64 base, u64* out_entry_point) {
    u32 e_lfanew = 0;
    u8 signature[4];
    // Offset 60 of the DOS header holds e_lfanew, the file offset of the PE signature.
    if (!file_seek(file, 60) || !file_read(file, &e_lfanew, 4)) return kResultReadError;
    if (!file_seek(file, e_lfanew) || !file_read(file, signature, 4)) return kResultReadError;
    if (memcmp(signature, "PE\0\0", 4) != 0) return kResultInvalidPeHeader;
    IMAGE_FILE_HEADER header;
    if (!file_read(file, &header, sizeof(header))) return kResultReadError;
    IMAGE_OPTIONAL_HEADER64 optional;
    memset(&optional, 0, sizeof(optional));
    u32 optional_size = header.SizeOfOptionalHeader;
    // At most the struct is read; a shorter optional header leaves the rest zero.
    u32 used_size = optional_size < sizeof(optional) ? optional_size : static_cast<u32>(sizeof(optional));
    // At least the 2-byte Magic is needed to tell the image kind.
    if (used_size < 2 || !file_read(file, &optional, used_size))
        return optional_size < 2 ? kResultInvalidPeHeader : kResultReadError;
    if (optional.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) return kResult32BitImage;
    if (optional.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return kResultInvalidPeHeader;
    if (used_size < kOptionalHeaderFixedSize) return kResultInvalidPeHeader;
    // Only the directories that the header really holds.
    u32 directory_count = optional.NumberOfRvaAndSizes;
    // Only directories that really lie in the bytes read are used; a full 240-byte header gives
    // (240 - 112) / 8 = 16.
    u32 present = (used_size - kOptionalHeaderFixedSize) / sizeof(IMAGE_DATA_DIRECTORY);
    if (directory_count > present) directory_count = present;

    ModuleRecord* module = module_take_record(state);
    if (!module) return kResultOutOfMemory;
    arena_init(&module->arena);
    module->base = base;

    // The exception directory has index 3, so it exists only when more than three directories are
    // present.
    if (directory_count > 3) {
        const IMAGE_DATA_DIRECTORY& exceptions = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
        // Each entry of the exception directory takes 12 bytes.
        module->unwind_entry_count = exceptions.Size / 12;
        module->unwind_directory_address = base + exceptions.VirtualAddress;
    }

    RsdsRecord rsds = {};
    char pdb_path[kPdbPathBufferSize];
    pdb_path[0] = 0;
    // The debug directory has index 6.
    if (directory_count > 6) {
        u32 result = module_read_debug_directory(state, file, base, optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG],
                                                 optional.SizeOfImage, &rsds, pdb_path);
        if (result != 0) {
            module_give_back(state, module);
            return result;
        }
    }

    // Sections beyond kMaxModuleSections are not read.
    u32 section_count = header.NumberOfSections < kMaxModuleSections ? header.NumberOfSections : kMaxModuleSections;
    // The section table follows the 4-byte signature, the 20-byte file header and the declared
    // optional header size.
    u64 section_table = static_cast<u64>(e_lfanew) + 24 + optional_size;
    if (section_count &&
        (!file_seek(file, section_table) ||
         !file_read(file, module->sections, section_count * static_cast<u32>(sizeof(IMAGE_SECTION_HEADER))))) {
        module_give_back(state, module);
        return kResultReadError;
    }
    module->section_count = static_cast<i32>(section_count);
    for (u32 i = 0; i < kMaxModuleSections; i++) module->sync_points[i].state = -1; // built on first use
    if (section_count) {
        const IMAGE_SECTION_HEADER& last = module->sections[section_count - 1];
        // The end is rounded up to a 4096-byte page: a last section ending at 0x12345 gives base +
        // 0x13000.
        u32 end = last.VirtualAddress + last.Misc.VirtualSize;
        module->end = base + ((static_cast<u64>(end) + 4095) & ~4095ull);
    }

    module_set_image_path(module, file);
    module_load_pdb(module, &rsds, pdb_path);
    if (out_entry_point) *out_entry_point = base + optional.AddressOfEntryPoint;

    EngineEvent event = {};
    event.kind = kEventModuleLoaded;
    event.argument = reinterpret_cast<u64>(module);
    // address carries the image path pointer and argument carries the record itself.
    event.address = reinterpret_cast<u64>(module->image_path);
    event.module.pdb_path = module->pdb_path;
    event.module.pdb_status = module->pdb_status;
    event.module.image_base = module->base;
    event.module.image_end = module->end;
    dbg_post_event(state, &event);
    return kResultOk;
}

u32 image_address_to_section(const ModuleRecord* module, u64 address, SectionOffset* out) {
    // The address becomes a 32-bit RVA, and the search expects sections sorted by VirtualAddress.
    u32 rva = static_cast<u32>(address - module->base);
    i32 lo = 0, hi = module->section_count - 1;
    while (lo <= hi) {
        i32 mid = (lo + hi) / 2;
        const IMAGE_SECTION_HEADER& section = module->sections[mid];
        if (rva < section.VirtualAddress) {
            hi = mid - 1;
        } else if (static_cast<u64>(rva) <= static_cast<u64>(section.VirtualAddress) + section.Misc.VirtualSize) {
            // Sections are numbered from 1: with sections at 0x1000 and 0x3000, RVA 0x3010 gives
            // section 2, offset 0x10.
            out->section = static_cast<u32>(mid) + 1;
            out->offset = rva - section.VirtualAddress;
            return kResultOk;
        } else {
            lo = mid + 1;
        }
    }
    return kResultNoSection;
}
