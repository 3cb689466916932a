// The main menu bar drawn and clicked on a context without a renderer: the bar's height, where the
// status text goes, the Control and Window menus, the Style menu's limits, the layouts, Help, and the
// shortcut text that reads in the normal colour while its item is hovered.
#include <windows.h>

#include <string>
#include <vector>

#include "session/model/session_text.h"
#include "session_fixture.h"
#include "tests/ui/imgui_harness.h"
#include "ui/menus/main_menu.h"
#include "ui/menus/menu_host.h"
#include "ui/menus/menu_items.h"
#include "ui/menus/menu_widgets.h"
#include "ui/menus/status_text.h"

namespace {

// What the shell would do, recorded.
struct FakeShell {
    // Starts at -1 so a test can see that a layout load request was written, the menu storing the
    // slot index.
    i32 layout_load_request = -1;
    u8 first_run = 0;
    ImFont* default_font = nullptr;
    std::vector<u32> saved;
    std::vector<u32> deleted;
    std::vector<FontSetting*> defaulted;
    int readme = 0;
};
// The host callbacks capture nothing, so they reach the fixture's FakeShell through this pointer,
// set in SetUp and cleared in TearDown.
FakeShell* g_shell = nullptr;

class MainMenuTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        g_shell = &shell;
        // Starts from the default host and replaces only the parts the tests record.
        MenuHost host = *MenuHostDefault();
        host.settings_folder = "C:\\settings";
        host.layout_load_request = &shell.layout_load_request;
        host.first_run = &shell.first_run;
        host.default_font = &shell.default_font;
        host.save_layout = [](u32 slot) {
            g_shell->saved.push_back(slot);
            return true;
        };
        host.delete_layout = [](u32 slot) { g_shell->deleted.push_back(slot); };
        host.set_default_font = [](FontSetting* font) { g_shell->defaulted.push_back(font); };
        host.open_readme = [](AppState*) { g_shell->readme++; };
        // g_MenuHost is global, so TearDown puts the default back for later tests.
        g_MenuHost = host;
    }
    void TearDown() override {
        // Restored before g_shell is cleared, so no callback can run through a null pointer after
        // this test.
        g_MenuHost = *MenuHostDefault();
        g_shell = nullptr;
        SessionTest::TearDown();
    }

    // Each frame opens the menu host, draws the bar, records its height and the host window, then
    // closes the host; Body() builds a new function on each call, all alike.
    std::function<void()> Body() {
        return [this] {
            BeginMenuHost();
            bar_height = DrawMainMenuBar(app, app->target_state);
            host_window = ImGui::GetCurrentWindow();
            EndMenuHost();
        };
    }
    // Opens a menu of the bar; its window is "##Menu_00".
    void OpenMenu(const char* name) {
        // A menu left open by an earlier step is closed first (a click on its header would close it).
        if (ImGuiHarness::Window("##Menu_00")) {
            // A press far from any menu, at 1200 by 700, closes the open one.
            ui.MoveMouse(ImVec2(1200.0f, 700.0f));
            ui.io().MouseDown[0] = true;
            ui.Frame(Body());
            ui.io().MouseDown[0] = false;
        }
        ui.Frames(2, Body());
        // The bar's headers are looked up in the "DockSpace" window.
        ASSERT_TRUE(ui.Click(name, Body(), "DockSpace")) << name;
        ASSERT_NE(ImGuiHarness::Window("##Menu_00"), nullptr) << name;
    }
    // Opens a submenu of the open menu by resting the mouse on it; its window is "##Menu_01".
    void OpenSubmenu(const char* name) {
        ASSERT_TRUE(ui.Hover(name, Body(), "##Menu_00")) << name;
        ASSERT_NE(ImGuiHarness::Window("##Menu_01"), nullptr) << name;
    }
    // Counts vertices of one exact colour in a window's draw list; a null window gives 0, and a
    // text glyph adds four vertices.
    static int CountColour(ImGuiWindow* window, ImU32 colour) {
        int n = 0;
        if (!window) return 0;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) n += v.col == colour;
        return n;
    }
    // A right click (press and release) at the position, then a frame for the popup to open.
    void RightClick(ImVec2 position) {
        ui.MoveMouse(position);
        // The right button is held for one frame and released before the two frames that open the
        // popup.
        ui.io().MouseDown[1] = true;
        ui.Frame(Body());
        ui.io().MouseDown[1] = false;
        ui.Frames(2, Body());
    }
    // Clicks a field of the submenu, selects its text and types a new one.
    void Retype(ImGuiID field, const char* text, bool enter) {
        ASSERT_TRUE(ui.ClickId(field, Body()));
        ui.Press('A', Body(), true);
        ui.Type(text, Body());
        if (enter) ui.Press(VK_RETURN, Body());
    }

    ImGuiHarness ui;
    FakeShell shell;
    float bar_height = -1.0f;
    ImGuiWindow* host_window = nullptr;
};

