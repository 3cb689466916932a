// The open-files dialog of the Source File menu: the system's file-open dialog, several files at once.
#include <windows.h>
#include <shobjidl.h>

#include "foundation/utf8.h"
#include "session/model/app_state.h"
#include "ui/code/source_file_load.h"
#include "ui/code/source_windows.h"

// Each path takes the source-list lock on its own, so the lock is held only while one file is
// found or loaded. A path that cannot be loaded is skipped, and only a newly loaded file marks the
// session modified.
void OpenChosenSourceFiles(AppState* app, const std::vector<std::string>& paths) {
    SourceFilePool* pool = &app->source_files;
    for (const std::string& path : paths) {
        TicketLockGuard guard(&pool->lock);
        SourceFile* file = FindOpenSourceFile(app, path.c_str());
        if (!file) {
            file = LoadSourceFile(app, path.c_str());
            if (!file) continue;
            app->modified = 1;
        }
        // A file that was already open gets the focus request as well, so the last path chosen
        // ends up as the focused tab.
        file->requests[kSourceRequestFocus] = 1;
    }
}

// The folder part of a path (up to its last separator); empty without one.
static std::string FolderOf(const char* path) {
    // Example: for "C:\src\a.cpp" the name part starts 7 bytes in, so the result is "C:\src\" with
    // its separator kept.
    const char* name = SourceFileNamePart(path);
    return std::string(path, static_cast<size_t>(name - path));
}

// The chosen items' file-system paths; empty when cancelled or on failure.
static std::vector<std::string> ChooseFiles(AppState* app, HWND owner) {
    std::vector<std::string> paths;
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
        return paths;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The dialog's own options are kept and extended. Forcing file-system items lets each result
    // give a path through SIGDN_FILESYSPATH below.
    dialog->SetOptions(options | FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM);
    dialog->SetTitle(L"Open File");
    COMDLG_FILTERSPEC filter = {L"All Files", L"*.*"};
    dialog->SetFileTypes(1, &filter);
    SourceFile* current = app->source_files.current;
    // The dialog starts in the current file's folder when that path has one and it converts and
    // parses. Otherwise the dialog keeps its own starting folder.
    if (current) {
        std::string folder = FolderOf(current->path);
        wchar_t wide[MAX_PATH + 1];
        IShellItem* item = nullptr;
        if (!folder.empty() && wide_from_utf8(folder.c_str(), wide, MAX_PATH + 1) > 0 &&
            SUCCEEDED(SHCreateItemFromParsingName(wide, nullptr, IID_PPV_ARGS(&item)))) {
            dialog->SetFolder(item);
            item->Release();
        }
    }
    IShellItemArray* items = nullptr;
    if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResults(&items))) {
        DWORD count = 0;
        items->GetCount(&count);
        for (DWORD i = 0; i < count; i++) {
            IShellItem* item = nullptr;
            PWSTR wide = nullptr;
            if (SUCCEEDED(items->GetItemAt(i, &item)) && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &wide))) {
                char path[kSourceFilePathSize];
                u32 length = static_cast<u32>(wcslen(wide));
                // The length passed includes the terminator, so the UTF-8 copy ends with one. An
                // item whose conversion returns zero or less is dropped.
                i32 bytes = utf8_from_wide(wide, length + 1, path, sizeof(path));
                if (bytes > 0) paths.push_back(path);
            }
            // Both are freed on every pass, including when only the first of the two calls
            // succeeded.
            if (wide) CoTaskMemFree(wide);
            if (item) item->Release();
        }
        items->Release();
    }
    dialog->Release();
    return paths;
}

void ShowOpenSourceFilesDialog(AppState* app) {
    // The main window owns the dialog: the active window of this thread.
    OpenChosenSourceFiles(app, ChooseFiles(app, GetActiveWindow()));
}
