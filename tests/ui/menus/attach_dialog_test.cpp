// The attach dialog: the selection's moves over the rows the filter passes, the sort orders, the
// list's bound, the real process list under Wine (a helper listed by name, the test itself listed), and
// attaching by keyboard.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controller_run_support.h"
#include "tests/ui/imgui_harness.h"
#include "ui/menus/attach_dialog.h"

namespace {

TEST(AttachSelectionTest, MovesOverThePassingRows) {
    const i32 rows[] = {2, 5, 7};  // the indices that pass the filter
    struct Case {
        const char* name;
        i32 selected;
        bool up, down;
        i32 expected;
    } table[] = {
        {"down without a selection takes the first", -1, false, true, 2},
        {"down moves to the next passing row", 2, false, true, 5},
        {"down stays on the last", 7, false, true, 7},
        {"up moves to the previous passing row", 7, true, false, 5},
        {"up stays on the first", 2, true, false, 2},
        {"up without a selection takes the first", -1, true, false, 2},
        {"a hidden selection moves to the first shown", 3, false, false, 2},
        {"no selection moves to the first shown", -1, false, false, 2},
        {"a shown selection stays", 5, false, false, 5},
    };
    for (const Case& c : table) EXPECT_EQ(AttachSelectionStep(rows, 3, c.selected, c.up, c.down), c.expected) << c.name;
    // Nothing passes: no selection, whatever the keys.
    EXPECT_EQ(AttachSelectionStep(rows, 0, 5, false, false), -1);
    EXPECT_EQ(AttachSelectionStep(rows, 0, -1, true, false), -1);
    EXPECT_EQ(AttachSelectionStep(rows, 0, -1, false, true), -1);
}

ProcessListEntry Entry(u32 id, const char* name) {
    ProcessListEntry entry = {};
    entry.process_id = id;
    snprintf(entry.name, sizeof(entry.name), "%s", name);
    return entry;
}

TEST(ProcessListTest, SortsByNameIgnoringCaseOrById) {
    const ProcessListEntry entries[] = {Entry(30, "b.exe"), Entry(4, "Zeta.exe"), Entry(12, "alpha.exe"),
                                        Entry(9, "Beta.exe")};
    g_ProcessList.sort_by_id = 0;
    ProcessListSet(entries, 4);
    std::vector<std::string> names;
    for (i32 i = 0; i < g_ProcessList.count; i++) names.push_back(g_ProcessList.entries[i].name);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha.exe", "b.exe", "Beta.exe", "Zeta.exe"}));
    EXPECT_EQ(g_ProcessList.selected, -1);
    g_ProcessList.sort_by_id = 1;
    ProcessListSort(&g_ProcessList);
    std::vector<u32> ids;
    for (i32 i = 0; i < g_ProcessList.count; i++) ids.push_back(g_ProcessList.entries[i].process_id);
    EXPECT_EQ(ids, (std::vector<u32>{4, 9, 12, 30}));
    g_ProcessList.sort_by_id = 0;
}

TEST(ProcessListTest, HoldsAtMost1024AndBoundedNames) {
    std::vector<ProcessListEntry> many(1500);
    for (size_t i = 0; i < many.size(); i++) {
        many[i].process_id = static_cast<u32>(i + 1);
        memset(many[i].name, 'n', sizeof(many[i].name));  // no terminator at all
    }
    ProcessListSet(many.data(), static_cast<i32>(many.size()));
    EXPECT_EQ(g_ProcessList.count, kProcessListMax);
    for (i32 i = 0; i < g_ProcessList.count; i++) EXPECT_EQ(strlen(g_ProcessList.entries[i].name), kProcessNameSize - 1);
    ProcessListSet(nullptr, 0);
}

std::string OwnBaseName() {
    char name[MAX_PATH];
    DWORD n = GetModuleBaseNameA(GetCurrentProcess(), nullptr, name, sizeof(name));
    return std::string(name, n);
}

const ProcessListEntry* FindProcess(u32 id) {
    for (i32 i = 0; i < g_ProcessList.count; i++)
        if (g_ProcessList.entries[i].process_id == id) return &g_ProcessList.entries[i];
    return nullptr;
}

TEST(ProcessListTest, RealProcessesUnderWine) {
    // (This Wine runs no 32-bit programs, so the rule that leaves them out cannot be shown here.)
    OutsideProcess helper;
    ASSERT_TRUE(helper.Start(std::string(KESTRUNE_TARGETS_DIR) + "/ctl_program.exe loop 8000"));
    Sleep(500);
    RefreshProcessList();
    ASSERT_GT(g_ProcessList.count, 2);
    EXPECT_EQ(g_ProcessList.selected, -1);
    const ProcessListEntry* listed = FindProcess(helper.info.dwProcessId);
    ASSERT_NE(listed, nullptr);
    EXPECT_STREQ(listed->name, "ctl_program.exe");
    const ProcessListEntry* self = FindProcess(GetCurrentProcessId());
    ASSERT_NE(self, nullptr) << "the debugger lists itself";
    EXPECT_EQ(self->name, OwnBaseName());
    for (i32 i = 1; i < g_ProcessList.count; i++)
        EXPECT_LE(_stricmp(g_ProcessList.entries[i - 1].name, g_ProcessList.entries[i].name), 0) << i;
}

// --- the dialog ----------------------------------------------------------------------------------------------

class AttachDialogTest : public ControllerRunTest {
protected:
    // Opens the dialog in the frame's own scope, as Shift+F6 does.
    void OpenDialog() {
        bool opened = false;
        ui.Frame([&] {
            if (!opened) OpenAttachDialog();
            opened = true;
            ShowAttachToProcessDialog(app);
        });
        ui.Frame(body);
    }
    // The text of the selected row, "" when none is selected.
    std::string SelectedRow() {
        if (g_ProcessList.selected < 0) return "";
        const ProcessListEntry& entry = g_ProcessList.entries[g_ProcessList.selected];
        char row[300];
        snprintf(row, sizeof(row), "%5u %s", entry.process_id, entry.name);
        return row;
    }
    bool DialogOpen() { return ImGuiHarness::Window("Attach to Process") != nullptr; }
    // The filter keeps its text for the life of the program: each test starts from an empty one.
    void ClearFilter() {
        ui.Press('A', body, true);
        ui.Press(VK_BACK, body);
    }

