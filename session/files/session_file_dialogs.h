#pragma once
// The shell's file dialogs through which the user picks a session file (and, for the windows, a
// font or source files). They are modal on the calling thread, which must have initialised COM.
#include <windows.h>

#include "foundation/types.h"

// The save dialog for a session file: file type "Kestrune Session Files" (*.kstr), default extension
// "kstr", file-system items only. True when a file was chosen; its path as UTF-8 in out (size
// bytes with the NUL; a path that does not fit counts as no choice).
bool SessionShowSaveDialog(HWND owner, char* out_path, u32 size);
// The open dialog with a title, for a folder when pick_folder is set, with one file type when both
// filter texts are given; default extension "kstr", file-system items only. True when an item was
// chosen; its path as UTF-8 in out (as above).
bool ShowOpenFileDialog(HWND owner, const wchar_t* title, u8 pick_folder, const wchar_t* filter_name,
                        const wchar_t* filter_pattern, char* out_path, u32 size);
