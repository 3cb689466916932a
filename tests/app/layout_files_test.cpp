// Layout files: their names, the scan of the settings folder, saving and loading a layout, and the
// default layout.
#include <gtest/gtest.h>

#include <string>

#include "app/app_frame.h"
#include "app/layout_files.h"
#include "app/settings_handler.h"
#include "tests/app/app_fixture.h"
#include "tests/app/test_folder.h"
#include "ui/areas/area_host.h"

namespace {

// The table shows the form a name must have to take a slot: lower-case "layout", a slot number, a
// dot, a name that may be empty or hold dots, and ".ini" as the last extension; anything else is
// refused and the row checks only the return value.
TEST(LayoutFileNames, WhichNamesTakeASlot) {
    struct {
        const char* name;
        bool taken;
        u32 slot;
        const char* slot_name;
    } table[] = {
        {"layout3.Debug.ini", true, 3, "Debug"},
        {"layout5.a.b.ini", true, 5, "a.b"},  // the name runs to the last dot
        {"layout7..ini", true, 7, ""},        // an empty name
        {"Layout4.x.ini", false, 0, nullptr},  // "layout" in lower case only
        {"layoutx.x.ini", false, 0, nullptr},
        {"layout1x.ini", false, 0, nullptr},
        {"layout2.x.txt", false, 0, nullptr},
        {"layout2.x.ini.bak", false, 0, nullptr},
        {"layout2.ini", false, 0, nullptr},  // no name part between the dots
        {"imgui180.ini", false, 0, nullptr},
    };
    // Each row gets fresh zeroed slots, so a name taken by one row cannot show up as a used slot
    // in the next.
    for (const auto& row : table) {
        LayoutSlot slots[kLayoutSlotCount] = {};
        EXPECT_EQ(LayoutRegisterFileName(slots, row.name), row.taken) << row.name;
        if (!row.taken) continue;
        // A taken name marks the slot its number picks as used and copies the part between the
        // number's dot and the last dot, e.g. "layout5.a.b.ini" puts "a.b" in slot 5.
        EXPECT_EQ(slots[row.slot].used, 1) << row.name;
        EXPECT_STREQ(slots[row.slot].name, row.slot_name) << row.name;
    }
    // The length limit of the name part: 63 characters are taken and 64 are refused.
    LayoutSlot slots[kLayoutSlotCount] = {};
    EXPECT_TRUE(LayoutRegisterFileName(slots, ("layout1." + std::string(63, 'n') + ".ini").c_str()));
    EXPECT_FALSE(LayoutRegisterFileName(slots, ("layout2." + std::string(64, 'n') + ".ini").c_str()));
    // A refused name leaves its slot unused, so the number alone takes nothing.
    EXPECT_EQ(slots[2].used, 0);
}

// Makes an empty file of that name in the folder; a failing ASSERT in a void helper returns only
// from the helper, though the test still fails.
void Touch(const TestFolder& folder, const char* name) {
    FILE* f = fopen(folder.file(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
}

// Every slot starts as a used "stale" one, so the scan has to reset each slot to unused with the
// name "Layout<n>" before it registers the files it finds.
TEST(LayoutFileNames, TheScanResetsTheSlotsAndTakesTheFolder) {
    TestFolder folder;
    // Two of the five names are valid; the others differ by the prefix's case, the prefix itself
    // or the extension, and must be skipped.
    for (const char* name : {"layout3.Debug.ini", "Layout4.x.ini", "layout5.a.b.ini", "imgui180.ini", "layout6.c.txt"})
        Touch(folder, name);
    LayoutSlot slots[kLayoutSlotCount];
    for (LayoutSlot& s : slots) {
        strcpy(s.name, "stale");
        s.used = 1;
    }
    LayoutScanFiles(slots, folder.path.c_str());
    for (u32 i = 0; i < kLayoutSlotCount; i++) {
        if (i == 3) {
            EXPECT_STREQ(slots[i].name, "Debug");
        } else if (i == 5) {
            EXPECT_STREQ(slots[i].name, "a.b");
        } else {
            EXPECT_EQ(slots[i].used, 0) << i;
            EXPECT_EQ(std::string(slots[i].name), "Layout" + std::to_string(i));
        }
    }
    // Only the two files with valid names mark slots as used; the reset cleared all the others.
    EXPECT_EQ(slots[3].used + slots[5].used, 2);
    // Without a settings folder only the reset happens.
    LayoutScanFiles(slots, "");
    // The empty folder still resets slot 3, which the scan before had filled.
    EXPECT_EQ(slots[3].used, 0);
    EXPECT_STREQ(slots[3].name, "Layout3");
}

using Layouts = AppTest;

// A layout holds which windows are shown, the area each is docked in and the split positions; the
// style is application-wide and must neither be written nor come back on load.
TEST_F(Layouts, SaveThenLoadRestoresTheWindowsAndTheirAreas) {
    TestFolder folder;
    // The scan first resets the slots for this folder, so slot 2 starts unused before the save.
    LayoutScanFiles(settings->layout_slots, folder.path.c_str());
    strcpy(settings->layout_slots[2].name, "Mine");
    settings->output_window.ShowWnd = 0;
    app->memory_windows[1].ShowWnd = 1;
    app->disassembly.ShowWnd = 1;
    AreaWindowSetArea(&g_AreaHosts, "Memory 2", kAreaLowerLeft);
    g_AreaHosts.splits.lower_right = 0.6f;
    settings->UiStyle = 2;  // application-wide: not in a layout
    // Saving slot 2 under the name "Mine" writes "layout2.Mine.ini", marks the slot used and sets
    // the application flag.
    ASSERT_TRUE(LayoutSave(settings, folder.path.c_str(), 2));
    EXPECT_EQ(settings->layout_slots[2].used, 1);
    EXPECT_EQ(settings->application_flag, 1);
    std::string text;
    // Carriage returns are dropped so the section checks below match whichever line ending the
    // file was written with.
    for (char c : folder.read("layout2.Mine.ini"))
        if (c != '\r') text += c;
    EXPECT_EQ(text.find("[Kestrune][Style]"), std::string::npos);
    EXPECT_EQ(text.find("[Kestrune][WindowPos]"), std::string::npos);
    EXPECT_NE(text.find("[Kestrune][OutputWindow]\nShowWnd=0\n"), std::string::npos);

    // Another arrangement, then the saved layout back.
    LayoutApplyDefault(app, settings);
    // The style is changed after the default layout so that the load is shown to leave it at 1.
    settings->UiStyle = 1;
    EXPECT_EQ(settings->output_window.ShowWnd, 1);
    // The default layout puts "Memory 2" in the lower right, so the later lower-left result can
    // only come from the file.
    EXPECT_EQ(AreaWindowArea(&g_AreaHosts, "Memory 2"), (u32)kAreaLowerRight);
    // A load goes through the shell's request, read with the shell's settings folder; the request
    // is reset to -1 once it is handled.
    g_AppShell.layout_load_request = 2;
    strcpy(g_AppShell.settings_folder, folder.path.c_str());
    AppApplyLayoutRequests(app, &g_AppShell);
    EXPECT_EQ(g_AppShell.layout_load_request, -1);
    EXPECT_EQ(settings->output_window.ShowWnd, 0);
    EXPECT_EQ(app->memory_windows[1].ShowWnd, 1);
    EXPECT_EQ(app->disassembly.ShowWnd, 1);
    EXPECT_EQ(AreaWindowArea(&g_AreaHosts, "Memory 2"), (u32)kAreaLowerLeft);
    EXPECT_FLOAT_EQ(g_AreaHosts.splits.lower_right, 0.6f);
    EXPECT_EQ(settings->UiStyle, 1);
}

// The request names a slot marked used whose file is not in the folder: the slot is freed and the
// request still consumed, so it is not tried again next time.
TEST_F(Layouts, AMissingFileFreesItsSlotAndTheRequestIsConsumed) {
    TestFolder folder;
    strcpy(g_AppShell.settings_folder, folder.path.c_str());
    settings->layout_slots[4].used = 1;
    strcpy(settings->layout_slots[4].name, "Gone");
    g_AppShell.layout_load_request = 4;
    AppApplyLayoutRequests(app, &g_AppShell);
    EXPECT_EQ(settings->layout_slots[4].used, 0);
    EXPECT_EQ(g_AppShell.layout_load_request, -1);
    // Without a settings folder nothing is saved or loaded.
    EXPECT_FALSE(LayoutSave(settings, "", 1));
    EXPECT_FALSE(LayoutLoad(settings, "", 1));
}

// Slot 1 is saved under two names, leaving both files; deleting removes only the file of the name
// it was last saved under, then gives the slot back its default name and frees it.
TEST_F(Layouts, DeleteRemovesTheFileOfTheCurrentNameAndResetsTheSlot) {
    TestFolder folder;
    strcpy(settings->layout_slots[1].name, "Old");
    ASSERT_TRUE(LayoutSave(settings, folder.path.c_str(), 1));
    strcpy(settings->layout_slots[1].name, "New");
    ASSERT_TRUE(LayoutSave(settings, folder.path.c_str(), 1));
    LayoutDelete(settings->layout_slots, folder.path.c_str(), 1);
    EXPECT_EQ(GetFileAttributesA(folder.file("layout1.New.ini").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA(folder.file("layout1.Old.ini").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_STREQ(settings->layout_slots[1].name, "Layout1");
    EXPECT_EQ(settings->layout_slots[1].used, 0);
}

// The name is changed without a save; deleting still removes the file saved under "Kept" and
// clears the slot's file name, so the file name, not the shown name, decides which file goes.
TEST_F(Layouts, DeleteAfterARenameRemovesTheSavedFile) {
    TestFolder folder;
    strcpy(settings->layout_slots[6].name, "Kept");
    ASSERT_TRUE(LayoutSave(settings, folder.path.c_str(), 6));
    strcpy(settings->layout_slots[6].name, "Renamed");
    LayoutDelete(settings->layout_slots, folder.path.c_str(), 6);
    EXPECT_EQ(GetFileAttributesA(folder.file("layout6.Kept.ini").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_STREQ(settings->layout_slots[6].name, "Layout6");
    EXPECT_EQ(settings->layout_slots[6].file_name[0], 0);
    LayoutScanFiles(settings->layout_slots, folder.path.c_str());
    // The rescan finds no file for slot 6, which proves the file is gone and not just the slot
    // reset.
    EXPECT_EQ(settings->layout_slots[6].used, 0) << "the deleted layout does not come back";
}

// A name with bytes outside ASCII must survive the file name: the scan reads it back byte for
// byte, and a load still finds the file after the shown name changes.
TEST_F(Layouts, ANameOutsideAsciiSavesScansAndLoads) {
    TestFolder folder;
    // The literal is split in two because a hex escape takes every hex digit that follows it, and
    // the next letter 'b' is one.
    strcpy(settings->layout_slots[7].name, "D\xC3\xA9" "bogage");
    settings->output_window.ShowWnd = 0;
    ASSERT_TRUE(LayoutSave(settings, folder.path.c_str(), 7));
    LayoutScanFiles(settings->layout_slots, folder.path.c_str());
    ASSERT_EQ(settings->layout_slots[7].used, 1);
    EXPECT_STREQ(settings->layout_slots[7].name, "D\xC3\xA9" "bogage");
    settings->output_window.ShowWnd = 1;
    // Loaded by the name it was found under, also after the menu's name was edited.
    strcpy(settings->layout_slots[7].name, "edited");
    // The load uses the file name found by the scan; the shown name "edited" matches no file.
    ASSERT_TRUE(LayoutLoad(settings, folder.path.c_str(), 7));
    EXPECT_EQ(settings->output_window.ShowWnd, 0);
}

// On a first run the default layout is built, first_run goes to 0 and a pending load request is
// dropped, so the default is not overwritten in the same pass.
TEST_F(Layouts, TheFirstRunBuildsTheDefaultLayoutOnce) {
    // Each window starts in the opposite state to the default, so every expectation below proves
    // the default set it.
    for (WatchWindow& w : app->watch_windows) w.ShowWnd = 1;
    settings->registers_window.ShowWnd = 1;
    settings->threads_window.ShowWnd = 0;
    AreaWindowSetArea(&g_AreaHosts, "Threads", kAreaSource);
    g_AppShell.first_run = 1;
    g_AppShell.layout_load_request = 3;  // the first run wins; the request is dropped
    AppApplyLayoutRequests(app, &g_AppShell);
    EXPECT_EQ(g_AppShell.first_run, 0);
    EXPECT_EQ(g_AppShell.layout_load_request, -1);
    EXPECT_EQ(settings->threads_window.ShowWnd, 1);
    EXPECT_EQ(settings->modules_window.ShowWnd, 1);
    EXPECT_EQ(settings->call_stack_window.ShowWnd, 1);
    EXPECT_EQ(settings->output_window.ShowWnd, 1);
    EXPECT_EQ(app->breakpoints_window_shown, 1);
    EXPECT_EQ(settings->registers_window.ShowWnd, 0);
    EXPECT_EQ(app->disassembly.ShowWnd, 0);
    // Only the first watch window is shown; the comparison with i == 0 expects 1 for index 0 and 0
    // for the rest.
    for (u32 i = 0; i < kWatchWindowCount; i++) EXPECT_EQ(app->watch_windows[i].ShowWnd, i == 0) << i;
    for (const MemoryWindow& m : app->memory_windows) EXPECT_EQ(m.ShowWnd, 0);
    EXPECT_EQ(AreaWindowArea(&g_AreaHosts, "Threads"), (u32)kAreaLowerLeft);
    EXPECT_EQ(AreaWindowArea(&g_AreaHosts, "Registers"), (u32)kAreaLowerRight);
    EXPECT_EQ(AreaWindowArea(&g_AreaHosts, "Watch 8"), (u32)kAreaLowerRight);
    EXPECT_EQ(AreaWindowArea(&g_AreaHosts, "Disassembly"), (u32)kAreaDisassembly);
    // A source window's area comes from its name with the part after "###", which ends up in the
    // source area.
    EXPECT_EQ(AreaWindowArea(&g_AreaHosts, "main.c###002"), (u32)kAreaSource);
    EXPECT_FLOAT_EQ(g_AreaHosts.splits.lower, 0.35f);
}

}  // namespace
