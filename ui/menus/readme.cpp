#include "ui/menus/readme.h"

#include <windows.h>
#include <shellapi.h>
#include <wchar.h>

void OpenReadme() {
    wchar_t path[MAX_PATH];
    SetLastError(0);
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A cut path (the buffer was too small) is no path.
    if (n == 0 || n >= MAX_PATH || GetLastError() != 0) return;
    wchar_t* slash = wcsrchr(path, L'\\');
    static const wchar_t kName[] = L"README.txt";
    if (!slash || (size_t)(slash + 1 - path) + sizeof(kName) / sizeof(kName[0]) > MAX_PATH) return;
    wcscpy(slash + 1, kName);
    ShellExecuteW(nullptr, L"open", path, nullptr, nullptr, SW_SHOWNORMAL);
}
