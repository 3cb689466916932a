// The frame driver's keyboard shortcuts as a dispatcher: keys and modifiers go into the library's input
// record frame by frame, and a recording table of actions shows what each key combination did, with which
// run reason, in which target state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame_shortcuts.h"
#include "app/win32_platform.h"
#include "imgui.h"
#include "tests/app/app_fixture.h"

namespace {

// Each action of kRecorder appends one note here, so a test compares the whole sequence of calls
// its frames made, in order; SetUp and the table loops clear it between checks.
std::vector<std::string> g_calls;
// The answer the recorded save dialog gives: false acts as a cancelled dialog, after which the
// save test expects no "save" note.
bool g_save_dialog_answer = false;

void Note(const std::string& call) { g_calls.push_back(call); }

// Aggregate initialisation fills FrameActions in member order, so each lambda here lands on the
// action at its position, and moving one would pin its note on another action. Numbers go into a
// note in decimal as the driver passed them: "step_over 34 0" means a run reason of 34 and
// by_instruction 0.
const FrameActions kRecorder = {
    [](AppState*, u32 reason, u8 by_instruction) -> u32 {
        Note("step_over " + std::to_string(reason) + " " + std::to_string(by_instruction));
        return 0;
    },
    [](AppState*, u32 reason, u8 by_instruction) -> u32 {
        Note("step_into " + std::to_string(reason) + " " + std::to_string(by_instruction));
        return 0;
    },
    [](AppState*, u32 reason) -> u32 {
        Note("step_out " + std::to_string(reason));
        return 0;
    },
    [](AppState*, u32 reason) -> u32 {
        Note("break " + std::to_string(reason));
        return 0;
    },
    [](AppState*) { Note("terminate"); },
    [](AppState*) { Note("detach"); },
    [](AppState*, u32 reason) { Note("restart " + std::to_string(reason)); },
    [](AppState*, SessionConfig*, u8 entry, u32 reason) {
        Note("start " + std::to_string(entry) + " " + std::to_string(reason));
    },
    [](AppState*, u32 reason, u32 mode) -> u32 {
        // The second number is the mode: F5 on a stopped target is expected to pass reason 42 and
        // mode 0.
        Note("continue " + std::to_string(reason) + " " + std::to_string(mode));
        return 0;
    },
    [](AppState*) { Note("reattach"); },
    [](AppState*) { Note("open_session"); },
    [](AppState*, char*, u32) {
        // The path buffer is left untouched; only the returned answer decides whether a "save"
        // note follows, as SaveAsksForAFileOnlyForAnUnnamedSession checks.
        Note("save_dialog");
        return g_save_dialog_answer;
    },
    [](AppState*) {
        Note("save");
        return true;
    },
    [](AppState*) { Note("open_source_files"); },
    [](AppState*, SourceFile*) { Note("close_source_file"); },
    [](AppState*) { Note("readme"); },
    [](AppState*) { Note("attach_dialog"); },
    [](AppState*) { Note("retitle"); },
    [](AppState*) { return false; },
    [](AppState*) {},
};

// Bit flags so a test can combine modifiers with |, e.g. kCtrl | kShift is 3; Frame turns each bit
// into one of the io.Key* booleans.
enum Mods : u32 { kNone = 0, kCtrl = 1, kShift = 2, kAlt = 4 };

// Swaps the driver's action table for the recorder around each test and drives whole frames with
// keys held, so a test reads which actions ran from g_calls and which dialogs opened from the two
// popup flags.
class Shortcuts : public AppTest {
protected:
    // The base setup runs first and its teardown last, so the saved table is whatever the base
    // left in place and is restored before the base tears down.
    void SetUp() override {
        AppTest::SetUp();
        g_calls.clear();
        g_save_dialog_answer = false;
        // The real table is kept for TearDown; without restoring it the recorder would stay in the
        // global for the tests that run after this fixture.
        saved_actions = g_FrameActions;
        g_FrameActions = kRecorder;
    }
    void TearDown() override {
        g_FrameActions = saved_actions;
        AppTest::TearDown();
    }
    FrameActions saved_actions = {};
    // One frame with these keys held (each pressed this frame unless it was held in the last one).
    void Frame(std::vector<int> keys, u32 mods = kNone, float dt = 1.0f / 60.0f) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = dt;
        // A key counts as pressed only in the frame it goes down after being up, so holding it
        // over several Frame calls gives one press, then repeats.
        for (int k : keys) io.KeysDown[k] = true;
        io.KeyCtrl = (mods & kCtrl) != 0;
        io.KeyShift = (mods & kShift) != 0;
        io.KeyAlt = (mods & kAlt) != 0;
        // FrameShortcutsBeforeRender runs while the frame is open, so any popup it opens can be
        // seen with IsPopupOpen before EndFrame; FrameShortcutsAfterRender runs once the frame has
        // ended.
        ImGui::NewFrame();
        FrameShortcutsBeforeRender(app, &g_AppShell);
        // Read inside the frame, by the "###" ids alone: NewBreakpointDialogs expects Ctrl+B to
        // open the first and Ctrl+P the second.
        popup_wndfnbp = ImGui::IsPopupOpen("###wndfnbp");
        popup_wndprbp = ImGui::IsPopupOpen("###wndprbp");
        ImGui::EndFrame();
        FrameShortcutsAfterRender(app, &g_AppShell);
        // The keys go up before the next frame unless it holds them again (how the messages become these
        // states is the keyboard queue's, tested on its own).
        memset(io.KeysDown, 0, sizeof(io.KeysDown));
        // Modifiers are cleared as well, so a later Frame called without mods runs with none held.
        io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
    }
    // A key pressed in one frame and released in the next, the modifiers held in both.
    void Press(int key, u32 mods = kNone) {
        // The second frame keeps the modifiers: actions that go on a key's release, like the chord
        // windows, see it released with Ctrl still down.
        Frame({key}, mods);
        Frame({}, mods);
    }
    // attached separates the stopped cases of Shift+F5 and Ctrl+Shift+F5: with 1 the table expects
    // detach and no restart, with 0 terminate and restart 17.
    void Target(u32 state, u8 attached = 0) {
        app->target_state = state;
        app->attached = attached;
    }
    // F5, F10 and F11 on a target that is not running start it only with a configuration; the rows
    // without one expect no call.
    void AddConfig() {
        SessionConfig* c = SessionConfigAdd(app);
        c->command = strdup("Z:\\prog.exe");
    }
    bool popup_wndfnbp = false;
    bool popup_wndprbp = false;
};