TEST_F(MainMenuTest, BarHeightAndTheStatusTextInTheBarOrAtTheBottom) {
    app->target_state = kTargetStopped;
    app->reason = kStopReasonBreakpoint;
    settings->StatusTextPosTop = 1;
    ui.Frame(Body());
    ASSERT_GT(bar_height, 0.0f);
    // The returned height is the host window's menu bar height.
    EXPECT_EQ(bar_height, host_window->MenuBarHeight());
    // A breakpoint stop paints the status text in the suspended colour inside the bar when the
    // text is at the top, and no lower window exists.
    EXPECT_GT(CountColour(host_window, kStatusColourSuspended), 0);
    EXPECT_EQ(ImGuiHarness::Window("##lowerstat"), nullptr);

    settings->StatusTextPosTop = 0;
    ui.Frame(Body());
    ImGuiWindow* lower = ImGuiHarness::Window("##lowerstat");
    ASSERT_NE(lower, nullptr);
    // The lower window sits one bar height above the bottom of the 1280 by 800 display and spans
    // its full width.
    EXPECT_EQ(lower->Pos.y, 800.0f - bar_height);
    EXPECT_EQ(lower->Size.x, 1280.0f);
    EXPECT_EQ(CountColour(host_window, kStatusColourSuspended), 0);
    EXPECT_GT(CountColour(lower, kStatusColourSuspended), 0);

    // Before any run nothing is painted.
    app->target_state = kTargetNone;
    ui.Frame(Body());
    // CountColour takes a null window, so these checks hold whether or not the lower window is
    // drawn.
    EXPECT_EQ(CountColour(ImGuiHarness::Window("##lowerstat"), kStatusColourSuspended), 0);
    EXPECT_EQ(CountColour(ImGuiHarness::Window("##lowerstat"), kStatusColourCleanExit), 0);
}

TEST_F(MainMenuTest, StatusContextMenusMoveTheTextAndShowThePid) {
    settings->StatusTextPosTop = 1;
    ui.Frame(Body());
    ImRect bar = host_window->MenuBarRect();
    // The status menu opens from a right click 20 pixels from the right end of the bar, at its
    // vertical middle.
    RightClick(ImVec2(bar.Max.x - 20.0f, (bar.Min.y + bar.Max.y) * 0.5f));
    ASSERT_TRUE(ui.Click("Show PID", Body()));
    // Clicking Show PID turns the setting off here.
    EXPECT_EQ(settings->StatusTextShowPID, 0);
    RightClick(ImVec2(bar.Max.x - 20.0f, (bar.Min.y + bar.Max.y) * 0.5f));
    ASSERT_TRUE(ui.Click("Move to Bottom", Body()));
    EXPECT_EQ(settings->StatusTextPosTop, 0);

    // A right click elsewhere on the host opens nothing.
    RightClick(ImVec2(600.0f, 400.0f));
    EXPECT_EQ(ui.Item("Move to Top"), nullptr);

    // The bottom bar has its own: Move to Top.
    ImGuiWindow* lower = ImGuiHarness::Window("##lowerstat");
    ASSERT_NE(lower, nullptr);
    // A right click 40 pixels inside the lower window's left edge, at its vertical middle.
    RightClick(ImVec2(lower->Pos.x + 40.0f, lower->Pos.y + lower->Size.y * 0.5f));
    ASSERT_TRUE(ui.Click("Move to Top", Body()));
    EXPECT_EQ(settings->StatusTextPosTop, 1);
}

