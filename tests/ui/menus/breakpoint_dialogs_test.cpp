// The breakpoint dialogs: what OK does in each (overloads listed from the engine of a real run, sizes
// and access kinds of processor breakpoints, a fifth one, addresses typed in hexadecimal), the edited
// breakpoint deleted while its dialog is open, and the fields' bounds.
#include <stdio.h>

#include <string>

#include "bp_test_support.h"
#include "controller_run_support.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "tests/ui/imgui_harness.h"
#include "ui/menus/breakpoint_dialogs.h"
#include "ui/tool_windows/breakpoints_window.h"

namespace {

// The dialogs drawn where the frame driver draws them: outside every window.
std::function<void()> DialogsBody(AppState* app, bool* open) {
    // Each frame stores what ShowBreakpointDialogs returns in *open, so a test reads open after
    // drawing to learn whether a dialog is still up; app and the flag must outlive the returned
    // function.
    return [app, open] { *open = ShowBreakpointDialogs(app); };
}

class BreakpointDialogsTest : public SessionTest {
protected:
    // The request holds the kind plus one, as the run test below also writes it; two frames are
    // drawn before the dialog is required to be open, and a failed ASSERT here only ends this
    // helper, so callers continue unless they check.
    void OpenDialog(u32 kind) {
        app->breakpoint_dialog.open_request = kind + 1;
        ui.Frames(2, body);
        ASSERT_TRUE(open);
    }
    // Scans every window of the current ImGui context and returns the full name of the first
    // active modal, "###" id suffix included; returns an empty string when no modal is up.
    std::string Title() {
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (window->Active && (window->Flags & ImGuiWindowFlags_Modal)) return window->Name;
        return "";
    }
    ImGuiHarness ui;
    bool open = false;
    // The lambda captures the address of this fixture's own open flag, so every frame drawn
    // through body updates it.
    std::function<void()> body = DialogsBody(app, &open);
};

// For kinds 0 to 5, BreakpointKindDialogFlags must set only the flag at the kind's position in the
// order function, source line, address, processor; kinds 4 and 5 match no position, so all four
// flags must be zero for them.
TEST_F(BreakpointDialogsTest, KindFlagsAreOneHot) {
    for (u32 kind = 0; kind < 6; kind++) {
        BreakpointDialogRequest r = BreakpointKindDialogFlags(kind);
        const u8 open[4] = {r.function, r.source_line, r.address, r.processor};
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(open[i], kind == i ? 1 : 0) << kind << " " << i;
    }
}

TEST_F(BreakpointDialogsTest, NewFunctionBreakpointByKeyboard) {
    // There is no target here, so the name is not looked up for overloads and a single Enter makes
    // the breakpoint at once.
    OpenDialog(kBreakpointFunction);
    EXPECT_EQ(Title(), "New Function Breakpoint###wndfnbp");
    // The name field has the keyboard at once; Enter confirms.
    ui.Type("main", body);
    ui.Press(VK_RETURN, body);
    ui.Frames(2, body);
    EXPECT_FALSE(open);
    ASSERT_EQ(app->breakpoints.count, 1);
    const Breakpoint& made = app->breakpoints.data[0];
    EXPECT_EQ(made.kind, kBreakpointFunction);
    EXPECT_STREQ(made.function.name, "main");
    // Zero is the overload_id of a breakpoint made without choosing from an overload list.
    EXPECT_EQ(made.function.overload_id, 0u);
    EXPECT_EQ(made.condition, nullptr);
    ASSERT_FALSE(hooks.events.empty());
    // front() is the first event since the fixture began, so the add must be the first thing
    // posted.
    EXPECT_EQ(hooks.events.front().code, kSessionEventBreakpointAdded);
}

TEST_F(BreakpointDialogsTest, RefusalsKeepWhatWasTypedAndSayWhy) {
    // Made first so the breakpoint count starts at 1 and the source-line case has a breakpoint to
    // load and edit.
    u32 line_id = BreakpointNewSourceLine(app, "C:\\src\\a.c", 12, nullptr, 1)->id;
    struct {
        u32 kind;
        void (*fill)(AppState* app, u32 line_id);
        const char* why;
    } cases[] = {
        {kBreakpointFunction, [](AppState*, u32) {}, "Type the name of a function."},
        {kBreakpointProcessor, [](AppState*, u32) {}, "Type the address to watch, for example &var."},
        // The size the dialog state had before any processor breakpoint was made.
        {kBreakpointProcessor,
         [](AppState* a, u32) {
             snprintf(a->breakpoint_dialog.expression, sizeof(a->breakpoint_dialog.expression), "&g_counter");
             // Set after BreakpointDialogPrepareNew has run, because that call replaces a size of
             // 0 with the default, as the next test shows.
             a->breakpoint_dialog.size = 0;
         },
         "Choose how many bytes to watch: 1, 2, 4 or 8."},
        {kBreakpointAddress, [](AppState*, u32) {}, "Type an address other than 0."},
        {kBreakpointSourceLine,
         [](AppState* a, u32 id) {
             // The source-line case edits the existing breakpoint, so a refused edit is checked to
             // leave its stored line of 12 untouched.
             BreakpointDialogLoad(a, id);
             a->breakpoint_dialog.line = 0;
         },
         "The line must be 1 or more."},
    };
    for (const auto& c : cases) {
        BreakpointDialogPrepareNew(app, c.kind);
        c.fill(app, line_id);
        // The same condition is typed for every case, so each refusal can be checked to leave it
        // as typed.
        snprintf(app->breakpoint_dialog.condition, sizeof(app->breakpoint_dialog.condition), "n > 1");
        // Copied before the dialog opens and compared after the refusal, so any clearing of the
        // expression field by OK would be caught.
        std::string expression = app->breakpoint_dialog.expression;
        OpenDialog(c.kind);
        ASSERT_TRUE(ui.Click("OK##icmd", body)) << c.why;
        ui.Frames(2, body);
        EXPECT_TRUE(open) << c.why;
        ASSERT_NE(app->breakpoint_dialog.refusal, nullptr) << c.why;
        EXPECT_STREQ(app->breakpoint_dialog.refusal, c.why);
        // Holds for every case: the function and processor cases leave the expression empty, the
        // third case keeps "&g_counter".
        EXPECT_EQ(app->breakpoint_dialog.expression, expression) << "nothing typed is cleared: " << c.why;
        EXPECT_STREQ(app->breakpoint_dialog.condition, "n > 1") << c.why;
        // Only the line breakpoint from the start exists; a refused OK adds nothing and a refused
        // edit removes nothing.
        EXPECT_EQ(app->breakpoints.count, 1) << "nothing made: " << c.why;
        EXPECT_EQ(BreakpointFindById(&app->breakpoints, line_id)->source_line.line, 12u);
        // Cancel closes the dialog and forgets the refusal.
        ASSERT_TRUE(ui.Click("Cancel##icmd", body));
        ui.Frames(2, body);
        EXPECT_FALSE(open) << c.why;
        // The refusal pointer must be back to null once the dialog closes, so the next case starts
        // without the previous message.
        EXPECT_EQ(app->breakpoint_dialog.refusal, nullptr);
    }
}

// BreakpointDialogPrepareNew turns the zeroed size into kBreakpointDialogDefaultSize and, here,
// turns read-write access into write.
TEST_F(BreakpointDialogsTest, ANewProcessorBreakpointStartsWithAValidSize) {
    // The dialog state is zeroed at start-up: the first new processor breakpoint gets a size of its own.
    ASSERT_EQ(app->breakpoint_dialog.size, 0u);
    app->breakpoint_dialog.access = kAccessReadWrite;
    BreakpointDialogPrepareNew(app, kBreakpointProcessor);
    EXPECT_EQ(app->breakpoint_dialog.size, kBreakpointDialogDefaultSize);
    EXPECT_EQ(app->breakpoint_dialog.access, kAccessWrite);
    OpenDialog(kBreakpointProcessor);
    // Enter on the empty field is refused, and the field takes the keyboard again for the address.
    ui.Press(VK_RETURN, body);
    ui.Frames(2, body);
    ASSERT_TRUE(open);
    EXPECT_NE(app->breakpoint_dialog.refusal, nullptr);
    ui.Type("&g_counter", body);
    ui.Press(VK_RETURN, body);
    ui.Frames(2, body);
    EXPECT_FALSE(open);
    ASSERT_EQ(app->breakpoints.count, 1);
    EXPECT_EQ(app->breakpoints.data[0].kind, kBreakpointProcessor);
    EXPECT_STREQ(app->breakpoints.data[0].processor.address_expression, "&g_counter");
    // The breakpoint takes the dialog's size, which was kBreakpointDialogDefaultSize, so this also
    // ties that constant to 4.
    EXPECT_EQ(app->breakpoints.data[0].processor.size, 4u);
    // The next one keeps the size last chosen.
    app->breakpoint_dialog.size = 8;
    BreakpointDialogPrepareNew(app, kBreakpointProcessor);
    // A nonzero size survives BreakpointDialogPrepareNew; only the expression is emptied.
    EXPECT_EQ(app->breakpoint_dialog.size, 8u);
    EXPECT_EQ(app->breakpoint_dialog.expression[0], 0);
}

TEST_F(BreakpointDialogsTest, AddressTypedInHexadecimal) {
    OpenDialog(kBreakpointAddress);
    // Ctrl+A selects whatever the address field holds, so the typed digits replace it.
    ui.Press('A', body, true);
    // Digits without a 0x prefix are read as hexadecimal: 7ff6abcd1234 becomes 0x7FF6ABCD1234.
    ui.Type("7ff6abcd1234", body);
    ASSERT_TRUE(ui.Click("OK##icmd", body));
    ASSERT_EQ(app->breakpoints.count, 1);
    EXPECT_EQ(app->breakpoints.data[0].kind, kBreakpointAddress);
    EXPECT_EQ(app->breakpoints.data[0].address.address, 0x7FF6ABCD1234ull);
    // Making a breakpoint from the dialog marks the session as modified.
    EXPECT_EQ(app->modified, 1);
}

TEST_F(BreakpointDialogsTest, ExecuteAccessLocksTheSizeToOneByte) {
    app->breakpoint_dialog.size = 8;
    OpenDialog(kBreakpointProcessor);
    EXPECT_EQ(Title(), "New Processor Breakpoint###wndprbp");
    ASSERT_TRUE(ui.Click("execute", body));
    // One more frame so the size buttons are drawn with the disabled state the new access kind
    // gives them.
    ui.Frame(body);
    EXPECT_EQ(app->breakpoint_dialog.access, kAccessExecute);
    EXPECT_EQ(app->breakpoint_dialog.size, 1u);
    ASSERT_NE(ui.Item("8"), nullptr);
    EXPECT_TRUE(ui.Item("8")->disabled);
    // The disabled 4 button ignores the click: execute keeps the size at one byte.
    ui.Click("4", body);
    EXPECT_EQ(app->breakpoint_dialog.size, 1u);
    ASSERT_TRUE(ui.Click("write", body));
    ui.Frame(body);
    // Going back to write enables the wider sizes again but leaves the size at 1 until one is
    // clicked.
    EXPECT_FALSE(ui.Item("8")->disabled);
    ASSERT_TRUE(ui.Click("8", body));
    EXPECT_EQ(app->breakpoint_dialog.size, 8u);
}

// With the target running, OK is drawn disabled and ProcessorDialogConfirm itself returns false
// without making anything, so neither the button nor a direct call gets round the wait.
TEST_F(BreakpointDialogsTest, ProcessorChangesWaitWhileTheTargetRuns) {
    snprintf(app->breakpoint_dialog.expression, sizeof(app->breakpoint_dialog.expression), "&g_counter");
    app->breakpoint_dialog.size = 4;
    app->target_state = kTargetRunning;
    OpenDialog(kBreakpointProcessor);
    ASSERT_NE(ui.Item("OK##icmd"), nullptr);
    EXPECT_TRUE(ui.Item("OK##icmd")->disabled);
    EXPECT_FALSE(ProcessorDialogConfirm(app));
    EXPECT_EQ(app->breakpoints.count, 0);
    app->target_state = kTargetNone;
    // After the target state changes, one frame is enough for OK to be drawn enabled again.
    ui.Frame(body);
    EXPECT_FALSE(ui.Item("OK##icmd")->disabled);
}

// For each of the four kinds, a breakpoint is loaded into the dialog, deleted under it, and OK
// must then close the dialog without recreating it, posting an event or leaving
// edited_breakpoint_id set.
TEST_F(BreakpointDialogsTest, EditedBreakpointDeletedWhileItsDialogIsOpen) {
    const u32 kinds[] = {kBreakpointFunction, kBreakpointSourceLine, kBreakpointAddress, kBreakpointProcessor};
    for (u32 kind : kinds) {
        u32 id = 0;
        switch (kind) {
        case kBreakpointFunction: id = BreakpointNewFunction(app, "compute", 0, "x > 1")->id; break;
        case kBreakpointSourceLine: id = BreakpointNewSourceLine(app, "C:\\src\\a.c", 12, nullptr, 1)->id; break;
        case kBreakpointAddress: id = BreakpointNewAddress(app, 0x401000, nullptr)->id; break;
        default: id = BreakpointNewProcessor(app, "&g_counter", 4, kAccessWrite, nullptr)->id; break;
        }
        BreakpointDialogLoad(app, id);
        OpenDialog(kind);
        // BreakpointDialogLoad puts the dialog in edit mode, so every title begins with "Edit".
        EXPECT_EQ(Title().compare(0, 4, "Edit"), 0) << kind;
        // A control command deletes it between two frames.
        BreakpointDelete(app, id);
        ui.Frame(body);
        // Counted after the delete and its frame, so only events caused by OK would change the
        // count.
        size_t events = hooks.events.size();
        ASSERT_TRUE(ui.Click("OK##icmd", body)) << kind;
        ui.Frames(2, body);
        EXPECT_FALSE(open) << kind;
        EXPECT_EQ(app->breakpoints.count, 0) << "nothing made in its place, kind " << kind;
        EXPECT_EQ(hooks.events.size(), events) << kind;
        EXPECT_EQ(app->edited_breakpoint_id, 0u);
    }
}

TEST_F(BreakpointDialogsTest, EditingALineAndCancelling) {
    u32 id = BreakpointNewSourceLine(app, "C:\\src\\a.c", 12, nullptr, 1)->id;
    BreakpointDialogLoad(app, id);
    OpenDialog(kBreakpointSourceLine);
    // Source-line dialogs share the "###wndslbp" id between titles, so the window stays the same
    // one whatever its title reads.
    EXPECT_EQ(Title(), "Edit Breakpoint###wndslbp");
    // The condition field has the keyboard; Enter confirms.
    ui.Type("n == 3", body);
    ui.Press(VK_RETURN, body);
    ui.Frames(2, body);
    EXPECT_FALSE(open);
    const Breakpoint* edited = BreakpointFindById(&app->breakpoints, id);
    ASSERT_NE(edited, nullptr);
    EXPECT_STREQ(edited->condition, "n == 3");
    EXPECT_EQ(edited->source_line.line, 12u);
    // An edit posts a changed event, not an added one.
    EXPECT_EQ(hooks.events.back().code, kSessionEventBreakpointChanged);

    // A line below 1 is no line: OK does nothing.
    BreakpointDialogLoad(app, id);
    app->breakpoint_dialog.line = 0;
    EXPECT_FALSE(SourceDialogConfirm(app));
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, id)->source_line.line, 12u);
    // Cancel leaves it as it was and forgets the edited breakpoint.
    OpenDialog(kBreakpointSourceLine);
    ASSERT_TRUE(ui.Click("Cancel##icmd", body));
    // The Cancel click alone clears the edited id; no further frame is needed.
    EXPECT_EQ(app->edited_breakpoint_id, 0u);
}

