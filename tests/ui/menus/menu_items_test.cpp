// The menus' and the toolbar's items over the target states, as tables: which items are shown, which
// are enabled, and their shortcut texts.
#include <string>

#include "session/model/session_text.h"
#include "session_fixture.h"
#include "ui/menus/menu_items.h"

namespace {

// One state of the session and its target.
struct Scenario {
    const char* name;
    u32 target_state;
    u8 attached;
    int config;  // 0 none, 1 without a command, 2 with a command
    u8 disassembly_focused;
    u8 source_file;
};

const Scenario kNoConfig = {"no target, no configuration", kTargetNone, 0, 0, 0, 0};
const Scenario kNoCommand = {"no target, configuration without command", kTargetNone, 0, 1, 0, 0};
const Scenario kReady = {"no target, configuration with command", kTargetNone, 0, 2, 0, 0};
const Scenario kStopped = {"stopped, launched", kTargetStopped, 0, 2, 0, 1};
const Scenario kStoppedDisassembly = {"stopped, launched, disassembly focused", kTargetStopped, 0, 2, 1, 1};
const Scenario kRunning = {"running, launched", kTargetRunning, 0, 2, 0, 1};
const Scenario kRunningDisassembly = {"running, launched, disassembly focused", kTargetRunning, 0, 2, 1, 1};
const Scenario kStoppedAttached = {"stopped, attached", kTargetStopped, 1, 0, 0, 0};
const Scenario kRunningAttached = {"running, attached", kTargetRunning, 1, 0, 0, 0};

class MenuItemsTest : public SessionTest {
protected:
    // A fresh session for the next row of a table.
    void Reset() {
        TearDown();
        SetUp();
    }
    void Apply(const Scenario& s) {
        app->target_state = s.target_state;
        app->attached = s.attached;
        if (s.config) {
            SessionConfig* config = SessionConfigAdd(app);
            if (s.config == 2) ReplaceString(&config->command, "C:\\work\\app.exe");
        }
        app->disassembly.last_focused = s.disassembly_focused;
        app->source_files.current = s.source_file ? &app->source_files.records[0] : nullptr;
    }
};

// 'e' shown and enabled, 'd' shown and disabled, '-' not shown; one letter per item in menu order.
std::string Shape(const MenuItemState* items, u32 count) {
    std::string shape;
    for (u32 i = 0; i < count; i++) shape += !items[i].shown ? '-' : (items[i].enabled ? 'e' : 'd');
    return shape;
}

struct Expected {
    const Scenario* scenario;
    const char* shape;
};

TEST_F(MenuItemsTest, ControlMenuOverTargetStates) {
    // Start, Continue, Stop, Stop (Terminate), Stop (Detach), Restart, Break, Step Over (Line), Step Over
    // (Instruction), Step Into (Line), Step Into (Instruction), Step Out, Source Mode.
    const Expected table[] = {
        {&kNoConfig, "d-d--ddededde"},           {&kNoCommand, "d-d--ddededde"},
        {&kReady, "e-d--ddededde"},              {&kStopped, "-e-e-edeeeeee"},
        {&kStoppedDisassembly, "-e-e-eddedeee"}, {&kRunning, "-d-e-eeddddde"},
        {&kRunningDisassembly, "-d-e-eeddddde"}, {&kStoppedAttached, "-e--eddeeeeee"},
        {&kRunningAttached, "-d--ededdddde"},
    };
    for (const Expected& row : table) {
        Reset();
        Apply(*row.scenario);
        MenuItemState items[kControlItemCount];
        ControlMenuItems(app, row.scenario->target_state, items);
        EXPECT_EQ(Shape(items, kControlItemCount), row.shape) << row.scenario->name;
    }
}

TEST_F(MenuItemsTest, ControlMenuLabelsAndShortcuts) {
    Apply(kStopped);
    MenuItemState items[kControlItemCount];
    ControlMenuItems(app, kTargetStopped, items);
    const struct {
        u32 item;
        const char* label;
        const char* shortcut;
    } table[] = {
        {kControlStart, "\xEE\x80\x89Start Debugging", "F5"},
        {kControlContinue, "\xEE\x80\x89" "Continue", "F5"},
        {kControlStop, "\xEE\x80\x8BStop Debugging", "Shift+F5"},
        {kControlStopTerminate, "\xEE\x80\x8BStop Debugging (Terminate)", "Shift+F5"},
        {kControlStopDetach, "\xEE\x80\x8BStop Debugging (Detach)", "Shift+F5"},
        {kControlRestart, "\xEE\x80\x88Restart", "Ctrl+Shift+F5"},
        {kControlBreak, "\xEE\x80\x8A" "Break", "Ctrl+Shift+X"},
        {kControlStepOverLine, "\xEE\x80\x85Step Over (Line)", "F10"},
        {kControlStepOverInstruction, "\xEE\x80\x8FStep Over (Instruction)", nullptr},
        {kControlStepIntoLine, "\xEE\x80\x86Step Into (Line)", "F11"},
        {kControlStepIntoInstruction, "\xEE\x80\x8FStep Into (Instruction)", nullptr},
        {kControlStepOut, "\xEE\x80\x87Step Out", "Shift+F11"},
        {kControlSourceMode, "Source Mode", nullptr},
    };
    for (const auto& row : table) {
        EXPECT_STREQ(items[row.item].label, row.label);
        if (row.shortcut)
            EXPECT_STREQ(items[row.item].shortcut, row.shortcut) << row.label;
        else
            EXPECT_EQ(items[row.item].shortcut, nullptr) << row.label;
    }
    // With the disassembly focused the keys belong to the instruction steps.
    app->disassembly.last_focused = 1;
    ControlMenuItems(app, kTargetStopped, items);
    EXPECT_EQ(items[kControlStepOverLine].shortcut, nullptr);
    EXPECT_STREQ(items[kControlStepOverInstruction].shortcut, "F10");
    EXPECT_EQ(items[kControlStepIntoLine].shortcut, nullptr);
    EXPECT_STREQ(items[kControlStepIntoInstruction].shortcut, "F11");
    // Source Mode's check mark is the setting.
    EXPECT_FALSE(items[kControlSourceMode].checked);
    settings->SourceLock = 1;
    ControlMenuItems(app, kTargetStopped, items);
    EXPECT_TRUE(items[kControlSourceMode].checked);
}

TEST_F(MenuItemsTest, SessionMenuOverTargetStates) {
    // New, Open, Save, Save As, Auto Save, Open Last Session, Attach, Reattach, Detach, Terminate, Start,
    // Stop, Stop (Detach), Stop (Terminate), Restart, Exit.
    const Expected table[] = {
        {&kNoConfig, "eeeeeeeddddd--de"},  {&kNoCommand, "eeeeeeeddddd--de"}, {&kReady, "eeeeeeeddded--de"},
        {&kStopped, "eeeeeeddeed--eee"},   {&kRunning, "eeeeeeddeed--eee"},   {&kStoppedAttached, "eeeeeeddeed-e-de"},
        {&kRunningAttached, "eeeeeeddeed-e-de"},
    };
    for (const Expected& row : table) {
        Reset();
        Apply(*row.scenario);
        MenuItemState items[kSessionItemCount];
        SessionMenuItems(app, row.scenario->target_state, items);
        std::string shape = Shape(items, kSessionItemCount);
        EXPECT_EQ(shape, row.shape) << row.scenario->name;
        // "Attach to Process..." and "Detach" both show Shift+F6; exactly one of them is enabled.
        EXPECT_STREQ(items[kSessionAttach].shortcut, "Shift+F6");
        EXPECT_STREQ(items[kSessionDetach].shortcut, "Shift+F6");
        EXPECT_NE(items[kSessionAttach].enabled, items[kSessionDetach].enabled) << row.scenario->name;
    }
}

TEST_F(MenuItemsTest, SessionMenuNamesTheSaveAndFollowsTheSettings) {
    MenuItemState items[kSessionItemCount];
    SessionMenuItems(app, kTargetNone, items);
    EXPECT_STREQ(items[kSessionSave].label, "Save...");
    EXPECT_STREQ(items[kSessionSave].shortcut, "Ctrl+S");
    EXPECT_STREQ(items[kSessionOpen].shortcut, "Ctrl+Shift+O");
    EXPECT_FALSE(items[kSessionReattach].enabled);
    EXPECT_FALSE(items[kSessionAutoSave].checked);
    snprintf(app->session_path, sizeof(app->session_path), "C:\\work\\a.kstr");
    snprintf(app->last_attached_name, sizeof(app->last_attached_name), "app.exe");
    settings->AutoSaveEnabled = 1;
    settings->OpenLastSessionOnStartup = 1;
    SessionMenuItems(app, kTargetNone, items);
    EXPECT_STREQ(items[kSessionSave].label, "Save");
    EXPECT_TRUE(items[kSessionReattach].enabled);
    EXPECT_TRUE(items[kSessionAutoSave].checked);
    EXPECT_TRUE(items[kSessionOpenLast].checked);
    // Reattaching needs no target.
    app->target_state = kTargetRunning;
    app->attached = 1;
    SessionMenuItems(app, kTargetRunning, items);
    EXPECT_FALSE(items[kSessionReattach].enabled);
}

TEST_F(MenuItemsTest, ToolbarOverTargetStates) {
    // Start or continue, Break, Stop, Restart, Step Into, Step Over, Step Out.
    const Expected table[] = {
        {&kNoConfig, "ddddeed"},         {&kReady, "edddeed"},         {&kStopped, "edeeeee"},
        {&kRunning, "deeeddd"},          {&kStoppedAttached, "ededeee"}, {&kRunningAttached, "deedddd"},
    };
    for (const Expected& row : table) {
        Reset();
        Apply(*row.scenario);
        MenuItemState buttons[kToolbarButtonCount];
        ToolbarButtons(app, row.scenario->target_state, buttons);
        EXPECT_EQ(Shape(buttons, kToolbarButtonCount), row.shape) << row.scenario->name;
    }
}

TEST_F(MenuItemsTest, SourceFileMenuFollowsTheCodeView) {
    // Open, Reload, Find, Find Next, Find Prev, Goto Address, Goto Line.
    const Expected table[] = {
        {&kReady, "edddd-d"},
        {&kStopped, "eeeee-e"},
        {&kStoppedDisassembly, "eeeeee-"},
        {&kRunningDisassembly, "eeeeed-"},
    };
    for (const Expected& row : table) {
        Reset();
        Apply(*row.scenario);
        MenuItemState items[kSourceItemCount];
        SourceFileMenuItems(app, row.scenario->target_state, items);
        EXPECT_EQ(Shape(items, kSourceItemCount), row.shape) << row.scenario->name;
    }
    // The disassembly alone offers Find, but not Find Next or Find Prev.
    Apply(kStoppedDisassembly);
    app->source_files.current = nullptr;
    MenuItemState items[kSourceItemCount];
    SourceFileMenuItems(app, kTargetStopped, items);
    EXPECT_EQ(Shape(items, kSourceItemCount), "ededde-");
    EXPECT_STREQ(items[kSourceOpen].shortcut, "Ctrl-O");
    EXPECT_STREQ(items[kSourceGotoAddress].shortcut, "Ctrl+G");
    EXPECT_STREQ(items[kSourceFindPrev].shortcut, "Shift+F3");
}

}  // namespace
