/*
 * Checks from a few header bytes whether a file is a 64-bit x64 program. It reads through a
 * caller-given range reader, so the same checks serve a file handle or any other source.
 * pe_check_program reads the DOS header, then the PE signature, file header and optional-header
 * magic at e_lfanew. It tests them in a fixed order: MZ, length, signature, optional header,
 * magic, machine, DLL flag. Refuse writes the reason text, and pe_check_program_file passes an
 * open handle as the reader's user value.
 */
#include "symbols/pe_program_check.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "foundation/result_codes.h"
#include "foundation/utf8.h"
#include "symbols/file_read.h"

namespace {

constexpr u32 kDosHeaderSize = 64;
constexpr u32 kNewHeaderOffsetAt = 60;  // e_lfanew
constexpr u32 kPeSignatureSize = 4;
constexpr u32 kFileHeaderSize = 20;     // IMAGE_FILE_HEADER
constexpr u32 kOptionalMagicSize = 2;

u32 Refuse(u32 result, char* reason, u32 reason_size, const char* format, ...) __attribute__((format(printf, 4, 5)));

// Returns result unchanged, so callers can return its value. The prefix is 31 characters; with
// "the file is empty" the text is 48, so ')' is added only when reason_size is at least 50. A
// smaller buffer keeps the cut but NUL-ended text without it.
u32 Refuse(u32 result, char* reason, u32 reason_size, const char* format, ...) {
    if (!reason || reason_size == 0) return result;
    int used = snprintf(reason, reason_size, "not a valid Win32 application (");
    if (used < 0 || static_cast<u32>(used) >= reason_size) return result;
    va_list args;
    va_start(args, format);
    int more = vsnprintf(reason + used, reason_size - static_cast<u32>(used), format, args);
    va_end(args);
    if (more < 0) return result;
    u32 length = static_cast<u32>(used) + static_cast<u32>(more);
    if (length + 1 < reason_size) {
        reason[length] = ')';
        reason[length + 1] = 0;
    }
    return result;
}

// The reader of an open file, the handle being the user value.
bool ReadFileHandle(void* user, u64 offset, void* buffer, u32 size) {
    return file_read_at(static_cast<HANDLE>(user), offset, buffer, size);
}

} // namespace

u32 pe_check_program(FileRangeReader read, void* user, u64 file_size, char* reason, u32 reason_size) {
    if (reason && reason_size) reason[0] = 0;
    if (file_size == 0) return Refuse(kResultInvalidPeHeader, reason, reason_size, "the file is empty");
    u8 dos[kDosHeaderSize];
    // A file shorter than the DOS header is read only as far as it goes, so the reader is never
    // asked for bytes past file_size.
    u32 start = file_size < kDosHeaderSize ? static_cast<u32>(file_size) : kDosHeaderSize;
    if (!read(user, 0, dos, start)) return kResultReadError;
    // With at least 2 bytes a wrong MZ is reported before the length. A 10-byte file with another
    // start gets the MZ reason; a 1-byte file gets the too-short one.
    if (start >= 2 && (dos[0] != 'M' || dos[1] != 'Z'))
        return Refuse(kResultInvalidPeHeader, reason, reason_size, "it does not begin with an MZ header");
    if (file_size < kDosHeaderSize)
        return Refuse(kResultInvalidPeHeader, reason, reason_size, "the file is too short for a program: %llu bytes",
                      static_cast<unsigned long long>(file_size));
    u32 new_header = 0;
    memcpy(&new_header, dos + kNewHeaderOffsetAt, sizeof(new_header));
    // The signature, the file header and the optional header's magic must all lie inside the file.
    u64 magic_end = static_cast<u64>(new_header) + kPeSignatureSize + kFileHeaderSize + kOptionalMagicSize;
    // Example: e_lfanew 0x80 needs the file to reach 0x80 + 26 = 154 bytes.
    if (magic_end > file_size)
        return Refuse(kResultInvalidPeHeader, reason, reason_size, "its PE header lies beyond the end of the file");
    u8 nt[kPeSignatureSize + kFileHeaderSize + kOptionalMagicSize];
    if (!read(user, new_header, nt, sizeof(nt))) return kResultReadError;
    if (memcmp(nt, "PE\0\0", kPeSignatureSize) != 0)
        return Refuse(kResultInvalidPeHeader, reason, reason_size, "it has no PE header");
    IMAGE_FILE_HEADER file_header;
    memcpy(&file_header, nt + kPeSignatureSize, sizeof(file_header));
    // A size below 2 means the magic just read lies outside the optional header.
    if (file_header.SizeOfOptionalHeader < kOptionalMagicSize)
        return Refuse(kResultInvalidPeHeader, reason, reason_size, "it has no optional header");
    u16 magic = 0;
    memcpy(&magic, nt + kPeSignatureSize + kFileHeaderSize, sizeof(magic));
    if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) return kResult32BitImage;
    if (magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return Refuse(kResultInvalidPeHeader, reason, reason_size, "its optional header is of no known kind: 0x%04X",
                      magic);
    if (file_header.Machine != IMAGE_FILE_MACHINE_AMD64)
        return Refuse(kResultMachineTypeMismatch, reason, reason_size,
                      "it is built for another processor than x64: machine 0x%04X", file_header.Machine);
    if (file_header.Characteristics & IMAGE_FILE_DLL)
        return Refuse(kResultNotAProgram, reason, reason_size, "it is a DLL, not a program");
    return kResultOk;
}

u32 pe_check_program_file(const char* path, char* reason, u32 reason_size) {
    if (reason && reason_size) reason[0] = 0;
    // The share modes let other processes keep the file open for writing or deleting while it is
    // checked.
    HANDLE file = utf8_create_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kResultExecutableNotFound;
    LARGE_INTEGER size;
    u32 result = kResultExecutableNotFound;
    if (GetFileSizeEx(file, &size) && size.QuadPart >= 0) {
        result = pe_check_program(ReadFileHandle, file, static_cast<u64>(size.QuadPart), reason, reason_size);
    }
    // After a successful open, the handle is closed on every path, including a failed size query.
    CloseHandle(file);
    return result;
}
