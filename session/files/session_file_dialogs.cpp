/*
 * Shows the shell's save and open dialogs and turns the chosen item's path into UTF-8. Each public
 * function creates its dialog through COM, sets its options, file type and default extension, and
 * hands it to RunDialog. RunDialog shows the dialog and passes the resulting shell item to
 * StoreChosenPath. A choice counts only when the whole path, with its NUL, fits the caller's
 * buffer. Each function releases the interface it obtained.
 */
#include "session/files/session_file_dialogs.h"

#include <shobjidl.h>

#include "foundation/utf8.h"

// The chosen item's file-system path as UTF-8; false when it has none or it does not fit.
static bool StoreChosenPath(IShellItem* item, char* out_path, u32 size) {
    wchar_t* path = nullptr;
    // SIGDN_FILESYSPATH fails for an item that has no file-system path.
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return false;
    u32 length = static_cast<u32>(wcslen(path));
    // Passing length + 1 counts the NUL. A 10-character ASCII path needs 11 bytes, so it is
    // refused when size is 10.
    i32 needed = utf8_length_of_wide(path, length + 1);
    bool stored = needed > 0 && static_cast<u32>(needed) <= size &&
                  utf8_from_wide(path, length + 1, out_path, static_cast<i32>(size)) == needed;
    CoTaskMemFree(path);
    return stored;
}

// Runs a dialog whose options and file type are set, and takes the chosen item's path.
static bool RunDialog(IFileDialog* dialog, HWND owner, char* out_path, u32 size) {
    if (dialog->Show(owner) != S_OK) return false;  // cancelled or failed
    IShellItem* item = nullptr;
    if (FAILED(dialog->GetResult(&item)) || !item) return false;
    bool chosen = StoreChosenPath(item, out_path, size);
    item->Release();
    return chosen;
}

bool SessionShowSaveDialog(HWND owner, char* out_path, u32 size) {
    IFileSaveDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                reinterpret_cast<void**>(&dialog)))) {
        return false;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    // The force-file-system flag is added to the dialog's own options. If any setup step fails,
    // ready is false and the dialog is released without being shown.
    bool ready = SUCCEEDED(dialog->GetOptions(&options)) && SUCCEEDED(dialog->SetOptions(options | FOS_FORCEFILESYSTEM));
    COMDLG_FILTERSPEC type = {L"Kestrune Session Files", L"*.kstr"};
    ready = ready && SUCCEEDED(dialog->SetFileTypes(1, &type)) && SUCCEEDED(dialog->SetDefaultExtension(L"kstr"));
    bool chosen = ready && RunDialog(dialog, owner, out_path, size);
    dialog->Release();
    return chosen;
}

bool ShowOpenFileDialog(HWND owner, const wchar_t* title, u8 pick_folder, const wchar_t* filter_name,
                        const wchar_t* filter_pattern, char* out_path, u32 size) {
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&dialog)))) {
        return false;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    bool ready = SUCCEEDED(dialog->GetOptions(&options));
    options |= FOS_FORCEFILESYSTEM;
    if (pick_folder) options |= FOS_PICKFOLDERS;
    ready = ready && SUCCEEDED(dialog->SetOptions(options));
    // Title and file type are optional: a null leaves the dialog's own.
    if (ready && title) ready = SUCCEEDED(dialog->SetTitle(title));
    if (ready && filter_name && filter_pattern) {
        COMDLG_FILTERSPEC type = {filter_name, filter_pattern};
        ready = SUCCEEDED(dialog->SetFileTypes(1, &type));
    }
    ready = ready && SUCCEEDED(dialog->SetDefaultExtension(L"kstr"));
    bool chosen = ready && RunDialog(dialog, owner, out_path, size);
    dialog->Release();
    return chosen;
}
