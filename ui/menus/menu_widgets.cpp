/*
 * Draws the small widgets shared by the menus: a character filter for file-name text fields, a
 * menu item driven by a MenuItemState entry, a check box over a u8 flag, and the Style menu's font
 * row. The font row reads a FontSetting and writes back only its path, its size and its rebuild
 * flag. Loading the font again is left to whoever acts on those fields.
 */
#include "ui/menus/menu_widgets.h"

#include <stdio.h>
#include <string.h>

#include "foundation/text_helpers.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "session/model/app_state.h"
#include "session/settings/settings.h"
#include "ui/code/source_file_load.h"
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

// ImGui drops the typed character when the callback returns non-zero, so a refused character never
// reaches the buffer.
int FileNameCharFilter(ImGuiInputTextCallbackData* data) { return FileNameCharRefused(data->EventChar) ? 1 : 0; }

bool MenuItemFromState(const MenuItemState& item) {
    // A hidden entry draws no row at all, not even a disabled one.
    if (!item.shown) return false;
    return ImGui::MenuItem(item.label, item.shortcut, item.checked != 0, item.enabled != 0);
}

bool CheckboxU8(const char* label, u8* flag) {
    bool value = *flag != 0;
    // The flag is written only on a click, so any non-zero value other than 1 is kept until the
    // user toggles it.
    if (!ImGui::Checkbox(label, &value)) return false;
    *flag = value ? 1 : 0;
    return true;
}

void DrawFontPicker(AppState* app, const char* label, FontSetting* font, ImFont* default_font) {
    ImGui::PushID(font);
    ImGui::TextUnformatted(label);
    char button[kSettingsPathSize + 16];
    // "###fontfile" keeps the button's ID fixed while its visible name changes. It shows the
    // file-name part when set, the full path otherwise.
    snprintf(button, sizeof(button), "%s###fontfile", font->name_part ? font->name_part : font->path);
    if (ImGui::Button(button)) {
        char path[kSettingsPathSize];
        if (app->hooks->show_open_file_dialog(app, "Open Font (TTF)", 0, "Font File", "*.ttf", path, sizeof(path)))
            FontSettingSetPath(font, path);
    }
    // The frame driver draws another font file, or the built-in font, in place of a file that failed to
    // load; the system's default font missing is no fault of the user's choice.
    bool built_in = default_font && font->font == default_font;
    // The note appears when another file substitutes for the chosen one, or when the setting's
    // font is the default font passed in.
    if (font->substitute || built_in) {
        ImGui::SameLine();
        if (!font->default_missing) ImGui::TextColored(ImVec4(1.0f, 0.0f, 0.0f, 1.0f), "Unable to load font");
        else ImGui::TextDisabled("not installed:");
        ImGui::SameLine();
        if (font->substitute) ImGui::TextDisabled("%s is used", SourceFileNamePart(font->substitute));
        else if (font->default_missing) ImGui::TextDisabled("the built-in font is used");
        else ImGui::NewLine();
    }
    // The size field is disabled while the built-in default font stands in.
    ImGui::BeginDisabled(built_in);
    if (ImGui::InputInt("Size (px)", &font->size, 1, 100, ImGuiInputTextFlags_EnterReturnsTrue)) {
        // The size is clamped only when Enter confirms it, then the rebuild flag is raised.
        font->size = clamp_i32(font->size, kFontSizeMin, kFontSizeMax);
        font->rebuild = 1;
    }
    ImGui::EndDisabled();
    ImGui::PopID();
}