TEST_F(BreakpointDialogsTest, FieldsAreBounded) {
    OpenDialog(kBreakpointFunction);
    std::string long_name(400, 'f');
    ui.Type(long_name.c_str(), body);
    // Typing 400 characters fills the field to its size less one, the last byte holding the
    // terminator.
    EXPECT_EQ(strlen(app->breakpoint_dialog.function), kBreakpointDialogTextSize - 1);
    // Tab moves the keyboard to the condition field, which the next check relies on.
    ui.Press(VK_TAB, body);
    ui.Frame(body);
    ui.Type(std::string(300, 'c').c_str(), body);
    EXPECT_EQ(strlen(app->breakpoint_dialog.condition), kBreakpointDialogTextSize - 1);
    ui.Press(VK_ESCAPE, body);

    // A condition longer than the field (from a control command) is cut when loaded.
    std::string condition(1000, 'x');
    u32 id = BreakpointNewAddress(app, 0x1000, condition.c_str())->id;
    BreakpointDialogLoad(app, id);
    // BreakpointDialogLoad copies at most the field's size less one of a longer condition.
    EXPECT_EQ(strlen(app->breakpoint_dialog.condition), kBreakpointDialogTextSize - 1);
}

// --- real runs -----------------------------------------------------------------------------------------------

