// Source files on disk: locating, loading into the pool, reading with their encodings and digests, and
// reloading after an edit.
#include "ui/code/source_file_load.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "foundation/cng_hash.h"
#include "foundation/fnv1a.h"
#include "foundation/utf8.h"
#include "session/model/app_state.h"
#include "session/model/session_ids.h"
#include "ui/text_view/text_view_model.h"

// Any path the attribute query accepts counts as existing, a folder included.
static bool FileExists(const char* path) { return utf8_get_file_attributes(path) != INVALID_FILE_ATTRIBUTES; }

const char* LocateFile(const char* path, char* full_path) {
    // Null and empty paths are refused before the disk is touched.
    if (!path || !*path) return nullptr;
    if (FileExists(path)) return path;
    // The full-path form is built only when the path as given is missing. Callers must use the
    // returned pointer, which may be path itself and not full_path.
    if (utf8_get_full_path_name(path, full_path, static_cast<i32>(kSourceFilePathSize)) == 0) return nullptr;
    return FileExists(full_path) ? full_path : nullptr;
}

u64 GetFileLastWriteTime(const char* path) {
    // Read from the folder entry: opening the file, least of all without sharing, would stand in the way
    // of an editor saving it at that moment.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !utf8_get_file_attributes_ex(path, &data)) return 0;
    // The two FILETIME halves make one 64-bit count. The reload check compares it only for
    // equality with the stored value.
    return (static_cast<u64>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

const char* SourceFileNamePart(const char* path) {
    const char* name = path;
    // Both separators count, and the last one wins: "a/b\c.h" gives "c.h". A path that ends in a
    // separator gives an empty name.
    for (const char* p = path; *p; p++) {
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    return name;
}

// Hashes into a digest only when the whole hash succeeds, so a failure leaves the old digest.
static void HashInto(BCRYPT_ALG_HANDLE provider, const u8* data, u64 size, u8* digest, u64 digest_size) {
    // 32 bytes holds the largest of the three digests, SHA-256.
    u8 result[32];
    if (provider && cng_hash_buffer(provider, data, size, result, digest_size)) memcpy(digest, result, digest_size);
}

static void ComputeDigests(AppState* app, SourceFile* file, const u8* data, u64 size) {
    const CngProviders* providers = app->hash_providers;
    // Without providers, all three digests keep what they held before.
    if (!providers) return;
    HashInto(providers->md5, data, size, file->md5, sizeof(file->md5));
    HashInto(providers->sha1, data, size, file->sha1, sizeof(file->sha1));
    // All three digests are taken on every read, so the checksum test can use whichever kind the
    // symbol file names.
    HashInto(providers->sha256, data, size, file->sha256, sizeof(file->sha256));
}

// The size in whole megabytes, rounded up (a file just past the bound reads as more than it).
static u64 Megabytes(u64 size) { return (size + (1ull << 20) - 1) >> 20; }

// Says in the Output window that the file is too large to be shown.
static void SayTooLarge(AppState* app, const char* what, const char* path, u64 size) {
    // Example: a file of 64 MB plus one byte is reported as 65 MB, against a bound of 64.
    SessionOutputPrintf(app, 1, "%s %s. The file has %llu MB; source files of more than %u MB are not opened.\n", what,
                        path, static_cast<unsigned long long>(Megabytes(size)), kSourceFileMaxMegabytes);
}

// Reads a whole file into a heap buffer with two NUL bytes after it; null on any failure or for a
// file of more than kSourceFileMaxBytes (*out_size then holds its size).
static char* ReadWholeFile(const char* path, u64* out_size) {
    // Other processes may read, write or delete the file while it is being read here.
    HANDLE handle = utf8_create_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    char* buffer = nullptr;
    LARGE_INTEGER size;
    bool known = GetFileSizeEx(handle, &size) && size.QuadPart >= 0;
    // The size is reported even when it is over the bound, which lets the caller tell "too large"
    // apart from other failures. *out_size is not touched when the size cannot be read.
    if (known) *out_size = static_cast<u64>(size.QuadPart);
    if (known && static_cast<u64>(size.QuadPart) <= kSourceFileMaxBytes) {
        u64 total = static_cast<u64>(size.QuadPart);
        buffer = static_cast<char*>(malloc(total + 2));
        u64 done = 0;
        while (buffer && done < total) {
            DWORD got = 0;
            // ReadFile takes a DWORD count, so the file is read in pieces of at most 0x40000000
            // bytes.
            DWORD want = static_cast<DWORD>(total - done > 0x40000000ull ? 0x40000000ull : total - done);
            // A read that returns zero bytes before the expected total ends the loop. The partial
            // buffer is then dropped instead of being shown short.
            if (!ReadFile(handle, buffer + done, want, &got, nullptr) || got == 0) {
                free(buffer);
                buffer = nullptr;
                break;
            }
            done += got;
        }
        if (buffer) {
            buffer[total] = 0;
            buffer[total + 1] = 0;
            *out_size = total;
        }
    }
    CloseHandle(handle);
    return buffer;
}

// Converts UTF-16 units to a new NUL-terminated UTF-8 heap buffer, in pieces so that no single
// conversion's length overflows; null when it fails or the result does not fit the view.
static char* Utf8FromUtf16(const wchar_t* units, u64 count) {
    constexpr u64 kPiece = 1u << 20;
    // Each piece ends on a whole character: a high surrogate at its end moves to the next piece.
    auto piece_length = [&](u64 at) {
        u64 n = count - at < kPiece ? count - at : kPiece;
        // Example: with 3,000,000 units and at 0, a high surrogate at index 1,048,575 cuts the
        // piece to 1,048,575 units, so the pair is converted together in the next piece. The n > 1
        // test keeps a piece from shrinking to nothing.
        if (n > 1 && at + n < count && units[at + n - 1] >= 0xD800 && units[at + n - 1] <= 0xDBFF) n--;
        return n;
    };
    u64 measured = 0;
    // The first pass only measures. The bound is therefore checked before any memory is taken, and
    // the output is allocated once at its exact size.
    for (u64 at = 0; at < count;) {
        u64 n = piece_length(at);
        i32 bytes = utf8_length_of_wide(units + at, static_cast<u32>(n));
        if (bytes <= 0) return nullptr;
        measured += static_cast<u64>(bytes);
        at += n;
    }
    // One UTF-16 unit can become up to three UTF-8 bytes, so a file under the bound can still be
    // refused here.
    if (measured > kSourceFileMaxBytes) return nullptr;
    char* out = static_cast<char*>(malloc(measured + 1));
    if (!out) return nullptr;
    u64 written = 0;
    for (u64 at = 0; at < count;) {
        u64 n = piece_length(at);
        // The cast fits because measured is at most kSourceFileMaxBytes.
        i32 room = static_cast<i32>(measured - written);
        i32 bytes = room > 0 ? utf8_from_wide(units + at, static_cast<u32>(n), out + written, room) : 0;
        if (bytes <= 0) break;
        written += static_cast<u64>(bytes);
        at += n;
    }
    // A piece that failed or wrote a different amount than was measured leaves the totals unequal,
    // and the half-filled buffer is thrown away.
    if (written != measured) {
        free(out);
        return nullptr;
    }
    out[measured] = 0;
    return out;
}

void LoadSourceFileText(AppState* app, SourceFile* file) {
    // The time is taken before the read. A save that lands during the read therefore leaves a
    // different time on disk than the stored one.
    file->last_write_time = GetFileLastWriteTime(file->path);
    u64 size = 0;
    char* buffer = ReadWholeFile(file->path, &size);
    if (!buffer) {
        // The size is 0 unless the file was measured over the bound, so other failures are not
        // reported.
        if (size > kSourceFileMaxBytes) SayTooLarge(app, "Unable to read", file->path, size);
        return;
    }
    const u8* bytes = reinterpret_cast<const u8*>(buffer);
    // The digests are taken before any conversion, so they cover the file's bytes exactly as
    // stored, byte-order mark included.
    ComputeDigests(app, file, bytes, size);

    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        // The buffer is handed to the view here and in the plain branch, and it is not freed in
        // either.
        TextViewSetText(&file->view, buffer, 3);
    } else if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        // A trailing odd byte is dropped: a 7-byte file gives (7 − 2) / 2 = 2 units.
        u64 count = (size - 2) / 2;
        wchar_t* units = reinterpret_cast<wchar_t*>(malloc(count * 2 + 2));
        if (!units) {
            free(buffer);
            return;
        }
        memcpy(units, buffer + 2, count * 2);
        if (bytes[0] == 0xFE) {
            // Big-endian units are swapped in place: the bytes FE FF 00 41 are read as the unit
            // 0x4100, which becomes 0x0041.
            for (u64 i = 0; i < count; i++) units[i] = static_cast<wchar_t>((units[i] >> 8) | ((units[i] & 0xFF) << 8));
        }
        free(buffer);
        // A file that holds only the mark becomes an empty, NUL-terminated text.
        char* text = count ? Utf8FromUtf16(units, count) : static_cast<char*>(calloc(1, 1));
        free(units);
        // On failure the view keeps its old text and recheck is left unchanged.
        if (!text) return;
        TextViewSetText(&file->view, text, 0);
    } else {
        TextViewSetText(&file->view, buffer, 0);
    }
    file->recheck = 1;
}

bool SourceFileChecksumMatches(const SourceFile* file) {
    const u8* digest = nullptr;
    u32 length = 0;
    switch (file->checksum_kind) {
    case kChecksumMd5: digest = file->md5, length = sizeof(file->md5); break;
    case kChecksumSha1: digest = file->sha1, length = sizeof(file->sha1); break;
    case kChecksumSha256: digest = file->sha256, length = sizeof(file->sha256); break;
    default: return true;
    }
    // A stored checksum whose length does not fit its kind is not compared and counts as a match.
    // Example: 16 bytes marked SHA-1 gives true.
    if (file->checksum_length != length) return true;
    return memcmp(digest, file->checksum, length) == 0;
}

// Watches the folder of the path (up to its last separator) without subfolders; none without a folder.
static void WatchFolder(SourceFile* file) {
    file->change_handle = INVALID_HANDLE_VALUE;
    const char* name = SourceFileNamePart(file->path);
    // A bare file name has no folder to watch, so it keeps INVALID_HANDLE_VALUE. The reload check
    // then reads it again only on request.
    if (name == file->path) return;
    char folder[kSourceFilePathSize];
    size_t length = static_cast<size_t>(name - file->path);
    memcpy(folder, file->path, length);
    // The folder keeps its trailing separator: "C:\src\a.cpp" watches "C:\src\".
    folder[length] = 0;
    HANDLE handle = utf8_find_first_change_notification(folder, FALSE, kSourceFolderChangeFilter);
    file->change_handle = handle ? handle : INVALID_HANDLE_VALUE;
}

SourceFile* LoadSourceFile(AppState* app, const char* path) {
    SourceFilePool* pool = &app->source_files;
    // An empty free list means every record is in use.
    if (!path || !pool->free_list) return nullptr;
    // A longer path would not fit the record, and cutting it could make two files one.
    if (strlen(path) >= kSourceFilePathSize) {
        SessionOutputPrintf(app, 1, "Unable to open %s. Path too long.\n", path);
        return nullptr;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!utf8_get_file_attributes_ex(path, &data)) return nullptr;
    // The size comes from the folder entry and is checked before a record is taken, so an
    // over-large file uses up no record.
    u64 size = (static_cast<u64>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size > kSourceFileMaxBytes) {
        SayTooLarge(app, "Unable to open", path, size);
        return nullptr;
    }

    SourceFile* file = pool->free_list;
    pool->free_list = file->next;
    file->next = file->previous = nullptr;
    // This copy fits because the length test above already refused longer paths.
    strcpy(file->path, path);
    file->path_hash = fnv1a_path(file->path, nullptr);
    WatchFolder(file);
    file->last_write_time = GetFileLastWriteTime(file->path);
    // Every per-file flag is reset, so nothing from the record's previous file carries over.
    // Setting matches to 1 keeps the warning hidden until a checksum is known.
    file->recheck = 0;
    file->pending_line = -1;
    memset(file->requests, 0, sizeof(file->requests));
    file->reload = 0;
    file->checksum_kind = kChecksumNone;
    file->checksum_length = 0;
    file->matches = 1;
    file->id = SessionNewId();
    const char* name = SourceFileNamePart(file->path);
    // ImGui uses only the text after "###" as the tab's id, so the tab shows the name while
    // same-named files in different slots stay distinct. Example: "C:\src\main.cpp" in slot 7
    // reads "main.cpp###007". "unk" is shown when the name is empty or the path has no folder.
    snprintf(file->label, sizeof(file->label), "%s###%03u", *name && name != file->path ? name : "unk",
             SourceFilePoolIndex(pool, file));

    // The file joins the open list even when this read fails.
    LoadSourceFileText(app, file);
    // The new file goes at the head of the open list, which the tab order shows as the rightmost
    // tab.
    file->next = pool->open_list;
    if (pool->open_list) pool->open_list->previous = file;
    pool->open_list = file;
    return file;
}

SourceFile* OpenSourceFileAtLine(AppState* app, const char* path, i32 line, u16 reason) {
    if (!path) return nullptr;
    char full_path[kSourceFilePathSize];
    const char* located = LocateFile(path, full_path);
    if (!located) {
        SessionOutputPrintf(app, 1, "Unable to open %s. File not found.\n", path);
        return nullptr;
    }
    SourceFilePool* pool = &app->source_files;
    // The lock is held until return, covering the find, the load and the write to pending_line,
    // which the tab loop reads under the same lock.
    TicketLockGuard guard(&pool->lock);
    SourceFile* file = FindOpenSourceFile(app, located);
    if (!file) {
        file = LoadSourceFile(app, located);
        if (!file) return nullptr;
        app->modified = 1;
    }
    if (line < 1 || line > file->view.line_count) return nullptr;
    file->pending_line = line - 1;
    SessionSendSourceShown(app, located, static_cast<u32>(line), reason);
    return file;
}

bool SourceFileCheckReload(AppState* app, SourceFile* file) {
    bool read = false;
    HANDLE handle = file->change_handle;
    // A timeout of 0 only polls. The handle watches the whole folder, so its firing alone does not
    // mean this file changed.
    if (handle != INVALID_HANDLE_VALUE && handle && WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) {
        // The notification is re-armed before the file is read, so a change made during the read
        // fires it again.
        FindNextChangeNotification(handle);
        if (GetFileLastWriteTime(file->path) != file->last_write_time || file->reload) read = true;
    } else if (file->reload) {
        read = true;
    }
    // The reload request is cleared on every call, whether or not the file was read.
    file->reload = 0;
    if (read) LoadSourceFileText(app, file);
    return read;
}

u32 SourceFilesChangeHandles(AppState* app, void** out, u32 capacity, bool* all) {
    u32 count = 0;
    *all = true;
    for (SourceFile* file = app->source_files.open_list; file; file = file->next) {
        HANDLE handle = file->change_handle;
        if (handle == INVALID_HANDLE_VALUE || !handle) continue;
        // The capacity test comes before storing. With exactly capacity handles, *all stays true;
        // with capacity 2 and three handles, two are written and *all turns false.
        if (count == capacity) {
            *all = false;
            break;
        }
        out[count++] = handle;
    }
    return count;
}

bool SourceFilesCheckReloads(AppState* app) {
    bool read = false;
    for (SourceFile* file = app->source_files.open_list; file; file = file->next) {
        // The call comes first in the expression so that the || does not skip the remaining files
        // once one was read.
        read = SourceFileCheckReload(app, file) || read;
    }
    return read;
}
