#include "ui/menus/menu_widgets.h"

#include <stdio.h>
#include <string.h>

#include "foundation/text_helpers.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "session/app_state.h"
#include "session/settings.h"
#include "ui/menus/menu_items.h"

bool FileNameCharRefused(unsigned int c) {
    switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|': return true;
    default: return false;
    }
}

int FileNameCharFilter(ImGuiInputTextCallbackData* data) { return FileNameCharRefused(data->EventChar) ? 1 : 0; }

bool MenuItemFromState(const MenuItemState& item) {
    if (!item.shown) return false;
    return ImGui::MenuItem(item.label, item.shortcut, item.checked != 0, item.enabled != 0);
}

bool CheckboxU8(const char* label, u8* flag) {
    bool value = *flag != 0;
    if (!ImGui::Checkbox(label, &value)) return false;
    *flag = value ? 1 : 0;
    return true;
}

void DrawFontPicker(AppState* app, const char* label, FontSetting* font, ImFont* default_font) {
    ImGui::PushID(font);
    ImGui::TextUnformatted(label);
    char button[kSettingsPathSize + 16];
    snprintf(button, sizeof(button), "%s###fontfile", font->name_part ? font->name_part : font->path);
    if (ImGui::Button(button)) {
        char path[kSettingsPathSize];
        if (app->hooks->show_open_file_dialog(app, "Open Font (TTF)", 0, "Font File", "*.ttf", path, sizeof(path)))
            FontSettingSetPath(font, path);
    }
    // The frame driver builds the default font in place of a file that failed to load.
    bool failed = default_font && font->font == default_font;
    if (failed) {
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(1.0f, 0.0f, 0.0f, 1.0f), "Unable to load font");
    }
    ImGui::BeginDisabled(failed);
    if (ImGui::InputInt("Size (px)", &font->size, 1, 100, ImGuiInputTextFlags_EnterReturnsTrue)) {
        font->size = clamp_i32(font->size, kFontSizeMin, kFontSizeMax);
        font->rebuild = 1;
    }
    ImGui::EndDisabled();
    ImGui::PopID();
}
