// Layout files and the default layout.
#include "app/layout_files.h"

#include <stdio.h>
#include <string.h>

#include "app/settings_handler.h"
#include "foundation/utf8.h"
#include "imgui.h"
#include "ui/area_host.h"

static void reset_slot(LayoutSlot* slot, u32 index) {
    snprintf(slot->name, sizeof(slot->name), "Layout%u", index);
    slot->used = 0;
}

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
    slot->used = 1;
    return true;
}

void LayoutScanFiles(LayoutSlot slots[kLayoutSlotCount], const char* settings_folder) {
    for (u32 i = 0; i < kLayoutSlotCount; i++) reset_slot(&slots[i], i);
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
    // The library writes through the C runtime; the file must exist afterwards for the save to count.
    settings->application_flag = 0;
    ImGui::SaveIniSettingsToDisk(path);
    settings->application_flag = 1;
    if (utf8_get_file_attributes(path) == INVALID_FILE_ATTRIBUTES) return false;
    settings->layout_slots[slot].used = 1;
    return true;
}

void LayoutDelete(LayoutSlot slots[kLayoutSlotCount], const char* settings_folder, u32 slot) {
    if (slot >= kLayoutSlotCount) return;
    char path[kSettingsPathSize + kLayoutFileNameMax];
    if (slots[slot].used && LayoutFilePath(settings_folder, slot, slots[slot].name, path, sizeof(path))) {
        wchar_t wide[sizeof(path)];
        if (wide_from_utf8(path, wide, (i32)(sizeof(wide) / sizeof(wide[0]))) > 0) DeleteFileW(wide);
    }
    reset_slot(&slots[slot], slot);
}

bool LayoutLoad(Settings* settings, const char* settings_folder, u32 slot) {
    if (slot >= kLayoutSlotCount) return false;
    char path[kSettingsPathSize + kLayoutFileNameMax];
    if (!LayoutFilePath(settings_folder, slot, settings->layout_slots[slot].name, path, sizeof(path)) ||
        utf8_get_file_attributes(path) == INVALID_FILE_ATTRIBUTES) {
        settings->layout_slots[slot].used = 0;
        return false;
    }
    // A layout says where every window goes: the places it does not name are the default ones.
    AreaHostsSetDefault(&g_AreaHosts);
    SettingsSetReadingLayout(true);
    ImGui::LoadIniSettingsFromDisk(path);
    SettingsSetReadingLayout(false);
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
