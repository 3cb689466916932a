/*
 * Reads a whole file into one malloc'd buffer, and writes a whole file through a temporary file
 * beside it that is then moved over the path. Before each write, the writer calls
 * utf8_remove_leftover_temporaries. That function searches for "<name>.*.tmp", keeps only names
 * whose middle part is a decimal process id, and deletes those whose process has ended. Both loops
 * move at most 1 GiB per call, since ReadFile and WriteFile take a DWORD count.
 */
#include "foundation/whole_files.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "foundation/scratch_arena.h"
#include "foundation/utf8.h"

bool utf8_read_whole_file(const char* path, u64 max_size, u8** out_data, u64* out_size) {
    *out_data = nullptr;
    *out_size = 0;
    HANDLE file = utf8_create_file(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    // The size is checked before any allocation. The extra byte means an empty file still gets a
    // buffer to hand back.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && static_cast<u64>(size.QuadPart) <= max_size;
    u8* data = ok ? static_cast<u8*>(malloc(static_cast<u64>(size.QuadPart) + 1)) : nullptr;
    u64 total = 0;
    while (data && total < static_cast<u64>(size.QuadPart)) {
        u64 left = static_cast<u64>(size.QuadPart) - total;
        DWORD done = 0;
        // A read of no bytes before the end means the file shrank after its size was taken; the
        // loop stops and the mismatch below fails the read.
        if (!ReadFile(file, data + total, left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left), &done, nullptr) ||
            done == 0)
            break;
        total += done;
    }
    // The error is taken before CloseHandle, which could replace it.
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

// True when no process of that id runs. A process still held open by someone after its end counts as ended;
// one that cannot be looked at for want of rights runs.
static bool process_has_ended(DWORD process_id) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    // OpenProcess fails with ERROR_INVALID_PARAMETER when no process has that id; any other
    // failure, such as a denied access, counts as running.
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// The process id of a found name "<file name>.<decimal id>.tmp" (compared as the file system compares names,
// the id written as this writer writes it: no sign, no leading zero, at most 32 bits); false for any other name.
static bool leftover_process_id(const wchar_t* found, const wchar_t* file_name, u32 file_name_length,
                                DWORD* out_process_id) {
    size_t found_length = wcslen(found);
    // Example: name "a.txt" (5), found "A.TXT.1234.tmp": the first five characters match ignoring
    // case, found[5] is '.', the digits are "1234" and ".tmp" remains.
    if (found_length <= file_name_length + 1 ||
        CompareStringOrdinal(found, static_cast<int>(file_name_length), file_name, static_cast<int>(file_name_length),
                             TRUE) != CSTR_EQUAL ||
        found[file_name_length] != L'.')
        return false;
    const wchar_t* digits = found + file_name_length + 1;
    const wchar_t* end = digits;
    u64 id = 0;
    while (*end >= L'0' && *end <= L'9' && end - digits < 10) id = id * 10 + static_cast<u64>(*end++ - L'0');
    if (end == digits || (*digits == L'0' && end - digits > 1) || id > 0xFFFFFFFFull) return false;
    // The rest must be exactly ".tmp", so "a.txt.12.tmp.bak" and "a.txt.12x.tmp" are refused.
    if (CompareStringOrdinal(end, -1, L".tmp", -1, TRUE) != CSTR_EQUAL) return false;
    *out_process_id = static_cast<DWORD>(id);
    return true;
}

u32 utf8_remove_leftover_temporaries(const char* path) {
    ScratchScope scope;
    wchar_t* wide = scratch_wide_from_utf8(path);
    if (!wide || wcspbrk(wide, L"*?")) return 0;
    size_t length = wcslen(wide);
    size_t name_start = length;
    // Steps back to the last '\\', '/' or ':': for "C:\\d\\a.txt", name_start is 5.
    while (name_start > 0 && wide[name_start - 1] != L'\\' && wide[name_start - 1] != L'/' &&
           wide[name_start - 1] != L':')
        name_start--;
    u32 name_length = static_cast<u32>(length - name_start);
    if (name_length == 0) return 0;
    // Room for the pattern (the path and ".*.tmp") and for the folder with any name the search finds.
    wchar_t* full = static_cast<wchar_t*>(scratch_alloc(2ull * (length + MAX_PATH + 8)));
    if (!full) return 0;
    memcpy(full, wide, 2 * length);
    memcpy(full + length, L".*.tmp", sizeof(L".*.tmp"));
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(full, &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    u32 removed = 0;
    do {
        DWORD process_id = 0;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !leftover_process_id(found.cFileName, wide + name_start, name_length, &process_id) ||
            !process_has_ended(process_id))
            continue;
        size_t found_length = wcslen(found.cFileName);
        if (found_length >= MAX_PATH) continue;
        // Writes the found name, NUL included, over the name part, so full becomes folder plus
        // found name.
        memcpy(full + name_start, found.cFileName, 2 * (found_length + 1));
        if (DeleteFileW(full)) removed++;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
}

u32 utf8_write_file_replacing(const char* path, const void* data, u64 size) {
    // What writers killed half-way left beside the file would stay for good.
    utf8_remove_leftover_temporaries(path);
    size_t path_length = strlen(path);
    char* temporary = static_cast<char*>(malloc(path_length + 32));
    if (!temporary) return ERROR_NOT_ENOUGH_MEMORY;
    // The id is written as plain decimal with no leading zero, the one form leftover_process_id
    // accepts.
    snprintf(temporary, path_length + 32, "%s.%lu.tmp", path, GetCurrentProcessId());
    // Share 0 keeps other handles off the temporary while it is written. CREATE_ALWAYS truncates a
    // temporary left by an earlier process that had the same id.
    HANDLE file = utf8_create_file(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        u32 error = GetLastError();
        free(temporary);
        // A zero error is replaced so that the caller never reads a failure as success.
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
    // The data is flushed before the move, so the name never points at bytes that have not reached
    // the disk.
    if (!error && !FlushFileBuffers(file)) error = GetLastError();
    if (!CloseHandle(file) && !error) error = GetLastError();
    if (!error && !utf8_move_file_ex(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    // After any failure only the temporary is deleted; the file at path is left as it was.
    if (error) utf8_delete_file(temporary);
    free(temporary);
    return error;
}