TEST_F(Shortcuts, RunAndStepKeysByTargetStateWithTheirRunReasons) {
    // One row per key combination: the key, its modifiers, the target's state, whether attached,
    // which code view is active, whether a configuration exists, and the exact notes expected.
    struct {
        int key;
        u32 mods;
        u32 state;
        u8 attached;
        bool disassembly;  // the disassembly is the active code view
        bool config;
        std::vector<std::string> calls;
    } table[] = {
        {VK_F5, kNone, kTargetStopped, 0, false, true, {"continue 42 0"}},
        {VK_F5, kNone, kTargetRunning, 0, false, true, {}},
        {VK_F5, kNone, kTargetNone, 0, false, true, {"start 0 8"}},
        {VK_F5, kNone, kTargetNone, 0, false, false, {}},
        {VK_F10, kNone, kTargetStopped, 0, false, true, {"step_over 34 0"}},
        {VK_F10, kNone, kTargetStopped, 0, true, true, {"step_over 38 1"}},
        {VK_F10, kNone, kTargetRunning, 0, false, true, {}},
        {VK_F10, kNone, kTargetNone, 0, false, true, {"start 1 14"}},
        {VK_F11, kNone, kTargetStopped, 0, false, true, {"step_into 22 0"}},
        {VK_F11, kNone, kTargetStopped, 0, true, true, {"step_into 26 1"}},
        {VK_F11, kNone, kTargetNone, 0, false, true, {"start 1 11"}},
        {VK_F11, kNone, kTargetNone, 0, false, false, {}},
        {VK_F11, kShift, kTargetStopped, 0, false, true, {"step_out 30"}},
        {VK_F11, kShift, kTargetRunning, 0, false, true, {}},
        {VK_F5, kShift, kTargetRunning, 0, false, true, {"terminate"}},
        {VK_F5, kShift, kTargetStopped, 1, false, true, {"detach"}},
        {VK_F5, kShift, kTargetNone, 0, false, true, {}},
        {VK_F5, kCtrl | kShift, kTargetStopped, 0, false, true, {"restart 17"}},
        {VK_F5, kCtrl | kShift, kTargetStopped, 1, false, true, {}},
        {'X', kCtrl | kShift, kTargetRunning, 0, false, true, {"break 47"}},
        {'X', kCtrl | kShift, kTargetStopped, 0, false, true, {}},
        {VK_F1, kNone, kTargetNone, 0, false, true, {"readme"}},
        {'O', kCtrl | kShift, kTargetNone, 0, false, true, {"open_session"}},
        {'O', kCtrl, kTargetNone, 0, false, true, {"open_source_files"}},
        {VK_F6, kShift, kTargetStopped, 0, false, true, {"detach"}},
        {VK_F6, kShift, kTargetNone, 0, false, true, {"attach_dialog"}},
        // With Alt held, no key of the second group acts.
        {VK_F5, kAlt, kTargetStopped, 0, false, true, {}},
        {VK_F10, kAlt, kTargetStopped, 0, false, true, {}},
    };
    // Each row begins from its own state: configurations are freed and at most one added, so rows
    // never pile up configurations.
    for (const auto& row : table) {
        g_calls.clear();
        SessionConfigFreeAll(app);
        if (row.config) AddConfig();
        Target(row.state, row.attached);
        // With the disassembly as the active code view the step keys pass by_instruction 1 and
        // other reasons, e.g. F10 gives step_over 38 1 against 34 0 from the source.
        app->disassembly.last_focused = row.disassembly;
        // Cleared so the check below sees the instruction step itself bring the window up.
        app->disassembly.ShowWnd = 0;
        Press(row.key, row.mods);
        EXPECT_EQ(g_calls, row.calls) << "key " << row.key << " mods " << row.mods << " state " << row.state;
        if (row.disassembly && !row.calls.empty() && row.state == kTargetStopped) {
            // An instruction step brings the disassembly up with the focus.
            EXPECT_EQ(app->disassembly.ShowWnd, 1);
            EXPECT_EQ(app->disassembly.requests.request[kTextRequestFocus], 1);
        }
    }
}

