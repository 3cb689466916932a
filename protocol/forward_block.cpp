/*
 * Encodes a command line into the packed block that a second instance publishes, and decodes a
 * received block back into an argv array. ForwardBlockBuild sizes the string area before writing
 * anything, so a block that does not fit leaves out untouched. ForwardBlockParse works only on its
 * own copy and checks each offset against the declared string area, so the argv pointers it
 * returns point into ForwardedCommand::bytes.
 */
#include "protocol/forward_block.h"

#include <string.h>

#include "protocol/jit_event.h"

namespace {

constexpr char kProgramName[] = "kestrune.exe";

// The low byte comes first: bytes 0x34 0x12 read as 0x1234.
u16 ReadU16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

void WriteU16(u8* p, u32 value) {
    p[0] = static_cast<u8>(value);
    p[1] = static_cast<u8>(value >> 8);
}

} // namespace

u32 ForwardBlockBuild(i32 argc, char* const* argv, u8* out, u32 cap) {
    // argv[0] is not sent, so 1 to kForwardMaxArguments arguments remain.
    if (argc < 2 || static_cast<u32>(argc - 1) > kForwardMaxArguments) return 0;
    u32 count = static_cast<u32>(argc - 1);
    u64 area = 0;
    // Each string counts with its NUL, so "a.c" and "12" need 4 + 3 = 7 bytes; the u64 sum cannot
    // wrap before the check below.
    for (u32 i = 0; i < count; i++) area += strlen(argv[i + 1]) + 1;
    if (area > 0xFFFF || kForwardHeaderSize + area > cap) return 0;

    // Zeroes the offset slots past count, such as slots 2 to 7 for two arguments.
    memset(out, 0, kForwardHeaderSize);
    u32 magic = kForwardMagic;
    for (u32 i = 0; i < 4; i++) out[i] = static_cast<u8>(magic >> (8 * i));
    out[4] = static_cast<u8>(count);
    WriteU16(out + 21, static_cast<u32>(area));
    u32 offset = 0;
    for (u32 i = 0; i < count; i++) {
        u32 length = static_cast<u32>(strlen(argv[i + 1])) + 1;
        // Offsets count from the string area: "a.c" at 0 and "12" at 4 give a block of 23 + 7 = 30
        // bytes.
        WriteU16(out + 5 + 2 * i, offset);
        memcpy(out + kForwardHeaderSize + offset, argv[i + 1], length);
        offset += length;
    }
    return kForwardHeaderSize + offset;
}

bool ForwardBlockParse(const u8* block, u32 available, ForwardedCommand* out) {
    // Check the copy only: the sender, or anyone who can write the shared block, may change it meanwhile.
    u32 size = available < kForwardBlockMax ? available : kForwardBlockMax;
    if (size < kForwardHeaderSize) return false;
    memcpy(out->bytes, block, size);
    // bytes has one byte more than the largest block, which takes this terminator.
    out->bytes[size] = 0;
    const u8* b = out->bytes;
    u32 magic = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<u32>(b[3]) << 24);
    u32 count = b[4];
    // At most kForwardMaxArguments leaves argv room for the program name and the closing null.
    if (magic != kForwardMagic || count > kForwardMaxArguments) return false;
    u32 area = ReadU16(b + 21);
    if (kForwardHeaderSize + area > size) return false;

    char* strings = reinterpret_cast<char*>(out->bytes + kForwardHeaderSize);
    // The program name is fixed here and never taken from the block.
    out->argv[0] = const_cast<char*>(kProgramName);
    for (u32 i = 0; i < count; i++) {
        u32 offset = ReadU16(b + 5 + 2 * i);
        if (offset >= area) return false;
        if (!memchr(strings + offset, 0, area - offset)) return false;
        if (strcmp(strings + offset, kJitEventHandleOption) == 0) return false;
        out->argv[i + 1] = strings + offset;
    }
    out->argv[count + 1] = nullptr;
    out->argc = static_cast<i32>(count + 1);
    return true;
}
