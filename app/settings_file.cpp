/*
 * Moves the user-interface library's INI settings between a file and memory through the whole-file
 * helpers. Loading reads at most kSettingsFileMax bytes and hands the text to the library, which
 * passes each section to its handler. Saving asks the library for the full text and replaces the
 * file.
 */
#include "app/settings_file.h"

#include <stdlib.h>

#include "app/app_log.h"
#include "foundation/whole_files.h"
#include "imgui.h"

// Settings files are a few kilobytes; anything past this is not one.
constexpr u64 kSettingsFileMax = 16u << 20;

bool SettingsFileLoad(const char* path) {
    u8* data = nullptr;
    u64 size = 0;
    if (!utf8_read_whole_file(path, kSettingsFileMax, &data, &size)) return false;
    ImGui::LoadIniSettingsFromMemory((const char*)data, (size_t)size);
    free(data);
    return true;
}

bool SettingsFileSave(const char* path) {
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    u32 error = utf8_write_file_replacing(path, text, size);
    if (error) AppLog("[ERROR] Unable to write the settings to %s (%u).", path, error);
    return error == 0;
}