TEST_F(MainMenuTest, ControlMenuIsDrawnFromItsTable) {
    app->target_state = kTargetStopped;
    // A configuration with a command is added before the items are listed, so the table is built
    // for that state.
    SessionConfig* config = SessionConfigAdd(app);
    ReplaceString(&config->command, "C:\\work\\app.exe");
    OpenMenu("Control");
    MenuItemState items[kControlItemCount];
    ControlMenuItems(app, kTargetStopped, items);
    // The drawn menu must match the table item by item: hidden ones absent, shown ones disabled
    // exactly when not enabled.
    for (u32 i = 0; i < kControlItemCount; i++) {
        const ProbedItem* drawn = ui.Item(items[i].label, "##Menu_00");
        if (!items[i].shown) {
            EXPECT_EQ(drawn, nullptr) << items[i].label;
            continue;
        }
        ASSERT_NE(drawn, nullptr) << items[i].label;
        EXPECT_EQ(drawn->disabled, !items[i].enabled) << items[i].label;
    }
    const ProbedItem* source_mode = ui.Item("Source Mode", "##Menu_00");
    ASSERT_NE(source_mode, nullptr);
    EXPECT_TRUE(source_mode->checkable);
    EXPECT_FALSE(source_mode->checked);
    ASSERT_TRUE(ui.Click("Source Mode", Body(), "##Menu_00"));
    EXPECT_EQ(settings->SourceLock, 1);
}

TEST_F(MainMenuTest, WindowMenuTogglesAndFocusesWindows) {
    settings->threads_window.ShowWnd = 1;
    OpenMenu("Window");
    const ProbedItem* threads = ui.Item("Threads", "##Menu_00");
    ASSERT_NE(threads, nullptr);
    EXPECT_TRUE(threads->checked);
    ASSERT_TRUE(ui.Click("Threads", Body(), "##Menu_00"));
    EXPECT_EQ(settings->threads_window.ShowWnd, 0);
    // Clicking a checked window hides it and still sets its focus request.
    EXPECT_EQ(settings->threads_window.focus_request, 1);

    OpenMenu("Window");
    ASSERT_TRUE(ui.Click("Disassembly", Body(), "##Menu_00"));
    EXPECT_EQ(app->disassembly.ShowWnd, 1);
    EXPECT_EQ(app->disassembly.requests.request[kTextRequestFocus], 1);

    OpenMenu("Window");
    OpenSubmenu("More");
    // Labels count from 1, so "Watch 3" is index 2 and "Memory 4" index 3.
    ASSERT_TRUE(ui.Click("Watch 3", Body(), "##Menu_01"));
    EXPECT_EQ(app->watch_windows[2].ShowWnd, 1);
    EXPECT_EQ(app->watch_windows[2].focus_request, 1);
    OpenMenu("Window");
    OpenSubmenu("More");
    ASSERT_TRUE(ui.Click("Memory 4", Body(), "##Menu_01"));
    EXPECT_EQ(app->memory_windows[3].ShowWnd, 1);
}

