#include "ui/menus/readme.h"

#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <wchar.h>

#include "foundation/utf8.h"
#include "session/model/app_state.h"
#include "session/model/session_hooks.h"

// Says why the read-me cannot be shown; code 0 = the file is not there, else the shell's error.
static void say(AppState* app, const wchar_t* path, long code) {
    char utf8[MAX_PATH * 3] = "README.txt";
    utf8_from_wide(path, (u32)wcslen(path) + 1, utf8, (i32)sizeof(utf8));
    char text[MAX_PATH * 3 + 160];
    if (code == 0)
        snprintf(text, sizeof(text), "The read-me file \"%s\" is missing: it belongs beside kestrune.exe.", utf8);
    else
        snprintf(text, sizeof(text), "Unable to open the read-me file \"%s\" (error %ld).", utf8, code);
    app->hooks->show_failure(app, text);
}

void OpenReadme(AppState* app) {
    wchar_t path[MAX_PATH];
    SetLastError(0);
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A cut path (the buffer was too small) is no path.
    if (n == 0 || n >= MAX_PATH || GetLastError() != 0) return;
    wchar_t* slash = wcsrchr(path, L'\\');
    static const wchar_t kName[] = L"README.txt";
    if (!slash || (size_t)(slash + 1 - path) + sizeof(kName) / sizeof(kName[0]) > MAX_PATH) return;
    wcscpy(slash + 1, kName);
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        say(app, path, 0);
        return;
    }
    // ShellExecute's result is a number above 32 on success, an error code otherwise.
    INT_PTR result = (INT_PTR)ShellExecuteW(nullptr, L"open", path, nullptr, nullptr, SW_SHOWNORMAL);
    // A system without a program for text files (a bare Wine prefix) still has Notepad.
    if (result == SE_ERR_NOASSOC) {
        wchar_t quoted[MAX_PATH + 2];
        swprintf(quoted, MAX_PATH + 2, L"\"%ls\"", path);
        result = (INT_PTR)ShellExecuteW(nullptr, L"open", L"notepad.exe", quoted, nullptr, SW_SHOWNORMAL);
    }
    if (result <= 32) say(app, path, result ? (long)result : 1);
}
