#include "symbols/file_read.h"

bool file_read_some_at(HANDLE file, u64 position, void* buffer, u32 count, u32* got) {
    LARGE_INTEGER where;
    where.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(file, where, nullptr, FILE_BEGIN)) return false;
    DWORD done = 0;
    if (!ReadFile(file, buffer, count, &done, nullptr)) return false;
    *got = done;
    return true;
}

bool file_read_at(HANDLE file, u64 position, void* buffer, u32 count) {
    u32 got = 0;
    return file_read_some_at(file, position, buffer, count, &got) && got == count;
}
