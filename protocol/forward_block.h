#pragma once
// The forwarded-command block: how a second instance hands its command line to the running one through
// shared memory. Little-endian, packed:
//   0  u32 magic 'ks01' (bytes 31 30 73 6B)
//   4  u8  n, the arguments after the program name
//   5  u16 offsets[8], each argument's first byte counted from byte 23
//   21 u16 size of the string area
//   23 the arguments in order, each followed by a NUL
#include "foundation/types.h"

constexpr u32 kForwardMagic = 0x6B733031;
constexpr u32 kForwardHeaderSize = 23;
constexpr u32 kForwardOffsetSlots = 8;
// A block is accepted with fewer arguments than it has offset slots.
constexpr u32 kForwardMaxArguments = kForwardOffsetSlots - 1;
constexpr u32 kForwardBlockMax = kForwardHeaderSize + 0xFFFF;

// A received command line, copied out of the shared block: argv[0] is "kestrune.exe", the others point
// into bytes.
struct ForwardedCommand {
    i32 argc;
    char* argv[kForwardMaxArguments + 2];
    u8 bytes[kForwardBlockMax + 1];
};

// Builds the block of argv[1] to argv[argc - 1] into out (cap bytes). Returns its size, or 0 when it
// cannot be forwarded whole: no argument, more than kForwardMaxArguments, a string area over 0xFFFF
// bytes, or a block larger than cap.
u32 ForwardBlockBuild(i32 argc, char* const* argv, u8* out, u32 cap);
// Copies the first `available` bytes of a block (at most kForwardBlockMax), then checks the copy: the
// magic, fewer than 8 arguments, a string area inside the bytes, every offset inside the string area with
// a NUL before its end, and no "--jit-event-handle" argument (an inherited handle only means something
// to the process that started this one). Returns false for a block that fails any check.
bool ForwardBlockParse(const u8* block, u32 available, ForwardedCommand* out);