    ImGuiHarness ui;
    std::function<void()> body = [this] { ShowAttachToProcessDialog(app); };
};

TEST_F(AttachDialogTest, FilterKeysSortAndAttachByEnter) {
    // A helper of a name no other test's process has.
    char name[64];
    snprintf(name, sizeof(name), "menus_attach_%lu.exe", GetCurrentProcessId());
    char folder[MAX_PATH];
    GetTempPathA(sizeof(folder), folder);
    std::string copy = std::string(folder) + name;
    ASSERT_TRUE(CopyFileA((std::string(KESTRUNE_TARGETS_DIR) + "/ctl_program.exe").c_str(), copy.c_str(), FALSE));
    OutsideProcess helper;
    ASSERT_TRUE(helper.Start("\"" + copy + "\" loop 20000"));
    Sleep(500);
    OpenDialog();
    ASSERT_TRUE(DialogOpen());
    ClearFilter();
    // Rows are "%5u %s": the id right-aligned in five characters.
    char helper_row[300];
    snprintf(helper_row, sizeof(helper_row), "%5u %s", static_cast<u32>(helper.info.dwProcessId), name);
    ASSERT_NE(ui.Item(helper_row), nullptr);

    // The filter has the keyboard; typing the helper's name leaves it first and selected.
    ui.Type(name, body);
    ui.Frame(body);
    EXPECT_EQ(SelectedRow(), helper_row);
    ui.Press(VK_DOWN, body);
    EXPECT_EQ(SelectedRow(), helper_row) << "the only row stays selected";
    ui.Press(VK_UP, body);
    EXPECT_EQ(SelectedRow(), helper_row);

    // Sorting again clears the selection and disables Attach.
    ASSERT_TRUE(ui.Click("ID", body));
    EXPECT_EQ(g_ProcessList.sort_by_id, 1);
    EXPECT_EQ(g_ProcessList.selected, -1);
    ASSERT_NE(ui.Item("Attach##icmd"), nullptr);
    EXPECT_TRUE(ui.Item("Attach##icmd")->disabled);
    ui.Frame(body);
    EXPECT_EQ(SelectedRow(), helper_row) << "a selection among the shown rows is made again";
    ASSERT_TRUE(ui.Click("Name", body));

    // Enter attaches to the selection: the name is kept for Reattach and event 102 goes out.
    ASSERT_TRUE(ui.Click("Filter", body));
    ui.Frame(body);
    ui.Press(VK_RETURN, body);
    ui.Frame(body);
    EXPECT_FALSE(DialogOpen());
    ASSERT_NE(app->target_state, kTargetNone);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    EXPECT_EQ(app->attached, 1);
    EXPECT_EQ(app->process_id, helper.info.dwProcessId);
    EXPECT_STREQ(app->last_attached_name, name);
    std::vector<u16> codes = EventCodes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), kSessionEventAttached), codes.end());
    EXPECT_TRUE(DebugDetachAndWait(app));
    helper.WaitExit(0);
    TerminateProcess(helper.info.hProcess, 0);
    WaitForSingleObject(helper.info.hProcess, 5000);
    DeleteFileA(copy.c_str());
}

