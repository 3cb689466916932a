/*
 * Win32 file calls for UTF-8 paths. Each wrapper opens a scratch scope, converts its paths to
 * NUL-terminated wide strings there and calls the wide API, so the copies are freed on return. A
 * path that cannot be converted sets ERROR_INVALID_NAME and returns the API's own failure value,
 * so callers check GetLastError the same way in both cases.
 */
#include "foundation/utf8.h"

#include <string.h>

#include "foundation/scratch_arena.h"

i32 utf8_from_wide(const wchar_t* w, u32 w_count, char* out, i32 cap) {
    // The count is passed as an int, so counts above INT_MAX are refused with 0 rather than cast
    // to a negative value.
    if (w_count == 0 || w_count > 0x7FFFFFFFu || cap <= 0) return 0;
    return WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(w_count), out, cap, nullptr, nullptr);
}

i32 utf8_length_of_wide(const wchar_t* w, u32 w_count) {
    if (w_count == 0 || w_count > 0x7FFFFFFFu) return 0;
    return WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(w_count), nullptr, 0, nullptr, nullptr);
}

i32 wide_from_utf8(const char* s, wchar_t* out, i32 cap) {
    if (!s || cap <= 0) return 0;
    // -1 makes the conversion include the NUL, so the result counts it too.
    return MultiByteToWideChar(CP_UTF8, 0, s, -1, out, cap);
}

i32 wide_length_of_utf8(const char* s) {
    if (!s) return 0;
    return MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
}

wchar_t* scratch_wide_from_utf8(const char* s) {
    i32 count = wide_length_of_utf8(s);
    if (count <= 0) return nullptr;
    wchar_t* w = static_cast<wchar_t*>(scratch_alloc(2ull * static_cast<u64>(count)));
    // count includes the NUL. A conversion that stores a different count than was measured gives
    // null. Each wchar_t takes two bytes on Windows.
    if (!w || wide_from_utf8(s, w, count) != count) return nullptr;
    return w;
}

BOOL utf8_create_directory(const char* path, LPSECURITY_ATTRIBUTES security) {
    ScratchScope scope;
    wchar_t* w = scratch_wide_from_utf8(path);
    // The comma expression sets the error and returns FALSE in one statement.
    if (!w) return (SetLastError(ERROR_INVALID_NAME), FALSE);
    return CreateDirectoryW(w, security);
}

HANDLE utf8_create_file(const char* path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                        DWORD disposition, DWORD flags, HANDLE template_file) {
    ScratchScope scope;
    wchar_t* w = scratch_wide_from_utf8(path);
    if (!w) return (SetLastError(ERROR_INVALID_NAME), INVALID_HANDLE_VALUE);
    return CreateFileW(w, access, share, security, disposition, flags, template_file);
}

BOOL utf8_delete_file(const char* path) {
    ScratchScope scope;
    wchar_t* w = scratch_wide_from_utf8(path);
    if (!w) return (SetLastError(ERROR_INVALID_NAME), FALSE);
    return DeleteFileW(w);
}

BOOL utf8_move_file_ex(const char* from, const char* to, DWORD flags) {
    ScratchScope scope;
    wchar_t* w_from = scratch_wide_from_utf8(from);
    wchar_t* w_to = scratch_wide_from_utf8(to);
    // Both paths are converted in the same scope, so both stay alive until MoveFileExW returns.
    if (!w_from || !w_to) return (SetLastError(ERROR_INVALID_NAME), FALSE);
    return MoveFileExW(w_from, w_to, flags);
}

bool utf8_equal_ignore_case(const char* a, const char* b) {
    ScratchScope scope;
    wchar_t* w_a = scratch_wide_from_utf8(a);
    wchar_t* w_b = scratch_wide_from_utf8(b);
    // A string that cannot be converted compares unequal rather than reporting an error.
    if (!w_a || !w_b) return false;
    // TRUE makes the ordinal comparison ignore case.
    return CompareStringOrdinal(w_a, -1, w_b, -1, TRUE) == CSTR_EQUAL;
}

HANDLE utf8_find_first_change_notification(const char* path, BOOL watch_subtree, DWORD filter) {
    ScratchScope scope;
    wchar_t* w = scratch_wide_from_utf8(path);
    if (!w) return (SetLastError(ERROR_INVALID_NAME), INVALID_HANDLE_VALUE);
    return FindFirstChangeNotificationW(w, watch_subtree, filter);
}

DWORD utf8_get_file_attributes(const char* path) {
    ScratchScope scope;
    wchar_t* w = scratch_wide_from_utf8(path);
    if (!w) return (SetLastError(ERROR_INVALID_NAME), INVALID_FILE_ATTRIBUTES);
    return GetFileAttributesW(w);
}

BOOL utf8_get_file_attributes_ex(const char* path, WIN32_FILE_ATTRIBUTE_DATA* out) {
    ScratchScope scope;
    wchar_t* w = scratch_wide_from_utf8(path);
    if (!w) return (SetLastError(ERROR_INVALID_NAME), FALSE);
    return GetFileAttributesExW(w, GetFileExInfoStandard, out);
}

// Converts a wide path of `length` characters plus its NUL into out when it fits in cap bytes.
static bool utf8_store_path(const wchar_t* w, u32 length, char* out, i32 cap) {
    i32 needed = utf8_length_of_wide(w, length + 1);
    // needed counts the NUL too. A result that does not fit in cap fails instead of being cut
    // short.
    if (needed <= 0 || needed > cap) return false;
    return utf8_from_wide(w, length + 1, out, cap) == needed;
}

u32 utf8_get_current_directory(i32 cap, char* out) {
    ScratchScope scope;
    DWORD needed = GetCurrentDirectoryW(0, nullptr);
    // Called with no buffer, this returns the size needed, NUL included.
    if (needed == 0) return 0;
    wchar_t* w = static_cast<wchar_t*>(scratch_alloc(2ull * needed));
    if (!w) return 0;
    DWORD length = GetCurrentDirectoryW(needed, w);
    // A length of needed or more means the directory no longer fits the buffer measured a moment
    // ago. The count returned is in wide characters, not the bytes stored in out.
    if (length == 0 || length >= needed) return 0;
    return utf8_store_path(w, length, out, cap) ? length : 0;
}

u32 utf8_get_full_path_name(const char* path, char* out, i32 cap) {
    ScratchScope scope;
    wchar_t* w = scratch_wide_from_utf8(path);
    if (!w) return 0;
    // As with the current directory: the first call gives the size with the NUL, and the second
    // gives the length without it.
    DWORD needed = GetFullPathNameW(w, 0, nullptr, nullptr);
    if (needed == 0) return 0;
    wchar_t* full = static_cast<wchar_t*>(scratch_alloc(2ull * needed));
    if (!full) return 0;
    DWORD length = GetFullPathNameW(w, needed, full, nullptr);
    // A length of needed or more means the buffer was too small for the full path.
    if (length == 0 || length >= needed) return 0;
    return utf8_store_path(full, length, out, cap) ? length : 0;
}
