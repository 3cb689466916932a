// The Session menu: its configuration editor driven through the menu (add, edit, delete, the order and
// the current configuration), the round trip of everything it edits through a session file, the
// environment as the launch reads it, the recent sessions, New, the new-session expressions, Exit, and
// starting a configuration without a command or with a missing one.
#include <windows.h>

#include <string>
#include <vector>

#include "controller_run_support.h"
#include "session/controller/debug_controller.h"
#include "session/files/session_file.h"
#include "session/model/session_text.h"
#include "tests/ui/imgui_harness.h"
#include "ui/menus/menu_items.h"
#include "ui/menus/run_actions.h"
#include "ui/menus/session_menu.h"

namespace {

// The menu bar with only the Session menu, as the main menu draws it.
std::function<void()> SessionMenuBody(AppState* app) {
    // Returned as a frame body so the harness can draw the same menu bar on every frame it runs;
    // EndMenuBar is called only when BeginMenuBar opened the bar, while the menu host is closed in
    // either case.
    return [app] {
        BeginMenuHost();
        if (ImGui::BeginMenuBar()) {
            DrawSessionMenu(app);
            ImGui::EndMenuBar();
        }
        EndMenuHost();
    };
}

std::string TempPath(const char* name) {
    char folder[MAX_PATH];
    GetTempPathA(sizeof(folder), folder);
    return std::string(folder) + name;
}

// Each test drives the Session menu through ui, drawing body on every frame; app, settings and
// hooks come from SessionTest.
class SessionMenuTest : public SessionTest {
protected:
    // Clicks "Session" only when its popup is not already drawn, so calling Open with the menu
    // still open keeps it open instead of toggling it shut.
    void Open() {
        ui.Frame(body);
        if (!ImGuiHarness::Window("##Menu_00")) ASSERT_TRUE(ui.Click("Session", body, "DockSpace"));
        ASSERT_NE(ImGuiHarness::Window("##Menu_00"), nullptr);
    }
    // Types into a field of the menu (its whole text replaced).
    void TypeInto(const char* field, const char* text) {
        Open();
        ASSERT_TRUE(ui.Click(field, body, "##Menu_00")) << field;
        ui.Press('A', body, true);
        // With the whole text selected, typing nothing would leave it in place, so an empty text
        // is made by deleting the selection instead.
        if (!text[0]) {
            ui.Press(VK_DELETE, body);
        } else {
            ui.Type(text, body);
        }
    }
    // Looks an item up by its label in the open Session popup; tests compare the result with null
    // to check whether a label is drawn at all.
    const ProbedItem* MenuItem(const char* label) { return ui.Item(label, "##Menu_00"); }