TEST_F(MainMenuTest, StyleFieldsTakeTypedValuesOnEnterWithinTheirLimits) {
    OpenMenu("Window");
    OpenSubmenu("Style");
    ImGuiWindow* style = ImGuiHarness::Window("##Menu_01");
    // The field's id is "Scrollbar Size (px)" then an empty label under the Style submenu window.
    ImGuiID scrollbar = ImGuiHarness::IdPath(style, {"Scrollbar Size (px)", ""});
    ASSERT_NE(ui.ItemById(scrollbar), nullptr);

    Retype(scrollbar, "5", false);
    // Without Enter the scrollbar size keeps its old value of 14; Enter then takes 5, raised to
    // the minimum of 12.
    EXPECT_EQ(settings->ScrollbarSizePx, 14) << "a typed value without Enter is not taken";
    ui.Press(VK_RETURN, Body());
    EXPECT_EQ(settings->ScrollbarSizePx, 12);
    Retype(scrollbar, "100", true);
    // 100 is lowered to the maximum of 48.
    EXPECT_EQ(settings->ScrollbarSizePx, 48);
    // The step buttons act at once.
    ASSERT_TRUE(ui.ClickId(ImGuiHarness::IdPath(style, {"Scrollbar Size (px)", "-"}), Body()));
    EXPECT_EQ(settings->ScrollbarSizePx, 47);

    Retype(ImGuiHarness::IdPath(style, {"Tab Spacing", ""}), "0", false);
    // Tab spacing takes typed values at once, without Enter: 0 is raised to 1, 99 lowered to 60.
    EXPECT_EQ(settings->TextTabSpacing, 1);
    Retype(ImGuiHarness::IdPath(style, {"Tab Spacing", ""}), "99", false);
    EXPECT_EQ(settings->TextTabSpacing, 60);
    Retype(ImGuiHarness::IdPath(style, {"Tool-tip Delay (ms)", ""}), "2500", false);
    // 2500 is lowered to the delay's maximum of 2000.
    EXPECT_EQ(settings->TooltipDelayMs, 2000);

    // The delay is drawn disabled while Evaluate on Hover is off.
    ASSERT_TRUE(ui.Click("Evaluate on Hover", Body(), "##Menu_01"));
    EXPECT_EQ(settings->EvaluateOnHover, 0);
    const ProbedItem* delay = ui.ItemById(ImGuiHarness::IdPath(style, {"Tool-tip Delay (ms)", ""}));
    ASSERT_NE(delay, nullptr);
    EXPECT_TRUE(delay->disabled);

    ASSERT_TRUE(ui.Click("Light", Body(), "##Menu_01"));
    EXPECT_EQ(settings->UiStyle, kUiStyleLight);
    ASSERT_TRUE(ui.Click("Show Toolbar", Body(), "##Menu_01"));
    EXPECT_EQ(settings->ShowToolbar, 1);

    ASSERT_TRUE(ui.Click("Reset to Defaults##txfont", Body(), "##Menu_01"));
    // The text reset also restores tab spacing, hover evaluation, the delay and the text colours,
    // and asks the shell to restore the text font.
    EXPECT_EQ(settings->TextTabSpacing, 4);
    EXPECT_EQ(settings->EvaluateOnHover, 1);
    EXPECT_EQ(settings->TooltipDelayMs, 400);
    EXPECT_FLOAT_EQ(settings->TextForegroundClr[0], 220.0f / 255.0f);
    EXPECT_FLOAT_EQ(settings->TextBackgroundClr[2], 63.0f / 255.0f);
    ASSERT_EQ(shell.defaulted.size(), 1u);
    EXPECT_EQ(shell.defaulted[0], &settings->text_font);
    ASSERT_TRUE(ui.Click("Reset to Defaults##uifont", Body(), "##Menu_01"));
    ASSERT_EQ(shell.defaulted.size(), 2u);
    EXPECT_EQ(shell.defaulted[1], &settings->ui_font);
}

TEST_F(MainMenuTest, FontPickerChoosesAFileAndShowsAFailedOne) {
    ASSERT_TRUE(FontSettingSetPath(&settings->ui_font, "C:\\Windows\\Fonts\\ui.ttf"));
    settings->ui_font.rebuild = 0;
    hooks.open_dialog_choice = "C:\\Fonts\\other.ttf";
    OpenMenu("Window");
    OpenSubmenu("Style");
    // The picker's label is the file name, its id fixed by "###fontfile"; the chosen file comes
    // from the fixture's open-dialog hook.
    ASSERT_TRUE(ui.Click("ui.ttf###fontfile", Body(), "##Menu_01"));
    EXPECT_STREQ(settings->ui_font.path, "C:\\Fonts\\other.ttf");
    EXPECT_STREQ(settings->ui_font.name_part, "other.ttf");
    // A new path asks for the font to be rebuilt.
    EXPECT_EQ(settings->ui_font.rebuild, 1);

    // The frame driver put the default font in place of the file: the size cannot be changed.
    ImFont* built_in = ImGui::GetIO().Fonts->Fonts[0];
    shell.default_font = built_in;
    settings->ui_font.font = built_in;
    ui.Frames(2, Body());
    ImGuiWindow* style = ImGuiHarness::Window("##Menu_01");
    // The size field's id sits under an id pushed from the FontSetting's address inside the Style
    // window.
    ImGuiID size = ImGuiHarness::IdPath(ImGuiHarness::IdOfPointer(style->ID, &settings->ui_font), {"Size (px)", ""});
    ASSERT_NE(ui.ItemById(size), nullptr);
    // When the font in use is the shell's default font, the size field is disabled.
    EXPECT_TRUE(ui.ItemById(size)->disabled);
    settings->ui_font.font = nullptr;
    settings->ui_font.rebuild = 0;
    ui.Frame(Body());
    Retype(size, "100", true);
    // 100 is lowered to kFontSizeMax, and the change asks for a rebuild.
    EXPECT_EQ(settings->ui_font.size, kFontSizeMax);
    EXPECT_EQ(settings->ui_font.rebuild, 1);
}