TEST_F(Shortcuts, ALaterRowOfTheSameGroupDoesNotActAfterAnEarlierOne) {
    AddConfig();
    Target(kTargetStopped);
    Press(VK_F1);
    // F1 is pressed afresh here, since Press released it, and blocks F5, F10 and F11 in the same
    // frame: one readme note came from Press, the other from this frame.
    Frame({VK_F1, VK_F5, VK_F10, VK_F11});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"readme", "readme"}));
    g_calls.clear();
    Frame({});
    // F5 ranks before F10 and F11: only continue runs.
    Frame({VK_F5, VK_F10, VK_F11});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"continue 42 0"}));
    g_calls.clear();
    Frame({});
    // F10 before F11: a single step over.
    Frame({VK_F10, VK_F11});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"step_over 34 0"}));
    g_calls.clear();
    Frame({});
    Target(kTargetRunning);
    // Ctrl+Shift+O ranks before Ctrl+Shift+X, which on a running target would otherwise break with
    // reason 47.
    Frame({'O', 'X'}, kCtrl | kShift);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"open_session"}));
    g_calls.clear();
    // The keys go up while Ctrl stays down, so O and S in the next frame are fresh presses with
    // Ctrl already held.
    Frame({}, kCtrl);
    // Ctrl+O comes before Ctrl+S: no save dialog note.
    Frame({'O', 'S'}, kCtrl);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"open_source_files"}));
    g_calls.clear();
    Frame({}, kShift);
    Target(kTargetStopped);
    // On a stopped target that is not attached Shift+F5 terminates, and Shift+F11, which would
    // step out, does not act.
    Frame({VK_F5, VK_F11}, kShift);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"terminate"}));
}

TEST_F(Shortcuts, SaveAsksForAFileOnlyForAnUnnamedSession) {
    Press('S', kCtrl);
    // With no session path the dialog comes first; a cancel skips the save, but the title is still
    // redone.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"save_dialog", "retitle"}));  // cancelled: nothing saved
    g_calls.clear();
    g_save_dialog_answer = true;
    Press('S', kCtrl);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"save_dialog", "save", "retitle"}));
    g_calls.clear();
    // A named session saves straight to its path without asking.
    strcpy(app->session_path, "C:\\s\\proj.kstr");
    Press('S', kCtrl);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"save", "retitle"}));
}

