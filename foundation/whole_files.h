#pragma once
// Whole files named by UTF-8 paths: read into memory at once, and written through a temporary file that
// replaces the old one, so that a failed write never leaves a half file behind.
#include "foundation/types.h"

// Reads the whole file into a heap buffer (malloc'd with one byte more than the file, freed by the caller);
// false when it cannot be opened or read, or holds more than max_size bytes.
bool utf8_read_whole_file(const char* path, u64 max_size, u8** out_data, u64* out_size);
// Writes the bytes to a temporary file beside the path ("<path>.<process id>.tmp") and moves it over the path,
// after removing the temporary files of that form that processes no longer running left beside it (a writer
// killed between its write and its move). Returns 0, or the system's error with the old file untouched and the
// temporary file removed.
u32 utf8_write_file_replacing(const char* path, const void* data, u64 size);
// Removes the files "<path>.<process id>.tmp" beside the path whose process no longer runs, and no other file
// (a running writer's temporary file stays); returns how many were removed.
u32 utf8_remove_leftover_temporaries(const char* path);
