// Session files on disk: written whole through a temporary file, read whole into memory.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "foundation/utf8.h"
#include "session/app_state.h"
#include "session/session_file.h"

// Writes the bytes to a temporary file beside the path and moves it over the path. 0 on success,
// else the system's error; the old file is untouched by a failure and the temporary file removed.
static u32 WriteFileReplacing(const char* path, const u8* data, u64 size) {
    char temporary[kSessionPathSize + 32];
    int length = snprintf(temporary, sizeof(temporary), "%s.%lu.tmp", path, GetCurrentProcessId());
    if (length <= 0 || static_cast<u64>(length) >= sizeof(temporary)) return ERROR_FILENAME_EXCED_RANGE;
    HANDLE file = utf8_create_file(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    u32 error = 0;
    for (u64 written = 0; written < size && !error;) {
        DWORD chunk = size - written > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size - written);
        DWORD done = 0;
        if (!WriteFile(file, data + written, chunk, &done, nullptr) || done == 0) error = GetLastError();
        written += done;
    }
    if (!error && !FlushFileBuffers(file)) error = GetLastError();
    if (!CloseHandle(file) && !error) error = GetLastError();
    if (!error && !utf8_move_file_ex(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
    }
    if (error) {
        utf8_delete_file(temporary);
        return error ? error : ERROR_WRITE_FAULT;
    }
    return 0;
}

bool SessionSave(AppState* app) {
    if (!app->session_path[0]) return false;
    SessionImage image = {};
    u32 error = 0;
    if (!SessionFileWrite(app, &image)) {
        error = ERROR_NOT_ENOUGH_MEMORY;
    } else if (image.size > kSessionFileMaxSize) {
        error = ERROR_FILE_TOO_LARGE;  // it could not be loaded again
    } else {
        error = WriteFileReplacing(app->session_path, image.data, image.size);
    }
    SessionImageFree(&image);
    if (error) {
        SessionOutputPrintf(app, 1, "Unable to save the session to %s (error %u).\n", app->session_path, error);
        return false;
    }
    SessionRecentTouch(app->settings, app->session_path);
    app->modified = 0;
    return true;
}

// The whole file in a heap buffer (*out_data, freed by the caller). False when it cannot be opened
// or read, or is larger than the limit.
static bool ReadWholeFile(const char* path, u8** out_data, u64* out_size) {
    *out_data = nullptr;
    *out_size = 0;
    HANDLE file = utf8_create_file(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
              static_cast<u64>(size.QuadPart) <= kSessionFileMaxSize;
    u8* data = ok ? static_cast<u8*>(malloc(static_cast<u64>(size.QuadPart) + 1)) : nullptr;
    u64 total = 0;
    while (data && total < static_cast<u64>(size.QuadPart)) {
        DWORD done = 0;
        if (!ReadFile(file, data + total, static_cast<DWORD>(size.QuadPart - total), &done, nullptr) || done == 0) break;
        total += done;
    }
    CloseHandle(file);
    if (!data || total != static_cast<u64>(size.QuadPart)) {
        free(data);
        return false;
    }
    *out_data = data;
    *out_size = total;
    return true;
}

bool SessionLoad(AppState* app, const char* path) {
    SessionReset(app);
    if (!path || !path[0]) return false;
    u8* data = nullptr;
    u64 size = 0;
    if (!ReadWholeFile(path, &data, &size)) return false;
    if (size < sizeof(kSessionFileMagic) || memcmp(data, kSessionFileMagic, sizeof(kSessionFileMagic)) != 0) {
        free(data);
        SessionRecentTouch(app->settings, path);
        return false;
    }
    SessionFileReadResult result = SessionFileRead(app, data, size, nullptr);
    free(data);
    if (result == kSessionReadRefused) {
        SessionReset(app);
        return false;
    }
    // The session is named by the file's full path; one too long to keep whole stays unnamed, since
    // a cut path would name another file for the next save.
    if (!utf8_get_full_path_name(path, app->session_path, static_cast<i32>(sizeof(app->session_path)))) {
        app->session_path[0] = 0;
        if (strlen(path) < sizeof(app->session_path)) {
            memcpy(app->session_path, path, strlen(path) + 1);
        } else {
            SessionOutputPrintf(app, 1, "The session file's path is too long to be kept; the session is unnamed: %s\n",
                                path);
        }
    }
    app->modified = 0;
    if (result == kSessionReadPartial) {
        // The file holds more than was loaded: saving over it loses that, so the session says so.
        app->modified = 1;
        SessionOutputPrintf(app, 1, "The session file %s is damaged; only part of it was loaded.\n", path);
    }
    if (app->session_path[0]) SessionRecentTouch(app->settings, app->session_path);
    return true;
}