TEST_F(AttachDialogTest, UpAndDownMoveAmongManyRowsAndEscapeCloses) {
    // beta's id is far beyond any process's (the system ignores an id's two low bits, so a small odd id
    // may name a real process).
    const ProcessListEntry entries[] = {Entry(101, "alpha.exe"), Entry(4000000200u, "beta.exe"), Entry(301, "gamma.exe"),
                                        Entry(401, "alpine.exe")};
    bool opened = false;
    ui.Frame([&] {
        if (!opened) ImGui::OpenPopup(kAttachDialogName);
        opened = true;
        ShowAttachToProcessDialog(app);
    });
    g_ProcessList.sort_by_id = 0;
    ProcessListSet(entries, 4);
    ClearFilter();
    ui.Frame(body);
    // Without a key the first shown row is selected.
    EXPECT_EQ(SelectedRow(), "  101 alpha.exe");
    ui.Press(VK_DOWN, body);
    EXPECT_EQ(SelectedRow(), "  401 alpine.exe");
    ui.Press(VK_DOWN, body);
    EXPECT_EQ(SelectedRow(), "4000000200 beta.exe");
    ui.Press(VK_UP, body);
    EXPECT_EQ(SelectedRow(), "  401 alpine.exe");
    // A filter that hides the selection moves it to the first row that remains; clearing keeps it.
    ui.Type("gam", body);
    ui.Frame(body);
    EXPECT_EQ(SelectedRow(), "  301 gamma.exe");
    ui.Press('A', body, true);
    ui.Press(VK_BACK, body);
    ui.Frame(body);
    EXPECT_EQ(SelectedRow(), "  301 gamma.exe");
    // A double click attaches (here to a process that does not exist: the attach reports its failure).
    ASSERT_TRUE(ui.DoubleClick("4000000200 beta.exe", body));
    EXPECT_FALSE(DialogOpen());
    EXPECT_STREQ(app->last_attached_name, "beta.exe");
    EXPECT_EQ(HookCallCount(hooks, "show_failure"), 1u);
    // Escape closes without attaching.
    opened = false;
    ui.Frame([&] {
        if (!opened) ImGui::OpenPopup(kAttachDialogName);
        opened = true;
        ShowAttachToProcessDialog(app);
    });
    ui.Frame(body);
    ASSERT_TRUE(DialogOpen());
    ui.Press(VK_ESCAPE, body);
    ui.Frame(body);
    EXPECT_FALSE(DialogOpen());
    EXPECT_EQ(HookCallCount(hooks, "show_failure"), 1u);
}

}  // namespace