TEST_F(Shortcuts, CtrlShiftDigitChoosesTheConfiguration) {
    AddConfig();
    AddConfig();
    // Digits count from one: '2' picks configuration index 1, marks the session modified and
    // retitles.
    Press('2', kCtrl | kShift);
    EXPECT_EQ(app->current_config, 1);
    EXPECT_EQ(app->modified, 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"retitle"}));
    app->modified = 0;
    g_calls.clear();
    Press('2', kCtrl | kShift);  // already current
    // Neither an already current configuration nor a missing third one changes the index, the
    // modified flag or the title.
    Press('3', kCtrl | kShift);  // no third configuration
    EXPECT_EQ(app->current_config, 1);
    EXPECT_EQ(app->modified, 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Shortcuts, CtrlWClosesTheSourceFileFocusedThisFrame) {
    Press('W', kCtrl);
    // Without a focused source file Ctrl+W does nothing.
    EXPECT_TRUE(g_calls.empty());
    app->source_files.focused = OpenFakeSourceFile("Z:\\a.c", "x\n");
    Press('W', kCtrl);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"close_source_file"}));
}

TEST_F(Shortcuts, ReattachNeedsTheNameOfALastAttachedProcess) {
    // Ctrl+Shift+F6 does nothing until last_attached_name holds a process name.
    Press(VK_F6, kCtrl | kShift);
    EXPECT_TRUE(g_calls.empty());
    strcpy(app->last_attached_name, "server.exe");
    Press(VK_F6, kCtrl | kShift);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"reattach"}));
}

TEST_F(Shortcuts, TheChordOpensAWindowOnTheReleaseOfItsKeyWithinASecond) {
    struct {
        int key;
        u8* shown;
        u8* focus;
    } windows[] = {
        {'B', &app->breakpoints_window_shown, &app->breakpoints_window_focus_request},
        {'C', &settings->call_stack_window.ShowWnd, &settings->call_stack_window.focus_request},
        {'D', &app->disassembly.ShowWnd, &app->disassembly.requests.request[kTextRequestFocus]},
        {'M', &app->memory_windows[0].ShowWnd, &app->memory_windows[0].focus_request},
        {'O', &settings->output_window.ShowWnd, &settings->output_window.focus_request},
        {'R', &settings->registers_window.ShowWnd, &settings->registers_window.focus_request},
        {'T', &settings->threads_window.ShowWnd, &settings->threads_window.focus_request},
        {'U', &settings->modules_window.ShowWnd, &settings->modules_window.focus_request},
        {'K', &app->watch_windows[0].ShowWnd, &app->watch_windows[0].focus_request},
    };
    for (const auto& w : windows) {
        *w.shown = 0;
        *w.focus = 0;
        // Ctrl+L starts the chord; the loop checks it is active again before every window, so each
        // window's key ended the one before.
        Press('L', kCtrl);
        EXPECT_EQ(g_AppShell.chord_active, 1);
        // Pressing the second key changes nothing yet; the window opens on its release in the next
        // frame, which also ends the chord.
        Frame({w.key}, kCtrl);
        EXPECT_EQ(*w.shown, 0) << (char)w.key << ": the press does nothing, the release opens";
        Frame({}, kCtrl);
        EXPECT_EQ(*w.shown, 1) << (char)w.key;
        EXPECT_EQ(*w.focus, 1) << (char)w.key;
        EXPECT_EQ(g_AppShell.chord_active, 0);
    }
    // Ctrl+L, then B within the second opens the Breakpoints window, even over Ctrl+B's own dialog.
    EXPECT_FALSE(popup_wndfnbp);
}

DWORD g_fake_tick = 0;
// The clock the patched seam reads; each chord test sets it before the frames it drives, in
// milliseconds.
DWORD WINAPI FakeTickCount() { return g_fake_tick; }

