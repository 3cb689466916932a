#pragma once
// Whether an image file is a program that can run as a 64-bit x64 process, judged from its headers before
// any process is made: a file that is no such program is refused with the reason in words, instead of
// failing later in the system's process creation with no reason given.
#include <windows.h>

#include "foundation/types.h"

// Reads exactly size bytes at offset of the file; false when they are not all there.
typedef bool (*FileRangeReader)(void* user, u64 offset, void* buffer, u32 size);

// Returns 0 for an x64 program; 10 for a 32-bit image (no reason: the code's own text says it); 11 for a
// file that is no PE image (empty, too short, no MZ or PE header, an optional header of neither kind); 12
// for a 64-bit image of another processor; 39 for a DLL. Every refusal but 10 writes its reason (NUL-ended,
// cut to reason_size) to reason when given. The reader is asked only for ranges inside file_size.
u32 pe_check_program(FileRangeReader read, void* user, u64 file_size, char* reason, u32 reason_size);
// The same for a file on disk; 5 when it cannot be opened or its size read.
u32 pe_check_program_file(const char* path, char* reason, u32 reason_size);
