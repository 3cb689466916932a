#pragma once
// Reads at a position of an open file: the PDB container, PE headers and export directories.
#include <windows.h>

#include "foundation/types.h"

// Reads up to count bytes at position; false when the system refuses, else true with *got the bytes read
// (fewer at the file's end).
bool file_read_some_at(HANDLE file, u64 position, void* buffer, u32 count, u32* got);
// Reads exactly count bytes at position; false when the system refuses or the file ends first.
bool file_read_at(HANDLE file, u64 position, void* buffer, u32 count);
