/*
 * Lays out, checks and carries the request the debugger sends to the process maker. A request is a
 * header followed by four UTF-16 texts packed back to back: executable, command line, environment
 * block, directory. The header holds each text's unit count and the total size. The writer sizes a
 * request with process_maker_request_size and fills it with process_maker_write_request. The
 * reader checks the header alone, then the whole request, which yields pointers into the received
 * bytes. process_maker_read and process_maker_write move whole buffers over a pipe in chunks.
 */
#include "engine/run/process_maker_request.h"

#include <string.h>

static u64 texts_bytes(const ProcessMakerRequestHeader* header) {
    // Two bytes per unit; summing in u64 keeps four u32 counts from overflowing. For example, 10 +
    // 0 + 50 + 20 units give 160 bytes.
    return 2ull * (static_cast<u64>(header->executable_units) + header->command_line_units +
                   header->environment_units + header->directory_units);
}

u32 process_maker_check_header(const ProcessMakerRequestHeader* header) {
    if (header->magic != kProcessMakerMagic) return 1;
    if (header->size < sizeof(ProcessMakerRequestHeader) || header->size > kProcessMakerMaxRequestBytes) return 1;
    // Returns 1 for any fault, 0 when the texts exactly fill the space after the header.
    if (texts_bytes(header) != header->size - sizeof(ProcessMakerRequestHeader)) return 1;
    return 0;
}

// A text of `units` that ends in its one NUL; empty (0 units) only where none is allowed.
static bool text_is_whole(const wchar_t* text, u32 units, bool may_be_absent) {
    // Zero units means the text is absent.
    if (units == 0) return may_be_absent;
    for (u32 i = 0; i + 1 < units; i++)
        if (text[i] == 0) return false;
    return text[units - 1] == 0;
}

// NAME=VALUE strings each ended by a NUL, then one more NUL: no empty string before the end.
static bool environment_is_whole(const wchar_t* block, u32 units) {
    // Example: L"A=1\0\0" (5 units) passes. L"\0\0" is the one empty block allowed. L"\0\0\0"
    // fails at i = 0 because an empty string is not the last one.
    if (units < 2 || block[units - 1] != 0 || block[units - 2] != 0) return false;
    u32 start = 0;
    for (u32 i = 0; i + 1 < units; i++) {
        if (block[i] != 0) continue;
        if (i == start && i + 1 != units - 1) return false; // an empty string ends the block early
        start = i + 1;
    }
    return true;
}

u32 process_maker_check_request(const void* bytes, u64 size, ProcessMakerRequestView* out) {
    // An odd address is refused because the texts are read as 2-byte units. The header is copied
    // out so its fields need no alignment.
    if (!bytes || size < sizeof(ProcessMakerRequestHeader) || (reinterpret_cast<u64>(bytes) & 1)) return 1;
    ProcessMakerRequestHeader header;
    memcpy(&header, bytes, sizeof(header));
    if (process_maker_check_header(&header) != 0 || header.size != size) return 1;
    const wchar_t* at =
        reinterpret_cast<const wchar_t*>(static_cast<const u8*>(bytes) + sizeof(ProcessMakerRequestHeader));
    const wchar_t* executable = at;
    at += header.executable_units;
    const wchar_t* command_line = at;
    at += header.command_line_units;
    const wchar_t* environment = at;
    at += header.environment_units;
    const wchar_t* directory = at;
    // The executable must hold at least one character plus its NUL.
    if (header.executable_units < 2 || !text_is_whole(executable, header.executable_units, false)) return 1;
    if (!text_is_whole(command_line, header.command_line_units, true)) return 1;
    if (!environment_is_whole(environment, header.environment_units)) return 1;
    // One unit would be an empty directory; only 0, meaning absent and passed on as null, may
    // stand for none.
    if (header.directory_units == 1 || !text_is_whole(directory, header.directory_units, true)) return 1;
    out->debug_object = header.debug_object;
    out->executable = executable;
    out->command_line = header.command_line_units ? command_line : nullptr;
    out->environment = environment;
    out->directory = header.directory_units ? directory : nullptr;
    return 0;
}

