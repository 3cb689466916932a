/*
 * Extends the session fixture: it zeroes the shell record and points it at app and settings,
 * resets the areas, makes a headless ImGui and registers the settings handler.
 */
#include "tests/app/app_fixture.h"

#include <string.h>

#include "app/settings_handler.h"
#include "ui/areas/area_host.h"

void AppTest::SetUp() {
    SessionTest::SetUp();
    memset(&g_AppShell, 0, sizeof(g_AppShell));
    g_AppShell.app = app;
    g_AppShell.settings = settings;
    g_AppShell.layout_load_request = -1;
    AreaHostsSetDefault(&g_AreaHosts);
    gui = new HeadlessImGui();
    SettingsRegisterHandler(settings);
}

void AppTest::TearDown() {
    delete gui;
    gui = nullptr;
    SessionTest::TearDown();
}
