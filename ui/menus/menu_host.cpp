/*
 * Holds the shell table g_MenuHost, which starts as kNoHost: no settings folder, null pointers,
 * and operations that do nothing or return false.
 */
#include "ui/menus/menu_host.h"

static bool NoLayoutSave(u32) { return false; }
static void NoLayoutDelete(u32) {}
static void NoDefaultFont(FontSetting*) {}
static void NoReadme(AppState*) {}

static const MenuHost kNoHost = {
    "", nullptr, nullptr, nullptr, NoLayoutSave, NoLayoutDelete, NoDefaultFont, NoReadme,
};

MenuHost g_MenuHost = kNoHost;

const MenuHost* MenuHostDefault() { return &kNoHost; }

bool MenuHostHasSettingsFolder() { return g_MenuHost.settings_folder && g_MenuHost.settings_folder[0]; }