// What the picker says of a font drawn in place of the setting's: "Unable to load font" in red only for a
// choice of the user's that failed, never for the system's default font that is not installed; the
// substitute's name in grey; the size fixed only for the built-in font.
TEST_F(MainMenuTest, FontPickerSaysWhatIsDrawnInPlaceOfTheSettingsFont) {
    static const char* kSubstitute = "Z:\\fonts\\Mono.ttf";
    ImFont* built_in = ImGui::GetIO().Fonts->Fonts[0];
    shell.default_font = built_in;
    struct {
        const char* what;
        bool substitute;
        bool built_in;
        u8 default_missing;
        bool red;
        bool size_enabled;
    } table[] = {
        {"the file itself", false, false, 0, false, true},
        {"the missing default, a substitute", true, false, 1, false, true},
        {"the missing default, nothing else loads", false, true, 1, false, false},
        {"a choice that failed, a substitute", true, false, 0, true, true},
        {"a choice that failed, nothing else loads", false, true, 0, true, false},
    };
    OpenMenu("Window");
    OpenSubmenu("Style");
    const ImU32 red = IM_COL32(255, 0, 0, 255);
    // Grey is the style's disabled text colour.
    const ImU32 grey = ImGui::GetColorU32(ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
    for (const auto& row : table) {
        ASSERT_TRUE(FontSettingSetPath(&settings->text_font, "C:\\Windows\\Fonts\\lucon.ttf"));
        settings->text_font.rebuild = 0;
        settings->text_font.font = row.built_in ? built_in : nullptr;
        settings->text_font.substitute = row.substitute ? kSubstitute : nullptr;
        settings->text_font.default_missing = row.default_missing;
        ui.Frames(2, Body());
        ImGuiWindow* style = ImGuiHarness::Window("##Menu_01");
        ASSERT_NE(style, nullptr) << row.what;
        // A red 'U' marks "Unable to load font".
        EXPECT_EQ(!GlyphOrigins(style, 'U', red).empty(), row.red) << row.what;
        // "Mono.ttf is used" after the substitute's name.
        EXPECT_EQ(!GlyphOrigins(style, 'M', grey).empty(), row.substitute) << row.what;
        ImGuiID size = ImGuiHarness::IdPath(ImGuiHarness::IdOfPointer(style->ID, &settings->text_font), {"Size (px)", ""});
        ASSERT_NE(ui.ItemById(size), nullptr) << row.what;
        EXPECT_EQ(ui.ItemById(size)->disabled, !row.size_enabled) << row.what;
    }
}

TEST_F(MainMenuTest, SaveLayoutSlotsAndTheLayoutItems) {
    OpenMenu("Window");
    OpenSubmenu("Save Layout");
    ImGuiWindow* layouts = ImGuiHarness::Window("##Menu_01");
    // Each slot's widgets sit under an id pushed from the slot number inside the Save Layout
    // window.
    ImGuiID slot3 = ImGuiHarness::IdOfInt(layouts->ID, 3);
    ASSERT_TRUE(ui.ClickId(ImGuiHarness::IdPath(slot3, {"Save"}), Body()));
    ASSERT_EQ(shell.saved, std::vector<u32>{3});
    // Save calls the shell with the slot and marks the slot used.
    EXPECT_EQ(settings->layout_slots[3].used, 1);

    // A name cannot take the characters a file name cannot hold.
    Retype(ImGuiHarness::IdPath(slot3, {"##layoutinput"}), "De\"b/u:g<>?*|\\", false);
    // The refused characters are dropped as typed, leaving "Debug".
    EXPECT_STREQ(settings->layout_slots[3].name, "Debug");
    ASSERT_TRUE(ui.ClickId(ImGuiHarness::IdPath(slot3, {"Delete"}), Body()));
    EXPECT_EQ(shell.deleted, std::vector<u32>{3});
    // Delete calls the shell, gives the slot back its default name "Layout3" and frees it.
    EXPECT_STREQ(settings->layout_slots[3].name, "Layout3");
    EXPECT_EQ(settings->layout_slots[3].used, 0);
    // A free slot has no file to delete.
    ASSERT_TRUE(ui.ClickId(ImGuiHarness::IdPath(slot3, {"Delete"}), Body()));
    EXPECT_EQ(shell.deleted.size(), 1u);

    // Without a settings folder nothing is saved.
    g_MenuHost.settings_folder = "";
    ASSERT_TRUE(ui.ClickId(ImGuiHarness::IdPath(ImGuiHarness::IdOfInt(layouts->ID, 5), {"Save"}), Body()));
    // With an empty settings folder Save calls nothing and slot 5 stays free.
    EXPECT_EQ(shell.saved.size(), 1u);
    EXPECT_EQ(settings->layout_slots[5].used, 0);

    snprintf(settings->layout_slots[2].name, kLayoutNameSize, "Wide");
    settings->layout_slots[2].used = 1;
    OpenMenu("Window");
    // A used slot appears by name in the Window menu, and clicking it requests that slot's load.
    ASSERT_TRUE(ui.Click("Wide", Body(), "##Menu_00"));
    EXPECT_EQ(shell.layout_load_request, 2);
    OpenMenu("Window");
    ASSERT_TRUE(ui.Click("Restore Default Layout", Body(), "##Menu_00"));
    // Restoring the default layout is asked for by setting first_run.
    EXPECT_EQ(shell.first_run, 1);
}

TEST_F(MainMenuTest, HelpOpensTheReadme) {
    OpenMenu("Help");
    ASSERT_TRUE(ui.Click("Help", Body(), "##Menu_00"));
    EXPECT_EQ(shell.readme, 1);
}

TEST_F(MainMenuTest, HoveredItemsShortcutReadsInTheTextColour) {
    OpenMenu("Session");
    ImU32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    ImGuiWindow* menu = ImGuiHarness::Window("##Menu_00");
    // The mouse rests 50 pixels to the right of the menu, so no item is hovered when the disabled
    // colour is counted.
    ui.MoveMouse(ImVec2(menu->Pos.x + menu->Size.x + 50.0f, menu->Pos.y + 5.0f));
    ui.Frames(2, Body());
    int away = CountColour(ImGuiHarness::Window("##Menu_00"), disabled);
    ASSERT_TRUE(ui.Hover("Open...", Body(), "##Menu_00"));
    int hovered = CountColour(ImGuiHarness::Window("##Menu_00"), disabled);
    // "Ctrl+Shift+O": twelve glyphs of four vertices each leave the disabled colour.
    EXPECT_EQ(away - hovered, 12 * 4);
}

TEST(FileNameCharFilterTest, RefusesWhatAFileNameCannotHold) {
    for (char c : {'"', '*', '/', ':', '<', '>', '?', '\\', '|'}) EXPECT_TRUE(FileNameCharRefused(c)) << c;
    // Non-ASCII code points such as 0xE9 and 0x4E2D are accepted, so the filter takes values wider
    // than a char.
    for (unsigned c : {unsigned('a'), unsigned('Z'), unsigned('0'), unsigned('.'), unsigned('-'), unsigned('_'), unsigned(' '), unsigned('#'), unsigned('('), 0xE9u, 0x4E2Du}) EXPECT_FALSE(FileNameCharRefused(c)) << c;
}

}  // namespace
