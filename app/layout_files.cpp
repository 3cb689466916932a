// Layout files and the default layout.
#include "app/layout_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/settings_handler.h"
#include "foundation/utf8.h"
#include "foundation/whole_files.h"
#include "imgui.h"
#include "ui/areas/area_host.h"

// The file a slot's layout is in: the name it was last saved or found under (the name in the menu may
// have been edited since), else the menu's name.
static const char* slot_file_name(const LayoutSlot* slot) { return slot->file_name[0] ? slot->file_name : slot->name; }

bool LayoutRegisterFileName(LayoutSlot slots[kLayoutSlotCount], const char* file_name) {
    if (strncmp(file_name, "layout", 6) != 0) return false;
    char digit = file_name[6];
    if (digit < '0' || digit > '9' || file_name[7] != '.') return false;
    const char* rest = file_name + 8;
    const char* last_dot = strrchr(rest, '.');
    // The rest ends in ".ini", found as its last dot.
    if (!last_dot || strcmp(last_dot, ".ini") != 0) return false;
    size_t name_length = (size_t)(last_dot - rest);
    if (name_length >= kLayoutNameSize) return false;
    LayoutSlot* slot = &slots[digit - '0'];
    memcpy(slot->name, rest, name_length);
    slot->name[name_length] = 0;
    memcpy(slot->file_name, rest, name_length + 1);
    slot->file_name[name_length] = 0;
    slot->used = 1;
    return true;
}

void LayoutScanFiles(LayoutSlot slots[kLayoutSlotCount], const char* settings_folder) {
    for (u32 i = 0; i < kLayoutSlotCount; i++) LayoutSlotReset(&slots[i], i);
    if (!settings_folder || !settings_folder[0]) return;
    char pattern[kSettingsPathSize + 8];
    snprintf(pattern, sizeof(pattern), "%s\\*.ini", settings_folder);
    wchar_t wide[kSettingsPathSize + 8];
    if (wide_from_utf8(pattern, wide, (i32)(sizeof(wide) / sizeof(wide[0]))) <= 0) return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        char name[MAX_PATH * 3];
        if (utf8_from_wide(found.cFileName, (u32)wcslen(found.cFileName) + 1, name, (i32)sizeof(name)) > 0)
            LayoutRegisterFileName(slots, name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

bool LayoutFilePath(const char* settings_folder, u32 slot, const char* name, char* out, u32 size) {
    if (!settings_folder || !settings_folder[0] || slot >= kLayoutSlotCount) return false;
    char file[kLayoutFileNameMax];
    int n = snprintf(file, sizeof(file), "\\layout%u.%s.ini", slot, name);
    if (n < 0 || n >= (int)sizeof(file)) return false;
    n = snprintf(out, size, "%s%s", settings_folder, file);
    return n >= 0 && (u32)n < size;
}

bool LayoutSave(Settings* settings, const char* settings_folder, u32 slot) {
    char path[kSettingsPathSize + kLayoutFileNameMax];
    if (slot >= kLayoutSlotCount ||
        !LayoutFilePath(settings_folder, slot, settings->layout_slots[slot].name, path, sizeof(path)))
        return false;
    // Written through the wide file functions: the library's own file writer takes the UTF-8 path as an
    // ANSI one, and a name outside ASCII would name another file.
    settings->application_flag = 0;
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    settings->application_flag = 1;
    if (utf8_write_file_replacing(path, text, size) != 0) return false;
    LayoutSlot* saved = &settings->layout_slots[slot];
    saved->used = 1;
    memcpy(saved->file_name, saved->name, sizeof(saved->file_name));
    return true;
}

void LayoutDelete(LayoutSlot slots[kLayoutSlotCount], const char* settings_folder, u32 slot) {
    if (slot >= kLayoutSlotCount) return;
    char path[kSettingsPathSize + kLayoutFileNameMax];
    // The file as saved or found: a name edited since names no file of this slot.
    if (slots[slot].used && LayoutFilePath(settings_folder, slot, slot_file_name(&slots[slot]), path, sizeof(path)))
        utf8_delete_file(path);
    LayoutSlotReset(&slots[slot], slot);
}

bool LayoutLoad(Settings* settings, const char* settings_folder, u32 slot) {
    if (slot >= kLayoutSlotCount) return false;
    char path[kSettingsPathSize + kLayoutFileNameMax];
    u8* text = nullptr;
    u64 size = 0;
    // A layout file is a few kilobytes; anything past 16 MB is not one.
    if (!LayoutFilePath(settings_folder, slot, slot_file_name(&settings->layout_slots[slot]), path, sizeof(path)) ||
        !utf8_read_whole_file(path, 16u << 20, &text, &size) || size == 0) {
        free(text);
        settings->layout_slots[slot].used = 0;
        return false;
    }
    // A layout says where every window goes: the places it does not name are the default ones.
    AreaHostsSetDefault(&g_AreaHosts);
    SettingsSetReadingLayout(true);
    ImGui::LoadIniSettingsFromMemory((const char*)text, (size_t)size);
    SettingsSetReadingLayout(false);
    free(text);
    return true;
}

void LayoutApplyDefault(AppState* app, Settings* settings) {
    settings->threads_window.ShowWnd = 1;
    settings->modules_window.ShowWnd = 1;
    settings->call_stack_window.ShowWnd = 1;
    settings->output_window.ShowWnd = 1;
    settings->registers_window.ShowWnd = 0;
    app->breakpoints_window_shown = 1;
    for (u32 i = 0; i < kWatchWindowCount; i++) app->watch_windows[i].ShowWnd = i == 0;
    for (u32 i = 0; i < kMemoryWindowCount; i++) app->memory_windows[i].ShowWnd = 0;
    app->disassembly.ShowWnd = 0;
    AreaHostsSetDefault(&g_AreaHosts);
}
