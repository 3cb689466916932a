#include "foundation/whole_files.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "foundation/utf8.h"

bool utf8_read_whole_file(const char* path, u64 max_size, u8** out_data, u64* out_size) {
    *out_data = nullptr;
    *out_size = 0;
    HANDLE file = utf8_create_file(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && static_cast<u64>(size.QuadPart) <= max_size;
    u8* data = ok ? static_cast<u8*>(malloc(static_cast<u64>(size.QuadPart) + 1)) : nullptr;
    u64 total = 0;
    while (data && total < static_cast<u64>(size.QuadPart)) {
        u64 left = static_cast<u64>(size.QuadPart) - total;
        DWORD done = 0;
        if (!ReadFile(file, data + total, left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left), &done, nullptr) ||
            done == 0)
            break;
        total += done;
    }
    DWORD error = GetLastError();
    CloseHandle(file);
    if (!data || total != static_cast<u64>(size.QuadPart)) {
        free(data);
        SetLastError(ok ? error : ERROR_FILE_TOO_LARGE);
        return false;
    }
    *out_data = data;
    *out_size = total;
    return true;
}

u32 utf8_write_file_replacing(const char* path, const void* data, u64 size) {
    size_t path_length = strlen(path);
    char* temporary = static_cast<char*>(malloc(path_length + 32));
    if (!temporary) return ERROR_NOT_ENOUGH_MEMORY;
    snprintf(temporary, path_length + 32, "%s.%lu.tmp", path, GetCurrentProcessId());
    HANDLE file = utf8_create_file(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        u32 error = GetLastError();
        free(temporary);
        return error ? error : ERROR_WRITE_FAULT;
    }
    const u8* bytes = static_cast<const u8*>(data);
    u32 error = 0;
    for (u64 written = 0; written < size && !error;) {
        DWORD chunk = size - written > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size - written);
        DWORD done = 0;
        if (!WriteFile(file, bytes + written, chunk, &done, nullptr) || done == 0) {
            error = GetLastError();
            if (!error) error = ERROR_WRITE_FAULT;
        }
        written += done;
    }
    if (!error && !FlushFileBuffers(file)) error = GetLastError();
    if (!CloseHandle(file) && !error) error = GetLastError();
    if (!error && !utf8_move_file_ex(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error) utf8_delete_file(temporary);
    free(temporary);
    return error;
}
