#pragma once
// Small widgets that the menus, the toolbar and several windows share.
#include "foundation/types.h"

struct AppState;
struct FontSetting;
struct ImFont;
struct ImGuiInputTextCallbackData;
struct MenuItemState;

// Character filter of the layout-name fields: refuses '"', '*', '/', ':', '<', '>', '?', '\' and '|'
// (non-zero), accepts every other character.
int FileNameCharFilter(ImGuiInputTextCallbackData* data);
// True for the characters FileNameCharFilter refuses.
bool FileNameCharRefused(unsigned int c);
// A menu item from its table entry; false when it is not shown or was not clicked.
bool MenuItemFromState(const MenuItemState& item);
// A check box over a u8 flag; true when clicked.
bool CheckboxU8(const char* label, u8* flag);

// The font row of the Style menu: the label, a button with the font file's name that opens the font
// file dialog (a chosen file becomes the setting's path and the fonts are rebuilt), "Unable to load
// font" in red while the setting uses the default font in place of its file, and the "Size (px)"
// field (typed values taken on Enter, clamped to 4..72; a change rebuilds the fonts), drawn disabled
// while the file failed.
void DrawFontPicker(AppState* app, const char* label, FontSetting* font, ImFont* default_font);
