#include "symbols/file_read.h"

bool file_read_some_at(HANDLE file, u64 position, void* buffer, u32 count, u32* got) {
    // The position goes with the read, not through the handle's file pointer: a handle the system
    // gives the debugger for an image (its debug events) can share that pointer with the target's
    // own handle, and a seek then a read could read somewhere else.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD done = 0;
    if (!ReadFile(file, buffer, count, &done, &at)) {
        // A read that begins at or past the end: nothing read.
        if (GetLastError() != ERROR_HANDLE_EOF) return false;
        done = 0;
    }
    *got = done;
    return true;
}

bool file_read_at(HANDLE file, u64 position, void* buffer, u32 count) {
    u32 got = 0;
    return file_read_some_at(file, position, buffer, count, &got) && got == count;
}
