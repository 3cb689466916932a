#pragma once
// The program's settings inside the user-interface library's INI file: a settings handler named "Kestrune"
// whose sections are headed "[Kestrune][<name>]", read line by line and written after the library's own.
// Layout files are the same format with the application-wide sections left out.
#include "session/model/app_state.h"
#include "session/settings/settings.h"

struct ImGuiContext;
struct ImGuiSettingsHandler;
struct ImGuiTextBuffer;

// The section written after the 26 of the settings: the areas' split ratios and each window's area.
constexpr u32 kSectionAreas = 27;
constexpr u32 kSettingsSectionCount = 27;

// Limit applied to a hand-edited column count as it is read (the Style menu's limits are in
// session/settings/settings.h).
constexpr i32 kMemoryColumnsMax = 32;

// The section's id (SettingsSection, or kSectionAreas) for its name, 0 for a name it does not know; names
// are matched exactly.
u32 SettingsSectionId(const char* name);

// The handler's functions, as the library calls them. The entry is the section id (null = ignored).
void* SettingsReadOpen(ImGuiContext* context, ImGuiSettingsHandler* handler, const char* name);
void SettingsReadLine(ImGuiContext* context, ImGuiSettingsHandler* handler, void* entry, const char* line);
void SettingsWriteAll(ImGuiContext* context, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out);
// Appends the handler to the current library context, its user data the settings.
void SettingsRegisterHandler(Settings* settings);

// Applies one line of a section to the settings (what the handler does for each line).
void SettingsApplyLine(Settings* settings, u32 section, const char* line);
// Appends every section to the buffer, in their order (without the application-wide ones when the
// settings' application flag is 0).
void SettingsWriteSections(const Settings* settings, ImGuiTextBuffer* out);

// While set, a layout file is being read: its new-session expressions are not added to the ones set.
void SettingsSetReadingLayout(bool reading);

// Reads "#RRGGBB" (either case, anything after ignored) into out with alpha 1; false, out unchanged, for
// any other text.
bool SettingsParseHexColor(const char* text, f32 out[4]);
// The default font: the system fonts folder's "lucon.ttf" at 14 pixels, to be built at the next frame;
// unchanged when the fonts folder is not known.
void SettingsSetDefaultFont(FontSetting* font);
// Whether the path names the default font's file (the fonts folder's "lucon.ttf", case ignored).
bool SettingsIsDefaultFontPath(const char* path);

// The section writers and line readers.
void SettingsWriteStyleSection(ImGuiTextBuffer* out, const Settings* settings);
void SettingsWriteWatchSection(ImGuiTextBuffer* out, const char* section, const WatchWindow* window);
void SettingsWriteMemorySection(ImGuiTextBuffer* out, const char* section, const MemoryWindow* window);
void SettingsReadStyleLine(Settings* settings, const char* line);
void SettingsReadOtherLine(Settings* settings, const char* line);
void SettingsReadWatchLine(WatchWindow* window, const char* line);
void SettingsReadMemoryLine(MemoryWindow* window, const char* line);
void SettingsReadRegistersLine(RegistersWindowState* window, const char* line);
