#pragma once
// UTF-8 text inside, UTF-16 only at Windows calls: conversions and wrappers of the wide file functions.
#include <windows.h>

#include "foundation/types.h"

// Converts w_count wide characters; returns the bytes written (0 when they do not fit).
i32 utf8_from_wide(const wchar_t* w, u32 w_count, char* out, i32 cap);
i32 utf8_length_of_wide(const wchar_t* w, u32 w_count);
// Converts the NUL-terminated string with its NUL; returns the wide characters written (0 on failure).
i32 wide_from_utf8(const char* s, wchar_t* out, i32 cap);
i32 wide_length_of_utf8(const char* s);
// The wide form of s in the calling thread's scratch arena (a scope must be open); null on failure.
wchar_t* scratch_wide_from_utf8(const char* s);

BOOL utf8_create_directory(const char* path, LPSECURITY_ATTRIBUTES security);
HANDLE utf8_create_file(const char* path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                        DWORD disposition, DWORD flags, HANDLE template_file);
BOOL utf8_delete_file(const char* path);
BOOL utf8_move_file_ex(const char* from, const char* to, DWORD flags);
// True when the two texts are equal ignoring case as the file system does (ordinal, Unicode upper case).
bool utf8_equal_ignore_case(const char* a, const char* b);
HANDLE utf8_find_first_change_notification(const char* path, BOOL watch_subtree, DWORD filter);
DWORD utf8_get_file_attributes(const char* path);
// The file's attributes, times and size without opening it (so nobody else is locked out); FALSE on failure.
BOOL utf8_get_file_attributes_ex(const char* path, WIN32_FILE_ATTRIBUTE_DATA* out);
// Both return the wide function's length (NUL excluded), or 0 with out untouched when the
// UTF-8 form does not fit in cap bytes.
u32 utf8_get_current_directory(i32 cap, char* out);
u32 utf8_get_full_path_name(const char* path, char* out, i32 cap);