class BreakpointDialogsRunTest : public ControllerRunTest {
protected:
    // Starts the configured program with a step into, waits for it to start and stop, and requires
    // the stop to be inside main so every test begins at the same point.
    void StopAtMain(const char* exe, const char* arguments = nullptr) {
        Configure(exe, arguments);
        DebugStart(app, SessionConfigCurrent(app), 1, nullptr, 0, kRunStartStepIntoMenu);
        EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
        ASSERT_TRUE(WaitForStop()) << RunStateText();
        ASSERT_EQ(FunctionAt(app->stop_mark.address), "main");
    }
    // Counts breakpoints of one kind, scanning the whole list.
    u32 CountKind(u32 kind) {
        u32 n = 0;
        for (i32 i = 0; i < app->breakpoints.count; i++) n += app->breakpoints.data[i].kind == kind;
        return n;
    }
};

TEST_F(BreakpointDialogsRunTest, OverloadsAreListedAndTheTickedOnesMade) {
    ASSERT_NO_FATAL_FAILURE(StopAtMain("session_overloads.exe"));
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;
    snprintf(dialog->function, sizeof(dialog->function), "scale");
    // The first OK lists the three overloads, all ticked, and keeps the dialog open.
    EXPECT_FALSE(FunctionDialogConfirm(app));
    ASSERT_EQ(dialog->show_overloads, 1);
    ASSERT_EQ(dialog->overload_count, 3);
    for (i32 i = 0; i < 3; i++) {
        EXPECT_EQ(dialog->overload_checked[i], 1);
        EXPECT_NE(std::string(dialog->overloads[i].text).find("scale("), std::string::npos) << dialog->overloads[i].text;
    }
    EXPECT_EQ(app->breakpoints.count, 0);

    // Untick one: breakpoints for the other two only, each on its overload and bound.
    dialog->overload_checked[1] = 0;
    // Breakpoints are made in list order for ticked rows only, so rows 0 and 2 give breakpoints 0
    // and 1.
    EXPECT_TRUE(FunctionDialogConfirm(app));
    ASSERT_EQ(app->breakpoints.count, 2);
    EXPECT_EQ(app->breakpoints.data[0].function.overload_id, dialog->overloads[0].key);
    EXPECT_EQ(app->breakpoints.data[1].function.overload_id, dialog->overloads[2].key);
    for (i32 i = 0; i < 2; i++) EXPECT_EQ(app->breakpoints.data[i].resolution, kResolutionBound);
    EXPECT_EQ(dialog->show_overloads, 0);

    // Editing with two ticked: the edited breakpoint takes the first, the second becomes a new one.
    u32 edited = app->breakpoints.data[0].id;
    BreakpointDelete(app, app->breakpoints.data[1].id);
    BreakpointDialogLoad(app, edited);
    // Loading clears the earlier list, so this OK looks the overloads up again with every row
    // ticked.
    EXPECT_FALSE(FunctionDialogConfirm(app));
    dialog->overload_checked[0] = 0;
    // Rows 1 and 2 stay ticked: the edited breakpoint takes row 1 and row 2 becomes a new
    // breakpoint added after it.
    EXPECT_TRUE(FunctionDialogConfirm(app));
    ASSERT_EQ(app->breakpoints.count, 2);
    const Breakpoint* changed = BreakpointFindById(&app->breakpoints, edited);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->function.overload_id, dialog->overloads[1].key);
    EXPECT_EQ(changed->resolution, kResolutionBound);
    const Breakpoint& added = app->breakpoints.data[1];
    EXPECT_NE(added.id, edited);
    EXPECT_EQ(added.function.overload_id, dialog->overloads[2].key);
    EXPECT_EQ(added.resolution, kResolutionBound);
}