    ImGuiHarness ui;
    std::function<void()> body = SessionMenuBody(app);
};

// Starts from an empty session, so the typed name is what creates configuration 0, with the
// defaults checked below.
TEST_F(SessionMenuTest, TypingANameIntoAnEmptySessionMakesItsFirstConfiguration) {
    ASSERT_EQ(app->config_count, 0);
    Open();
    // With no configuration the header has no "(n / m)" counter; the part after ### is the ImGui
    // ID, so the visible text can change while the item keeps its identity.
    ASSERT_NE(MenuItem("Application and Parameters###achr"), nullptr);
    TypeInto("##inam", "Debug build");
    ASSERT_EQ(app->config_count, 1);
    EXPECT_STREQ(app->configs[0].name, "Debug build");
    EXPECT_EQ(app->configs[0].inherit_environment, 0);
    EXPECT_EQ(app->configs[0].break_at_nominal_entry, 1);
    EXPECT_EQ(app->modified, 1);
    // Any edit marks the session modified and asks for the main window's title to be redrawn.
    EXPECT_GT(HookCallCount(hooks, "retitle_main_window"), 0u);
}

TEST_F(SessionMenuTest, EditAddDeleteAndMoveBetweenConfigurations) {
    // Typing a command also derives the directory from it: "C:\work\tool.exe" gives "C:\work".
    TypeInto("##icmd", "C:\\work\\tool.exe");
    TypeInto("##iargs", "--fast \"a b\"");
    ASSERT_EQ(app->config_count, 1);
    EXPECT_STREQ(app->configs[0].command, "C:\\work\\tool.exe");
    EXPECT_STREQ(app->configs[0].derived_directory, "C:\\work");
    EXPECT_STREQ(app->configs[0].arguments, "--fast \"a b\"");
    TypeInto("##inam", "first");

    // "+" copies all but the name and makes the copy current; the header counts.
    Open();
    // With a single configuration there is nothing before it, and the only one cannot be removed.
    EXPECT_TRUE(MenuItem("<")->disabled);
    EXPECT_TRUE(MenuItem(KSTR_GLYPH_DELETE)->disabled) << "the first configuration cannot be deleted";
    ASSERT_TRUE(ui.Click("+", body, "##Menu_00"));
    ASSERT_EQ(app->config_count, 2);
    EXPECT_EQ(app->current_config, 1);
    EXPECT_EQ(app->configs[1].name, nullptr);
    EXPECT_STREQ(app->configs[1].command, "C:\\work\\tool.exe");
    EXPECT_STREQ(app->configs[1].arguments, "--fast \"a b\"");
    EXPECT_STREQ(app->configs[1].derived_directory, "C:\\work");
    // Different pointers mean each configuration owns its strings, so the edit to configuration 1
    // below leaves configuration 0's arguments as they were.
    EXPECT_NE(app->configs[1].command, app->configs[0].command) << "fresh copies";
    Open();
    // Once there are two, the counter is shown 1-based, and ">" is disabled on the last one.
    EXPECT_NE(MenuItem("Application and Parameters (2 / 2)###achr"), nullptr);
    EXPECT_FALSE(MenuItem(KSTR_GLYPH_DELETE)->disabled);
    EXPECT_TRUE(MenuItem(">")->disabled);
    TypeInto("##iargs", "--slow");
    EXPECT_STREQ(app->configs[1].arguments, "--slow");
    EXPECT_STREQ(app->configs[0].arguments, "--fast \"a b\"");

    // "<" goes back; a third one; delete removes the current one.
    Open();
    // The current index goes 1 → 0 → 1; "+" then appends index 2, a copy of index 1 with "--slow",
    // and makes it current; "<" returns to index 1, shown as (2 / 3); deleting it shifts index 2
    // down, so index 1 again holds "--slow" and stays current.
    ASSERT_TRUE(ui.Click("<", body, "##Menu_00"));
    EXPECT_EQ(app->current_config, 0);
    Open();
    ASSERT_TRUE(ui.Click(">", body, "##Menu_00"));
    Open();
    ASSERT_TRUE(ui.Click("+", body, "##Menu_00"));
    ASSERT_EQ(app->config_count, 3);
    Open();
    ASSERT_TRUE(ui.Click("<", body, "##Menu_00"));
    Open();
    EXPECT_NE(MenuItem("Application and Parameters (2 / 3)###achr"), nullptr);
    ASSERT_TRUE(ui.Click(KSTR_GLYPH_DELETE, body, "##Menu_00"));
    ASSERT_EQ(app->config_count, 2);
    EXPECT_STREQ(app->configs[1].arguments, "--slow") << "the third moved into the gap";
    EXPECT_EQ(app->current_config, 1);

    // "+" needs a command.
    TypeInto("##icmd", "");
    // An emptied field is stored as a null pointer, not as an empty string, and without a command
    // there is nothing for "+" to copy.
    EXPECT_EQ(app->configs[1].command, nullptr);
    Open();
    EXPECT_TRUE(MenuItem("+")->disabled);
}

TEST_F(SessionMenuTest, WorkingDirectoryExplicitOrDerived) {
    TypeInto("##icmd", "C:\\work\\tool.exe");
    // Typing a command sets only the derived directory; the explicit working directory stays null
    // until one is typed.
    ASSERT_EQ(app->configs[0].working_directory, nullptr);
    TypeInto("##iwdir", "D:\\data");
    EXPECT_STREQ(app->configs[0].working_directory, "D:\\data");
    // Clearing the explicit one brings the derived one back (shown grey).
    TypeInto("##iwdir", "");
    // Clearing stores null again, and the derived directory from the command is still there to
    // fall back on.
    EXPECT_EQ(app->configs[0].working_directory, nullptr);
    EXPECT_STREQ(app->configs[0].derived_directory, "C:\\work");

    // The buttons take the shell's dialogs' choices.
    hooks.open_dialog_choice = "E:\\tools\\other.exe";
    // The hooks return open_dialog_choice as the dialog's pick and record the dialog's request in
    // questions as '|'-separated fields.
    Open();
    ASSERT_TRUE(ui.Click("...##bcmd", body, "##Menu_00"));
    EXPECT_STREQ(app->configs[0].command, "E:\\tools\\other.exe");
    // Picking a command through the dialog updates the derived directory just as typing one does.
    EXPECT_STREQ(app->configs[0].derived_directory, "E:\\tools");
    EXPECT_EQ(hooks.questions.back(), "Open EXE|64-bit EXE files|*.exe|260");
    hooks.open_dialog_choice = "F:\\runs";
    Open();
    ASSERT_TRUE(ui.Click("...##bwdir", body, "##Menu_00"));
    EXPECT_STREQ(app->configs[0].working_directory, "F:\\runs");
    EXPECT_EQ(hooks.questions.back(), "Select Folder|||260");
}

TEST_F(SessionMenuTest, EverythingTheEditorEditsRoundTripsThroughTheSessionFile) {
    TypeInto("##inam", "release");
    TypeInto("##icmd", "C:\\work\\tool.exe");
    TypeInto("##iargs", "-x 1");
    TypeInto("##iwdir", "C:\\runs");
    Open();
    ASSERT_TRUE(ui.Click("Environment", body, "##Menu_00"));
    // The environment holds lines the launch will skip; it is stored and saved exactly as typed.
    TypeInto("##envvars", "A=1\nB\nC=\n=x\nD=2=3");
    // Both are toggles: from the defaults checked in the first test, inherit goes 0 → 1 and the
    // entry-point break goes 1 → 0.
    ASSERT_TRUE(ui.Click("Inherit from parent", body, "##Menu_00"));
    ASSERT_TRUE(ui.Click("Entry point function", body, "##Menu_00"));
    Open();
    // The copy made by "+" carries the environment and both flags, so only the name and arguments
    // of the second one are edited.
    ASSERT_TRUE(ui.Click("+", body, "##Menu_00"));
    TypeInto("##inam", "second");
    TypeInto("##iargs", "-y");
    Open();
    // Configuration 0 is made current before saving, so the load below checks that the current
    // index is restored as well.
    ASSERT_TRUE(ui.Click("<", body, "##Menu_00"));

    // SessionSave writes to app->session_path, so the path is set first; the load then reads the
    // file back into the same app before the file is removed.
    std::string path = TempPath("kestrune_menus_roundtrip.kstr");
    snprintf(app->session_path, sizeof(app->session_path), "%s", path.c_str());
    ASSERT_TRUE(SessionSave(app));
    ASSERT_TRUE(SessionLoad(app, path.c_str()));
    DeleteFileA(path.c_str());

    ASSERT_EQ(app->config_count, 2);
    EXPECT_EQ(app->current_config, 0);
    const SessionConfig& first = app->configs[0];
    EXPECT_STREQ(first.name, "release");
    EXPECT_STREQ(first.command, "C:\\work\\tool.exe");
    EXPECT_STREQ(first.arguments, "-x 1");
    EXPECT_STREQ(first.working_directory, "C:\\runs");
    EXPECT_STREQ(first.environment, "A=1\nB\nC=\n=x\nD=2=3");
    EXPECT_EQ(first.inherit_environment, 1);
    EXPECT_EQ(first.break_at_nominal_entry, 0);
    EXPECT_STREQ(app->configs[1].name, "second");
    EXPECT_STREQ(app->configs[1].arguments, "-y");
    EXPECT_STREQ(app->configs[1].environment, "A=1\nB\nC=\n=x\nD=2=3");
    EXPECT_EQ(app->configs[1].break_at_nominal_entry, 0);

    // The launch reads the environment as name=value pairs: lines without '=' or without a value are
    // skipped, a name may be empty and a value may hold '='.
    char text[64];
    snprintf(text, sizeof(text), "%s", first.environment);
    EnvironmentPair pairs[8];
    u32 count = DebugParseEnvironment(text, pairs, DebugEnvironmentPairCapacity(first.environment));
    // Tracing the five lines: "A=1" gives (A, 1); "B" has no '='; "C=" has no value; "=x" gives
    // ("", x); "D=2=3" splits at its first '=' into (D, "2=3"), giving three pairs.
    ASSERT_EQ(count, 3u);
    const char* expected[3][2] = {{"A", "1"}, {"", "x"}, {"D", "2=3"}};
    for (u32 i = 0; i < count; i++) {
        EXPECT_STREQ(pairs[i].name, expected[i][0]);
        EXPECT_STREQ(pairs[i].value, expected[i][1]);
    }
}

TEST_F(SessionMenuTest, HeaderAndShortcutTexts) {
    char label[96];
    SessionConfigHeaderLabel(app, label, sizeof(label));
    EXPECT_STREQ(label, "Application and Parameters###achr");
    // Three adds from an empty session give three configurations; current index 1 is shown as "2 /
    // 3".
    for (int i = 0; i < 3; i++) SessionConfigAdd(app);
    app->current_config = 1;
    SessionConfigHeaderLabel(app, label, sizeof(label));
    EXPECT_STREQ(label, "Application and Parameters (2 / 3)###achr");
    char text[24];
    // Indices 0 to 8 map to Ctrl+Shift+1 to Ctrl+Shift+9; any index from 9 up has no shortcut and
    // yields null.
    EXPECT_STREQ(SessionConfigShortcut(0, text, sizeof(text)), "Ctrl+Shift+1");
    EXPECT_STREQ(SessionConfigShortcut(8, text, sizeof(text)), "Ctrl+Shift+9");
    EXPECT_EQ(SessionConfigShortcut(9, text, sizeof(text)), nullptr);
    EXPECT_EQ(SessionConfigShortcut(12, text, sizeof(text)), nullptr);
}

TEST_F(SessionMenuTest, StartRefusesAConfigurationWithoutOrWithAMissingCommand) {
    SessionConfigAdd(app);
    MenuItemState items[kSessionItemCount];
    // Fills one MenuItemState per Session item for the given target state, here with no target.
    SessionMenuItems(app, kTargetNone, items);
    EXPECT_FALSE(items[kSessionStart].enabled);
    // Acting on Start even while it is disabled does nothing: no state change and no output.
    SessionMenuAct(app, kSessionStart);
    EXPECT_EQ(app->target_state, kTargetNone);
    EXPECT_TRUE(hooks.output.empty()) << "no command: nothing is tried";

    // With a command that names no existing file, the start is attempted, fails once with a
    // message box and writes a [FAIL] line to the output.
    ReplaceString(&app->configs[0].command, "C:\\no such folder\\missing.exe");
    SessionMenuAct(app, kSessionStart);
    EXPECT_EQ(app->target_state, kTargetNone);
    ASSERT_EQ(HookCallCount(hooks, "show_failure"), 1u);
    EXPECT_EQ(hooks.questions.back(), "Unable to debug process: executable not found\n");
    ASSERT_FALSE(hooks.output.empty());
    EXPECT_EQ(hooks.output.back(), "[FAIL] executable not found\n");
}

TEST_F(SessionMenuTest, RecentSessionsOpenRemoveAndClear) {
    std::string a = TempPath("kestrune_recent_a.kstr"), b = TempPath("kestrune_recent_b.kstr"),
                gone = TempPath("kestrune_recent_gone.kstr");
    // Each save puts its path at the head of the recent list, and the last one is deleted so that
    // it stays listed but can no longer be opened.
    for (const std::string* path : {&a, &b}) {
        snprintf(app->session_path, sizeof(app->session_path), "%s", path->c_str());
        ASSERT_TRUE(SessionSave(app));
    }
    snprintf(app->session_path, sizeof(app->session_path), "%s", gone.c_str());
    ASSERT_TRUE(SessionSave(app));
    DeleteFileA(gone.c_str());
    // Most recent first: gone, b, a.
    ASSERT_NE(settings->recent_sessions, nullptr);

    // A file that cannot be opened is offered for removal; No keeps it.
    hooks.yes_no_answer = kAnswerNo;
    // The call returns true here even though the file could not be opened; with No the entry stays
    // at the head.
    EXPECT_TRUE(SessionMenuOpenRecent(app, settings->recent_sessions->path));
    EXPECT_EQ(hooks.questions.back(), "\"" + gone + "\" could not be opened. Would you like to remove it from the recent list?");
    hooks.yes_no_answer = kAnswerYes;
    // With Yes now set, picking the missing entry from the Recent submenu removes it, leaving b
    // then a.
    Open();
    ASSERT_TRUE(ui.Click("Recent", body, "##Menu_00"));
    ASSERT_TRUE(ui.Click(gone.c_str(), body, "##Menu_00"));
    std::vector<std::string> left;
    for (RecentSession* node = settings->recent_sessions; node; node = node->next) left.push_back(node->path);
    EXPECT_EQ(left, (std::vector<std::string>{b, a}));

    // Opening one loads it and moves it to the head.
    Open();
    // Opening a from the submenu loads it into app and moves it to the head.
    ASSERT_TRUE(ui.Click(a.c_str(), body, "##Menu_00"));
    EXPECT_STREQ(app->session_path, a.c_str());
    EXPECT_STREQ(settings->recent_sessions->path, a.c_str());

    Open();
    // The confirmation is answered Yes, the answer set before, so the list is emptied to null.
    ASSERT_TRUE(ui.Click("Clear", body, "##Menu_00"));
    EXPECT_EQ(hooks.questions.back(), "Are you sure you want to clear the recent sessions list?");
    EXPECT_EQ(settings->recent_sessions, nullptr);
    Open();
    // An empty list is shown as one disabled "Empty" item.
    const ProbedItem* empty = MenuItem("Empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->disabled);
    DeleteFileA(a.c_str());
    DeleteFileA(b.c_str());
}

TEST_F(SessionMenuTest, NewStartsFromTheNewSessionExpressions) {
    // The stored text holds a whitespace-only line and ends in a line feed; neither becomes a
    // watch, leaving two expressions.
    SessionStoreNewSessionExprs(app, "__locals\n  \ncount, x\n");
    SessionConfigAdd(app);
    // Unmodified, so New asks nothing before replacing the session.
    app->modified = 0;
    SessionMenuAct(app, kSessionNew);
    EXPECT_EQ(app->config_count, 0);
    ASSERT_EQ(app->watch_windows[0].entries.count, 2);
    EXPECT_STREQ(app->watch_windows[0].entries.data[0].expression, "__locals");
    EXPECT_STREQ(app->watch_windows[0].entries.data[1].expression, "count, x");

    // A modified session whose save prompt is cancelled stays as it is.
    SessionConfigAdd(app);
    app->modified = 1;
    // Cancel at the save prompt stops New before anything is cleared.
    hooks.save_answer = kAnswerCancel;
    SessionMenuAct(app, kSessionNew);
    EXPECT_EQ(app->config_count, 1);
}

TEST_F(SessionMenuTest, NewSessionExpressionsAreStoredAsTyped) {
    Open();
    ASSERT_TRUE(ui.Click("Settings", body, "##Menu_00"));
    TypeInto("##autovars", "a\nbb\n");
    // The text is kept with its length, trailing line feed included: "a\nbb\n" is 5 characters.
    EXPECT_EQ(settings->NewSessionExprs.length, 5u);
    EXPECT_EQ(std::string(settings->NewSessionExprs.text, 5), "a\nbb\n");
    TypeInto("##autovars", "z");
    EXPECT_EQ(settings->NewSessionExprs.length, 1u);
    EXPECT_EQ(settings->NewSessionExprs.text[0], 'z');

    // A stored text longer than the field holds is shown but not cut by an edit.
    std::string long_text(kSessionEditBufferSize + 100, 'q');
    SessionStoreNewSessionExprs(app, long_text.c_str());
    Open();
    ASSERT_TRUE(ui.Click("##autovars", body, "##Menu_00"));
    ui.Type("w", body);
    ui.Press(VK_BACK, body);
    EXPECT_EQ(settings->NewSessionExprs.length, long_text.size());
    EXPECT_EQ(std::string(settings->NewSessionExprs.text, settings->NewSessionExprs.length), long_text);
}

TEST_F(SessionMenuTest, ExitAsksToSaveFirst) {
    app->modified = 1;
    // Cancel at the save prompt stops Exit before it posts the quit.
    hooks.save_answer = kAnswerCancel;
    SessionMenuAct(app, kSessionExit);
    EXPECT_EQ(HookCallCount(hooks, "post_quit"), 0u);
    // Unmodified, Exit posts the quit without asking.
    app->modified = 0;
    Open();
    ASSERT_TRUE(ui.Click("Exit", body, "##Menu_00"));
    EXPECT_EQ(HookCallCount(hooks, "post_quit"), 1u);
}

using SessionMenuRunTest = ControllerRunTest;

TEST_F(SessionMenuRunTest, ExitDetachesAnAttachedProcessSoThatItLivesOn) {
    OutsideProcess outside;
    // The program is started outside the debugger and attached to afterwards; the pause gives it
    // time to start running.
    ASSERT_TRUE(outside.Start(std::string(KESTRUNE_TARGETS_DIR) + "/ctl_program.exe loop 4000"));
    Sleep(300);
    // The attach call returns 0 on success.
    ASSERT_EQ(DebugAttachToProcessId(app, outside.info.dwProcessId, 0), 0u);
    ASSERT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    // Right after the attach the target may be stopped or already running; either state is
    // accepted.
    ASSERT_TRUE(WaitForStop() || app->target_state == kTargetRunning);
    SessionMenuAct(app, kSessionExit);
    EXPECT_EQ(app->target_state, kTargetNone);
    EXPECT_EQ(HookCallCount(hooks, "post_quit"), 1u);
    // Still running after the debugger let go of it; it ends by itself with its own code.
    EXPECT_EQ(outside.WaitExit(15000), 7u);
}

TEST_F(SessionMenuRunTest, NewWhileDebuggingStartsFromTheNewSessionExpressionsOnceTheTargetEnded) {
    SessionStoreNewSessionExprs(app, "__locals\ncount\n");
    Configure("ctl_program.exe", "loop 30000");
    // The target is launched from the menu and given time to run before New is tried.
    ASSERT_TRUE(RunStartCurrent(app, 0, kRunStartMenu));
    Pump(300);
    ASSERT_NE(app->target_state, kTargetNone);
    // Unmodified, so the only question New asks is whether to stop debugging.
    app->modified = 0;
    // No to "Do you want to stop debugging?" keeps everything.
    hooks.yes_no_answer = kAnswerNo;
    SessionMenuAct(app, kSessionNew);
    Pump(300);
    EXPECT_NE(app->target_state, kTargetNone);
    EXPECT_EQ(app->config_count, 1);

    hooks.yes_no_answer = kAnswerYes;
    SessionMenuAct(app, kSessionNew);
    // The target ends asynchronously, so the reset is checked only after it has gone.
    ASSERT_TRUE(WaitForNoTarget());
    EXPECT_EQ(app->config_count, 0);
    ASSERT_EQ(app->watch_windows[0].entries.count, 2);
    EXPECT_STREQ(app->watch_windows[0].entries.data[0].expression, "__locals");
    EXPECT_STREQ(app->watch_windows[0].entries.data[1].expression, "count");
}

}  // namespace