// Frames slower than the typing: the keys' own message times decide, so a quick Ctrl+L, O still opens the
// Output window, and an O typed 1.2 s after Ctrl+L still does nothing, however the frames fall.
TEST_F(Shortcuts, TheChordGoesByTheTypedTimeWhenFramesAreSlow) {
    // The seams are global, so they are saved and put back at the end; only EXPECT checks come
    // between, and those do not return early.
    Win32PlatformSeams saved = g_win32_seams;
    g_win32_seams.get_tick_count = FakeTickCount;
    struct {
        u32 o_typed_after_ms;
        u32 next_frame_after_ms;
        u8 opens;
    } table[] = {{150, 1400, 1}, {990, 1500, 1}, {1000, 1500, 0}, {1200, 1300, 0}};
    for (const auto& c : table) {
        settings->output_window.ShowWnd = 0;
        memset(g_win32_platform.keyboard.key_down_ms, 0, sizeof(g_win32_platform.keyboard.key_down_ms));
        // The typed time of L; the frame that sees it runs at 50700, 700 ms later, which alone
        // does not end the chord.
        g_win32_platform.keyboard.key_down_ms[(int)'L'] = 50000;
        g_fake_tick = 50700;
        Frame({'L'}, kCtrl, 0.7f);
        EXPECT_EQ(g_AppShell.chord_active, 1);
        g_win32_platform.keyboard.key_down_ms[(int)'O'] = 50000 + c.o_typed_after_ms;
        g_fake_tick = 50000 + c.next_frame_after_ms;
        Frame({'O'}, kCtrl, 0.7f);
        // The release frame is where the window opens, or the chord ends without it.
        Frame({}, kCtrl, 0.7f);
        EXPECT_EQ(settings->output_window.ShowWnd, c.opens) << c.o_typed_after_ms << " ms after Ctrl+L";
        EXPECT_EQ(g_AppShell.chord_active, 0) << c.o_typed_after_ms;
        // A late O is Ctrl+O's own key: it does not reach the chord, so it opens the source files.
        g_calls.clear();
    }
    g_win32_seams = saved;
    // The typed times are cleared so later tests do not find these keys in the record.
    memset(g_win32_platform.keyboard.key_down_ms, 0, sizeof(g_win32_platform.keyboard.key_down_ms));
}

// Slow frames take one key press a frame, so the keys of a chord typed in time may still wait in the keyboard
// queue after its second has passed: while they wait, the chord stays.
TEST_F(Shortcuts, KeysTypedInTimeThatStillWaitKeepTheChord) {
    Win32PlatformSeams saved = g_win32_seams;
    g_win32_seams.get_tick_count = FakeTickCount;
    KeyboardQueue* queue = &g_win32_platform.keyboard;
    *queue = KeyboardQueue{};
    // L is typed at 50000 and its frame runs 300 ms later.
    queue->key_down_ms[(int)'L'] = 50000;
    g_fake_tick = 50300;
    Frame({'L'}, kCtrl, 0.7f);
    // Ctrl is queued at 50200, within the second after L, and no frame takes it before the next
    // check.
    KeyboardQueueKey(queue, ImGui::GetIO(), VK_LCONTROL, true, 50200);  // Ctrl of Ctrl+O, typed in time
    // 51400 is 1.4 s after L, yet the chord stays while the key typed in time still waits.
    g_fake_tick = 51400;
    Frame({}, kCtrl, 0.7f);
    EXPECT_EQ(g_AppShell.chord_active, 1);
    *queue = KeyboardQueue{};
    Frame({}, kCtrl, 0.7f);
    // With the queue empty nothing typed in time remains, so the next frame ends the chord.
    EXPECT_EQ(g_AppShell.chord_active, 0);
    g_win32_seams = saved;
}

TEST_F(Shortcuts, TheChordEndsAfterOneSecondAndWantsCtrlAlone) {
    settings->output_window.ShowWnd = 0;
    Press('L', kCtrl);
    // Counted by frame time: Press took two frames of 1/60 s, and these two of 0.6 s bring the
    // total to 1.2 s.
    Frame({}, kCtrl, 0.6f);
    Frame({}, kCtrl, 0.6f);  // 1.2 s since Ctrl+L
    EXPECT_EQ(g_AppShell.chord_active, 0);
    Press('O', kCtrl);
    EXPECT_EQ(settings->output_window.ShowWnd, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"open_source_files"}));  // plain Ctrl+O again
    // Shift+O does nothing, and the chord waits on.
    Press('L', kCtrl);
    // The chord wants Ctrl alone: Shift+O opens nothing and leaves the chord active.
    Press('O', kCtrl | kShift);
    EXPECT_EQ(settings->output_window.ShowWnd, 0);
    EXPECT_EQ(g_AppShell.chord_active, 1);
    // Two keys released in one frame: both windows open.
    settings->threads_window.ShowWnd = 0;
    // Both keys go up in the next frame, and each opens its own window.
    Frame({'O', 'T'}, kCtrl);
    Frame({}, kCtrl);
    EXPECT_EQ(settings->output_window.ShowWnd, 1);
    EXPECT_EQ(settings->threads_window.ShowWnd, 1);
}

