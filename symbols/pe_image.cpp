/*
 * Reads the headers, section table and debug directory of a PE32+ image file at absolute file
 * offsets. pe_read_file_layout runs pe_read_headers first, because pe_read_section_table takes its
 * table offset from the file header. It then builds the PeFileImage that pe_read_file_rva uses to
 * map RVAs to file offsets. pe_read_named_pdb walks the debug directory with that reader, and each
 * CodeView record is read from the file at its raw-data offset.
 */
#include "symbols/pe_image.h"

#include <string.h>

#include "foundation/result_codes.h"
#include "symbols/file_read.h"

u32 pe_read_headers(HANDLE file, PeImageHeaders* out) {
    memset(out, 0, sizeof(*out));
    u8 signature[4];
    // Offset 60 of the DOS header holds e_lfanew, the file offset of the PE signature.
    if (!file_read_at(file, 60, &out->e_lfanew, 4)) return kResultReadError;
    u64 at = out->e_lfanew;
    if (!file_read_at(file, at, signature, 4)) return kResultReadError;
    if (memcmp(signature, "PE\0\0", 4) != 0) return kResultInvalidPeHeader;
    at += 4;
    if (!file_read_at(file, at, &out->file_header, sizeof(out->file_header))) return kResultReadError;
    at += sizeof(out->file_header);
    IMAGE_OPTIONAL_HEADER64* optional = &out->optional;
    u32 optional_size = out->file_header.SizeOfOptionalHeader;
    // A short optional header is read only as far as it goes, and the rest stays zero from the
    // memset. A longer one is read only up to the structure's size.
    u32 used_size = optional_size < sizeof(*optional) ? optional_size : static_cast<u32>(sizeof(*optional));
    if (used_size < 2 || !file_read_at(file, at, optional, used_size))
        return optional_size < 2 ? kResultInvalidPeHeader : kResultReadError;
    if (optional->Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) return kResult32BitImage;
    if (optional->Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return kResultInvalidPeHeader;
    // The magic is checked first, so a 32-bit image gets its own code even when its header is
    // shorter than the 64-bit fixed part.
    if (used_size < kOptionalHeaderFixedSize) return kResultInvalidPeHeader;
    // Only the directories that the header really holds.
    u32 directory_count = optional->NumberOfRvaAndSizes;
    // Example: a full 240-byte PE32+ header leaves 128 bytes, or 16 directories of 8 bytes. A
    // header cut to 136 bytes holds 3, even when NumberOfRvaAndSizes says 16.
    u32 present = (used_size - kOptionalHeaderFixedSize) / sizeof(IMAGE_DATA_DIRECTORY);
    out->directory_count = directory_count > present ? present : directory_count;
    return kResultOk;
}

u32 pe_read_section_table(HANDLE file, const PeImageHeaders* headers, IMAGE_SECTION_HEADER* out, u32 capacity,
                          u32* out_count) {
    u32 count = headers->file_header.NumberOfSections;
    if (count > capacity) count = capacity;
    *out_count = 0;
    // 24 is the 4-byte signature plus the 20-byte file header. Example: e_lfanew 0x80 and a
    // 0xF0-byte optional header put the table at 0x188.
    u64 table = static_cast<u64>(headers->e_lfanew) + 24 + headers->file_header.SizeOfOptionalHeader;
    if (count && !file_read_at(file, table, out, count * static_cast<u32>(sizeof(*out))))
        return kResultReadError;
    *out_count = count;
    return kResultOk;
}

u32 pe_read_codeview_record(HANDLE file, u32 file_offset, u32 size, RsdsRecord* out_rsds, char* path,
                            bool* found) {
    *found = false;
    // Records too small for the fixed part, or at least kMaxCodeViewSize bytes, count as not found
    // rather than as errors.
    if (size < sizeof(RsdsRecord) || size >= kMaxCodeViewSize) return kResultOk;
    RsdsRecord record;
    char text[kPdbPathBufferSize];
    u32 text_size = size - static_cast<u32>(sizeof(RsdsRecord));
    // Both reads come before the signature check, so an unreadable record of any kind gives 2.
    if (!file_read_at(file, file_offset, &record, sizeof(record))) return kResultReadError;
    if (text_size && !file_read_at(file, static_cast<u64>(file_offset) + sizeof(record), text, text_size))
        return kResultReadError;
    if (record.signature != kRsdsSignature) return kResultOk;
    text[text_size < kPdbPathBufferSize ? text_size : kPdbPathBufferSize - 1] = 0;
    text[kPdbPathBufferSize - 1] = 0;
    *out_rsds = record;
    strcpy(path, text);
    *found = true;
    return kResultOk;
}

bool pe_read_file_rva(void* user, u32 rva, void* buffer, u32 size) {
    const PeFileImage* image = static_cast<const PeFileImage*>(user);
    u64 end = static_cast<u64>(rva) + size;
    // Below SizeOfHeaders an RVA equals its file offset.
    if (end <= image->header_size) return file_read_at(image->file, rva, buffer, size);
    for (u32 i = 0; i < image->section_count; i++) {
        const IMAGE_SECTION_HEADER& s = image->sections[i];
        // The range must lie wholly inside one section's raw data. A range spanning two sections,
        // or reaching past SizeOfRawData into the zero-filled tail, is not read.
        if (rva < s.VirtualAddress || end > static_cast<u64>(s.VirtualAddress) + s.SizeOfRawData) continue;
        return file_read_at(image->file, static_cast<u64>(s.PointerToRawData) + (rva - s.VirtualAddress), buffer, size);
    }
    return false;
}

u32 pe_read_debug_directory(ImageRvaReader read, void* user, HANDLE file, u32 directory_rva, u32 directory_size,
                            u64 image_size, RsdsRecord* rsds, char* path) {
    // A trailing partial entry is ignored. Each entry's end is compared in 64 bits against
    // image_size, so the sum cannot wrap.
    u64 count = directory_size / sizeof(IMAGE_DEBUG_DIRECTORY);
    for (u64 i = 0; i < count; i++) {
        u64 rva = static_cast<u64>(directory_rva) + sizeof(IMAGE_DEBUG_DIRECTORY) * i;
        // A directory larger than the image.
        if (rva + sizeof(IMAGE_DEBUG_DIRECTORY) > image_size) return kResultInvalidPeHeader;
        IMAGE_DEBUG_DIRECTORY entry;
        if (!read(user, static_cast<u32>(rva), &entry, sizeof(entry))) return kResultReadError;
        if (entry.Type != kCodeViewDebugType) continue;
        if (entry.SizeOfData >= kMaxCodeViewSize) return kResultInvalidPeHeader;
        bool found = false;
        u32 result = pe_read_codeview_record(file, entry.PointerToRawData, entry.SizeOfData, rsds, path, &found);
        if (result != kResultOk) return result;
    }
    return kResultOk;
}

u32 pe_read_file_layout(HANDLE file, PeFileLayout* out) {
    u32 result = pe_read_headers(file, &out->headers);
    u32 count = 0;
    if (result == kResultOk) result = pe_read_section_table(file, &out->headers, out->sections, kMaxFileSections, &count);
    // image is set even on failure, with no sections. Its sections pointer points into out, so a
    // copied layout would still read the original's array.
    out->image = PeFileImage{file, out->sections, count, out->headers.optional.SizeOfHeaders};
    return result;
}

u32 pe_read_named_pdb(HANDLE file, RsdsRecord* rsds, char* path) {
    path[0] = 0;
    PeFileLayout layout;
    u32 result = pe_read_file_layout(file, &layout);
    // On a failure, or with no debug entry in the optional header, the function returns with path
    // still empty.
    if (result != kResultOk || layout.headers.directory_count <= IMAGE_DIRECTORY_ENTRY_DEBUG) return result;
    const IMAGE_DATA_DIRECTORY& debug = layout.headers.optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
    return pe_read_debug_directory(pe_read_file_rva, &layout.image, file, debug.VirtualAddress, debug.Size,
                                   layout.headers.optional.SizeOfImage, rsds, path);
}
