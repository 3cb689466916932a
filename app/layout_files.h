#pragma once
// Named layouts: files "layout<d>.<name>.ini" in the settings folder, the INI format without the
// application-wide sections, one per slot 0 to 9; and the default layout of a first run.
#include "session/model/app_state.h"
#include "session/settings/settings.h"

// The longest "\layout%d.%s.ini" part of a layout file's path, NUL included.
constexpr u32 kLayoutFileNameMax = 77;

// Resets every slot to "Layout<d>", not used; then, with a settings folder, registers each "*.ini" file
// found there.
void LayoutScanFiles(LayoutSlot slots[kLayoutSlotCount], const char* settings_folder);
// Takes one file name "layout<d>.<name>.ini" (lower-case "layout", one digit, a name of fewer than 64 bytes,
// possibly empty and holding dots) into slot d, which becomes used; any other name is ignored. Returns
// whether it was taken.
bool LayoutRegisterFileName(LayoutSlot slots[kLayoutSlotCount], const char* file_name);
// The slot's file path; false without a settings folder or when it does not fit.
bool LayoutFilePath(const char* settings_folder, u32 slot, const char* name, char* out, u32 size);
// Writes the current layout into the file of the slot's name (no application-wide sections); the slot
// becomes used with that file. False without a settings folder or when the file cannot be written.
bool LayoutSave(Settings* settings, const char* settings_folder, u32 slot);
// Deletes the slot's file (the one it was saved or found under, whatever its name was edited to since)
// and frees the slot, named "Layout<d>" again.
void LayoutDelete(LayoutSlot slots[kLayoutSlotCount], const char* settings_folder, u32 slot);
// Reads the slot's file (as saved or found) into the settings, the windows' options and the areas (the new-session
// expressions of the file are not added); a missing file marks the slot not used. Returns whether a
// file was read.
bool LayoutLoad(Settings* settings, const char* settings_folder, u32 slot);
// The default layout: Threads, Modules, "Watch 1", Call Stack, Breakpoints and Output shown; the other
// watch windows, the memory windows, Registers and Disassembly hidden; the areas split at the default
// ratios with every window in its default area.
void LayoutApplyDefault(AppState* app, Settings* settings);