TEST(ChordWindows, TheNextMemoryOrWatchWindow) {
    struct {
        u32 focused;
        u8 shown[4];
        u32 next;
    } table[] = {
        {0, {0, 1, 1, 0}, 0},                       // no memory window focused: the first
        {kFocusedMemoryFirst + 1, {0, 1, 1, 0}, 2},  // the next shown one after the focused one
        {kFocusedMemoryFirst + 2, {0, 1, 1, 0}, 1},  // else the first shown one before it
        {kFocusedMemoryFirst + 0, {1, 0, 0, 0}, 0},  // alone: stays on the first
        {kFocusedMemoryFirst + 3, {0, 0, 0, 1}, 0},  // alone and not the first: the first
        {kFocusedWatchFirst, {1, 1, 1, 1}, 0},       // a watch window has the focus, not a memory window
    };
    for (const auto& row : table)
        EXPECT_EQ(FrameNextWindowIndex(row.focused, kFocusedMemoryFirst, row.shown, 4), row.next) << row.focused;
    u8 watches[8] = {1, 0, 0, 0, 0, 1, 0, 0};
    // Shown windows are 0 and 5: from index 0 the next shown one is 5.
    EXPECT_EQ(FrameNextWindowIndex(kFocusedWatchFirst, kFocusedWatchFirst, watches, 8), 5u);
    // From 5 nothing shown follows, so it goes back to 0, the first shown before it.
    EXPECT_EQ(FrameNextWindowIndex(kFocusedWatchFirst + 5, kFocusedWatchFirst, watches, 8), 0u);
}

TEST_F(Shortcuts, NewBreakpointDialogs) {
    strcpy(app->breakpoint_dialog.function, "main");
    strcpy(app->breakpoint_dialog.condition, "x > 1");
    // Ctrl+B opens the function breakpoint dialog and clears the function and condition left in it
    // from before.
    Frame({'B'}, kCtrl);
    EXPECT_TRUE(popup_wndfnbp);
    EXPECT_EQ(app->breakpoint_dialog.function[0], 0);
    EXPECT_EQ(app->breakpoint_dialog.condition[0], 0);
    Frame({}, kCtrl);
    // Ctrl+P: only while stopped and with fewer than four enabled processor breakpoints.
    Frame({'P'}, kCtrl);
    // The target's state here is the fixture's own, since Target was not called yet, and no dialog
    // opens.
    EXPECT_FALSE(popup_wndprbp);
    Frame({}, kCtrl);
    Target(kTargetStopped);
    // Four enabled processor breakpoints keep Ctrl+P from opening its dialog, even while stopped.
    for (int i = 0; i < 4; i++) BreakpointNewProcessor(app, "&g", 4, 0, nullptr);
    Frame({'P'}, kCtrl);
    EXPECT_FALSE(popup_wndprbp);
    Frame({}, kCtrl);
    // Disabling one leaves three enabled, so the next Ctrl+P opens the dialog and clears the
    // expression and access set below.
    app->breakpoints.data[2].enabled = 0;
    strcpy(app->breakpoint_dialog.expression, "&x");
    app->breakpoint_dialog.access = 2;
    Frame({'P'}, kCtrl);
    EXPECT_TRUE(popup_wndprbp);
    EXPECT_EQ(app->breakpoint_dialog.expression[0], 0);
    EXPECT_EQ(app->breakpoint_dialog.access, 0u);
}