u64 process_maker_environment_units(const wchar_t* environment) {
    const wchar_t* p = environment;
    while (*p) p += wcslen(p) + 1;
    // Counts through the final NUL; a block whose first unit is NUL gives 1.
    return static_cast<u64>(p - environment) + 1;
}

static u64 units_of(const wchar_t* text) { return text ? wcslen(text) + 1 : 0; }

u64 process_maker_request_size(const wchar_t* executable, const wchar_t* command_line, const wchar_t* environment,
                               const wchar_t* directory) {
    if (!executable || !environment) return 0;
    u64 units = units_of(executable) + units_of(command_line) + process_maker_environment_units(environment) +
                units_of(directory);
    // A block with no string at all is one NUL; the request carries the two a block ends with.
    if (!environment[0]) units += 1;
    u64 size = sizeof(ProcessMakerRequestHeader) + 2 * units;
    // Zero over the limit: process_maker_make then gets no request buffer and reports no maker, so
    // the debugger makes the program itself.
    return size <= kProcessMakerMaxRequestBytes ? size : 0;
}

u64 process_maker_write_request(void* out, u64 debug_object, const wchar_t* executable, const wchar_t* command_line,
                                const wchar_t* environment, const wchar_t* directory) {
    // The size is recomputed, so out must hold at least this many bytes. Zero means nothing was
    // written.
    u64 size = process_maker_request_size(executable, command_line, environment, directory);
    if (size == 0) return 0;
    ProcessMakerRequestHeader header = {};
    header.magic = kProcessMakerMagic;
    header.size = static_cast<u32>(size);
    header.debug_object = debug_object;
    header.executable_units = static_cast<u32>(units_of(executable));
    header.command_line_units = static_cast<u32>(units_of(command_line));
    u64 environment_units = process_maker_environment_units(environment);
    header.environment_units = static_cast<u32>(environment[0] ? environment_units : 2);
    header.directory_units = static_cast<u32>(units_of(directory));
    memcpy(out, &header, sizeof(header));
    wchar_t* at = reinterpret_cast<wchar_t*>(static_cast<u8*>(out) + sizeof(header));
    memcpy(at, executable, header.executable_units * sizeof(wchar_t));
    at += header.executable_units;
    if (command_line) memcpy(at, command_line, header.command_line_units * sizeof(wchar_t));
    at += header.command_line_units;
    if (environment[0]) {
        memcpy(at, environment, environment_units * sizeof(wchar_t));
    } else {
        at[0] = 0;
        at[1] = 0;
    }
    at += header.environment_units;
    if (directory) memcpy(at, directory, header.directory_units * sizeof(wchar_t));
    return size;
}

// A megabyte at a time: a request may pass what one call moves.
static DWORD chunk_of(u64 size) { return size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size); }

bool process_maker_read(HANDLE pipe, void* into, u64 size) {
    u8* at = static_cast<u8*>(into);
    while (size > 0) {
        DWORD got = 0;
        // Short reads loop on. Zero bytes or a failed call, as when the other end has closed,
        // gives false with part of the buffer filled.
        if (!ReadFile(pipe, at, chunk_of(size), &got, nullptr) || got == 0) return false;
        at += got;
        size -= got;
    }
    return true;
}

bool process_maker_write(HANDLE pipe, const void* bytes, u64 size) {
    const u8* at = static_cast<const u8*>(bytes);
    while (size > 0) {
        DWORD put = 0;
        // A write that moves nothing is taken as failure, so the loop cannot spin.
        if (!WriteFile(pipe, at, chunk_of(size), &put, nullptr) || put == 0) return false;
        at += put;
        size -= put;
    }
    return true;
}