TEST_F(BreakpointDialogsRunTest, TypingHidesTheOverloadsAndTheNextOkLooksThemUpAgain) {
    ASSERT_NO_FATAL_FAILURE(StopAtMain("session_overloads.exe"));
    ImGuiHarness ui;
    bool open = false;
    auto body = DialogsBody(app, &open);
    app->breakpoint_dialog.open_request = kBreakpointFunction + 1;
    ui.Frames(2, body);
    ui.Type("scale", body);
    ASSERT_TRUE(ui.Click("OK##icmd", body));
    ASSERT_TRUE(open);
    ASSERT_EQ(app->breakpoint_dialog.show_overloads, 1);
    // One more frame so the overload rows are drawn and can be found by their text.
    ui.Frame(body);
    ASSERT_NE(ui.Item(app->breakpoint_dialog.overloads[0].text), nullptr);
    // Clicking an overload's text toggles its tick, here from ticked to unticked.
    ASSERT_TRUE(ui.Click(app->breakpoint_dialog.overloads[0].text, body));
    EXPECT_EQ(app->breakpoint_dialog.overload_checked[0], 0);
    // Backspace in the name hides the list; the name is looked up again at the next OK.
    ASSERT_TRUE(ui.Click("##icmd", body));
    ui.Press(VK_BACK, body);
    EXPECT_EQ(app->breakpoint_dialog.show_overloads, 0);
    // Typing the e back gives "scale" again, but the list stays hidden until the next OK.
    ui.Type("e", body);
    ASSERT_TRUE(ui.Click("OK##icmd", body));
    EXPECT_EQ(app->breakpoint_dialog.show_overloads, 1);
    EXPECT_EQ(app->breakpoint_dialog.overload_checked[0], 1) << "a new lookup ticks every overload";
    // The second OK makes one breakpoint for each of the three ticked overloads and closes the
    // dialog.
    ASSERT_TRUE(ui.Click("OK##icmd", body));
    ui.Frames(2, body);
    EXPECT_FALSE(open);
    EXPECT_EQ(app->breakpoints.count, 3);
}