TEST_F(Shortcuts, SearchAndGoToRequestsGoToTheActiveCodeView) {
    SourceFile* file = OpenFakeSourceFile("Z:\\a.c", "x\n");
    app->source_files.current = file;
    struct {
        int key;
        u32 mods;
        u32 source_request;
        u32 disassembly_request;
        bool disassembly_focus;
    } table[] = {
        {'G', kCtrl, kSourceRequestGoTo, kTextRequestGoTo, true},
        {'F', kCtrl, kSourceRequestFind, kTextRequestFind, false},
        {VK_F3, kNone, kSourceRequestFindNext, kTextRequestFindNext, false},
        {VK_F3, kShift, kSourceRequestFindPrevious, kTextRequestFindPrevious, false},
    };
    // Each key is pressed twice: first with the source as the active code view, then with the
    // disassembly.
    for (const auto& row : table) {
        memset(file->requests, 0, sizeof(file->requests));
        memset(&app->disassembly.requests, 0, sizeof(app->disassembly.requests));
        app->disassembly.last_focused = 0;
        Press(row.key, row.mods);
        EXPECT_EQ(file->requests[row.source_request], 1) << row.key;
        // Every one of the four keys also focuses the source file, while in the disassembly only
        // Ctrl+G does.
        EXPECT_EQ(file->requests[kSourceRequestFocus], 1) << row.key;
        memset(file->requests, 0, sizeof(file->requests));
        app->disassembly.last_focused = 1;
        Press(row.key, row.mods);
        EXPECT_EQ(app->disassembly.requests.request[row.disassembly_request], 1) << row.key;
        EXPECT_EQ(app->disassembly.requests.request[kTextRequestFocus], row.disassembly_focus ? 1 : 0) << row.key;
        // With the disassembly active the source file gets no request at all.
        EXPECT_EQ(file->requests[row.source_request], 0) << row.key;
    }
}

TEST_F(Shortcuts, EscapeSendsTheFocusBackToTheCode) {
    SourceFile* file = OpenFakeSourceFile("Z:\\a.c", "x\n");
    struct {
        u32 focused;
        bool disassembly_active;
        bool has_current;
        bool source_focus;
        bool disassembly_focus;
    } table[] = {
        {kFocusedNone, false, true, true, false},
        {kFocusedWatchFirst + 2, false, true, true, false},
        {kFocusedMemoryFirst, true, true, false, true},
        {kFocusedOther, false, false, false, false},  // no current source file: nothing to focus
        {kFocusedDisassembly, true, true, true, false},
        {kFocusedSource, false, true, false, false},
        {kFocusedValueView, false, true, false, false},
    };
    for (const auto& row : table) {
        memset(file->requests, 0, sizeof(file->requests));
        memset(&app->disassembly.requests, 0, sizeof(app->disassembly.requests));
        // Escape from a watch or memory window focuses the active code view; from the disassembly
        // it goes to the source file; from the source or a value view nothing is asked.
        app->source_files.current = row.has_current ? file : nullptr;
        app->disassembly.last_focused = row.disassembly_active;
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[VK_ESCAPE] = true;
        ImGui::NewFrame();
        // Set after NewFrame, where the windows would set it while drawing, so the driver reads
        // this frame's value.
        app->focused_window = row.focused;  // as the windows set it while drawing
        FrameShortcutsBeforeRender(app, &g_AppShell);
        ImGui::EndFrame();
        io.KeysDown[VK_ESCAPE] = false;
        // An empty frame lets Escape go up before the checks.
        Frame({});
        EXPECT_EQ(file->requests[kSourceRequestFocus], row.source_focus ? 1 : 0) << row.focused;
        EXPECT_EQ(app->disassembly.requests.request[kTextRequestFocus], row.disassembly_focus ? 1 : 0) << row.focused;
    }
}

// The library's navigation takes Escape at the frame's start and moves the keyboard from the debugger
// window to its area, so no window says it has the keyboard in that frame: Escape goes by the last frame's.
TEST_F(Shortcuts, EscapeGoesByTheWindowThatHadTheKeyboardWhenTheLibraryTookIt) {
    SourceFile* file = OpenFakeSourceFile("Z:\\a.c", "x\n");
    app->source_files.current = file;
    struct {
        u32 last_frame;
        bool source_focus;
        bool disassembly_focus;
    } table[] = {
        {kFocusedDisassembly, true, false},
        {kFocusedValueView, false, false},
        {kFocusedSource, false, false},
        {kFocusedMemoryFirst, false, true},
    };
    ImGuiIO& io = ImGui::GetIO();
    for (const auto& row : table) {
        memset(file->requests, 0, sizeof(file->requests));
        memset(&app->disassembly.requests, 0, sizeof(app->disassembly.requests));
        app->disassembly.last_focused = 1;
        ImGui::NewFrame();
        // The first frame only records which window had the keyboard; no key is down.
        app->focused_window = row.last_frame;
        FrameShortcutsBeforeRender(app, &g_AppShell);
        ImGui::EndFrame();
        io.KeysDown[VK_ESCAPE] = true;
        ImGui::NewFrame();
        // In the Escape frame no window has the keyboard, yet the requests follow the window of
        // the frame before.
        app->focused_window = kFocusedNone;
        FrameShortcutsBeforeRender(app, &g_AppShell);
        ImGui::EndFrame();
        io.KeysDown[VK_ESCAPE] = false;
        EXPECT_EQ(file->requests[kSourceRequestFocus], row.source_focus ? 1 : 0) << row.last_frame;
        EXPECT_EQ(app->disassembly.requests.request[kTextRequestFocus], row.disassembly_focus ? 1 : 0) << row.last_frame;
    }
}

