#pragma once
// MSF 7.00 container: a file of fixed-size blocks holding numbered streams.
#include <windows.h>

#include "foundation/arena.h"
#include "foundation/types.h"

constexpr u32 kMsfNilStreamSize = 0xFFFFFFFFu;

struct MsfStream {
    u32 size;    // bytes; kMsfNilStreamSize marks a nil stream (no blocks)
    u32* blocks; // ceil(size / block size) block indices, in stream order
};

struct MsfFile {
    HANDLE file;       // open only while pdb_open runs
    u32 block_size;
    MsfStream* streams;
    u32 stream_count;
};

// 0, 2 (cannot open or read), 13 (not an MSF 7.00 file or malformed directory).
u32 msf_open(Arena* arena, const char* path, MsfFile* out);
// Reads count bytes at offset within the stream, clipped to the stream's end; 0 or 2.
u32 msf_read_stream(MsfFile* file, MsfStream* stream, void* buffer, i32 count, u32 offset);
void msf_close(MsfFile* file);

// The stream's size in bytes, 0 for a nil stream or an index past the directory.
u32 msf_stream_size(const MsfFile* file, u32 index);
// The stream with this index, or null when the index is past the directory.
MsfStream* msf_stream(MsfFile* file, u32 index);