// Twelve combinations of three access kinds and four sizes are made and removed one at a time;
// then five write breakpoints are made to fill the four slots and overflow them by one.
TEST_F(BreakpointDialogsRunTest, ProcessorSizesAccessKindsAndTheFifth) {
    ASSERT_NO_FATAL_FAILURE(StopAtMain("ctl_program.exe"));
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;
    const u32 sizes[] = {1, 2, 4, 8};
    const u32 accesses[] = {kAccessWrite, kAccessReadWrite, kAccessExecute};
    for (u32 access : accesses) {
        for (u32 size : sizes) {
            // Execute watches an instruction: the one the target stopped at (names of functions are no values).
            if (access == kAccessExecute)
                snprintf(dialog->expression, sizeof(dialog->expression), "0x%llx",
                         static_cast<unsigned long long>(app->stop_mark.address));
            else
                snprintf(dialog->expression, sizeof(dialog->expression), "&g_counter");
            dialog->size = size;
            dialog->access = access;
            ASSERT_TRUE(ProcessorDialogConfirm(app));
            EXPECT_EQ(dialog->expression[0], 0) << "emptied after OK";
            const Breakpoint& made = app->breakpoints.data[app->breakpoints.count - 1];
            EXPECT_EQ(made.kind, kBreakpointProcessor);
            EXPECT_EQ(made.processor.access_kind, access);
            // For execute the requested size is ignored, so all four of its rounds make a one-byte
            // breakpoint.
            EXPECT_EQ(made.processor.size, access == kAccessExecute ? 1u : size) << "execute watches one byte";
            EXPECT_EQ(made.enabled, 1);
            EXPECT_EQ(made.resolution, kResolutionBound) << size << " " << access;
            // A bound breakpoint has a nonzero resolved address.
            EXPECT_NE(made.resolved_address, 0u);
            // Four slots: each one goes before the next is made.
            BreakpointDelete(app, made.id);
        }
    }
    // Four enabled: a fifth is made, but disabled.
    for (int i = 0; i < 5; i++) {
        snprintf(dialog->expression, sizeof(dialog->expression), "&g_counter");
        dialog->size = 4;
        dialog->access = kAccessWrite;
        ASSERT_TRUE(ProcessorDialogConfirm(app));
    }
    // The twelve from the loop were deleted, so these five are the only processor breakpoints.
    ASSERT_EQ(CountKind(kBreakpointProcessor), 5u);
    const Breakpoint& fifth = app->breakpoints.data[app->breakpoints.count - 1];
    EXPECT_EQ(fifth.enabled, 0);
    EXPECT_EQ(fifth.resolution, kResolutionNotBound);
    EXPECT_EQ(BreakpointCountEnabledProcessor(app), 4u);
    // Enabled by hand while the four hold every slot, it fails: the engine has no free slot.
    u32 fifth_id = fifth.id;
    BreakpointToggleEnabled(app, fifth_id);
    // The toggle does not refuse the fifth: it is tried and its resolution becomes failed.
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, fifth_id)->resolution, kResolutionFailed);

    // Editing one without a target leaves it disabled, an address one stays enabled.
    ASSERT_TRUE(DebugStopAndWait(app));
    u32 first = app->breakpoints.data[0].id;
    BreakpointDialogLoad(app, first);
    // With no target the processor breakpoint cannot be bound, and confirming the edit leaves it
    // disabled.
    ASSERT_TRUE(ProcessorDialogConfirm(app));
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, first)->enabled, 0);
    // BreakpointAddAtAddress returns the new id, where BreakpointNewAddress returns the
    // breakpoint.
    u32 address = BreakpointAddAtAddress(app, 0x401000, nullptr);
    BreakpointDialogLoad(app, address);
    app->breakpoint_dialog.address = 0x402000;
    ASSERT_TRUE(AddressDialogConfirm(app));
    // An address breakpoint stays enabled after an edit without a target and takes the new
    // address.
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, address)->enabled, 1);
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, address)->address.address, 0x402000u);
}

}  // namespace