TEST_F(Shortcuts, CtrlDigitRequestsAUsedLayout) {
    settings->layout_slots[3].used = 1;
    Press('2', kCtrl);
    // Slot 2 is unused, so no load is requested and the value stays -1.
    EXPECT_EQ(g_AppShell.layout_load_request, -1);
    Press('3', kCtrl);
    // Unlike the configurations, the digit is the slot index itself: '3' requests slot 3.
    EXPECT_EQ(g_AppShell.layout_load_request, 3);
}

// F9 acts in the source and disassembly windows; elsewhere the Output says what it needs, once a press.
TEST_F(Shortcuts, F9WithoutACodeWindowSaysWhyOnTheOutput) {
    const char* kNoneOpen = "No source file is open for F9: open one with Source File > Open... (Ctrl+O).";
    const char* kClickFirst = "F9 acts on the source file that has the keyboard: click into its text first.";
    struct {
        const char* what;
        u32 focused;
        bool file_open;
        u32 mods;
        const char* said;  // null: nothing
    } table[] = {
        // Without a source file, then with one (the rows open it once).
        {"no source file, no window", kFocusedNone, false, kNone, kNoneOpen},
        {"no source file, a watch window", kFocusedWatchFirst, false, kNone, kNoneOpen},
        {"the disassembly has the keyboard: it acts itself", kFocusedDisassembly, false, kNone, nullptr},
        {"Ctrl+F9 is the code windows' alone", kFocusedNone, false, kCtrl, nullptr},
        {"Shift+F9 means nothing", kFocusedNone, false, kShift, nullptr},
        {"a source file open, the keyboard in a memory window", kFocusedMemoryFirst, true, kNone, kClickFirst},
        {"a source file open, no window", kFocusedNone, true, kNone, kClickFirst},
        {"the source window has the keyboard: it acts itself", kFocusedSource, true, kNone, nullptr},
    };
    SourceFile* file = nullptr;
    for (const auto& row : table) {
        // The file is opened once, at the first row that needs it, so every row without a file
        // comes first, as the ASSERT below checks.
        if (row.file_open && !file) file = OpenFakeSourceFile("Z:\\a.c", "x\n");
        ASSERT_EQ(app->source_files.open_list != nullptr, row.file_open) << row.what;
        hooks.output.clear();
        settings->output_window.ShowWnd = 0;
        settings->output_window.focus_request = 0;
        app->focused_window = row.focused;  // as the windows set it while drawing
        // Held for three frames: the key's repeats say nothing more.
        Frame({VK_F9}, row.mods);
        Frame({VK_F9}, row.mods, 1.0f);
        Frame({VK_F9}, row.mods, 1.0f);
        Frame({}, row.mods);
        if (!row.said) {
            EXPECT_TRUE(hooks.output.empty()) << row.what << ": " << hooks.output[0];
            EXPECT_EQ(settings->output_window.ShowWnd, 0) << row.what;
            continue;
        }
        // Exactly one message for three frames of the key held, and it must contain the row's
        // text.
        ASSERT_EQ(hooks.output.size(), 1u) << row.what;
        EXPECT_NE(hooks.output[0].find(row.said), std::string::npos) << row.what << ": " << hooks.output[0];
        EXPECT_EQ(settings->output_window.ShowWnd, 1) << row.what;
        EXPECT_EQ(settings->output_window.focus_request, 1) << row.what;
    }
    // F9 never runs any action of the table, in any row.
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace
