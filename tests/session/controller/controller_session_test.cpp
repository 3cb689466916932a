// The session's own breakpoints and files through real runs: breakpoints made before the start are
// bound at the start and stop the target with their ids, a pending one binds when its library loads,
// "-q" asks to save a modified session, and a session opened while a target runs loads after its exit.
#include <string>

#include "bp_test_support.h"
#include "controller_run_support.h"
#include "foundation/fnv1a.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/files/session_file.h"
#include "session/model/session_text.h"

using ControllerSessionTest = ControllerRunTest;

static const char kProgram[] = "ctl_program.exe";
static const char kProgramSource[] = "controller/ctl_program.c";

static std::vector<u8> IdPayload(u32 id) {
    return {static_cast<u8>(id), static_cast<u8>(id >> 8), static_cast<u8>(id >> 16), static_cast<u8>(id >> 24)};
}

// The events of one code, with their payloads.
static std::vector<std::vector<u8>> EventsOf(const HookRecorder& hooks, u16 code) {
    std::vector<std::vector<u8>> found;
    for (const RecordedEvent& event : hooks.events) {
        if (event.code == code) found.push_back(event.payload);
    }
    return found;
}

TEST_F(ControllerSessionTest, SessionBreakpointsBindAtTheStartAndStopWithTheirIds) {
    std::string source = SourcePath(kProgramSource);
    u32 line = marker_line(kProgramSource, "compute_after_loop");
    u32 by_function = BreakpointAddAtFunction(app, "square", 0, nullptr);
    u32 by_line = BreakpointAddOrToggleAtLine(app, source.c_str(), fnv1a_path(source.c_str(), nullptr), line, 0);
    ASSERT_NE(by_function, 0u);
    ASSERT_NE(by_line, 0u);
    hooks.events.clear();

    DebugStart(app, Configure(kProgram, "exit 0"), 0, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_EQ(app->target_state, kTargetRunning);
    // Both were bound before the first continue.
    std::vector<std::vector<u8>> resolved = EventsOf(hooks, kSessionEventBreakpointResolved);
    EXPECT_EQ(resolved, (std::vector<std::vector<u8>>{IdPayload(by_function), IdPayload(by_line)}));
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, by_line)->resolution, kResolutionBound);

    for (int i = 1; i <= 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(WaitForStop());
        EXPECT_EQ(app->reason, kStopReasonBreakpoint);
        EXPECT_EQ(StopText(), "Program stopped because a user breakpoint was hit");
        EXPECT_EQ(app->last_hit_breakpoint_id, by_function);
        EXPECT_EQ(EventsOf(hooks, kSessionEventBreakpointHit).back(), IdPayload(by_function));
        EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
        EXPECT_EQ(app->last_hit_breakpoint_id, 0u);
    }
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->last_hit_breakpoint_id, by_line);
    EXPECT_TRUE(OpenedFor(hooks.opened.back(), kShownBreakpointHitOrRunTo));
    EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
    ASSERT_TRUE(WaitForNoTarget());
    // The run is over: the records stay, unbound.
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, by_line)->resolution, kResolutionNotBound);
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, by_function)->engine_location, nullptr);
}

// A session breakpoint on the way stops a run to a line; the run to the line is over.
TEST_F(ControllerSessionTest, SessionBreakpointOnTheWayWins) {
    std::string source = SourcePath(kProgramSource);
    DebugStart(app, Configure(kProgram, "exit 4"), 1, nullptr, 0, kRunStartStepIntoKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_TRUE(WaitForStop());
    u32 id = BreakpointAddAtFunction(app, "compute", 0, nullptr);
    DebugRunToLocation(app, source.c_str(), marker_line(kProgramSource, "main_return"), kRunToFromMenu);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonBreakpoint);
    EXPECT_EQ(app->last_hit_breakpoint_id, id);
    BreakpointDelete(app, id);
    ContinueToExitWithoutStop(4);
}

// A breakpoint in a library that loads later is pending at the start and bound when the library
// loads (event 601), then stops the target.
TEST_F(ControllerSessionTest, PendingBreakpointBindsWhenItsLibraryLoads) {
    u32 id = BreakpointAddAtFunction(app, "engine_testdll_twice", 0, nullptr);
    DebugStart(app, Configure("engine_dll_host.exe"), 0, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, id)->resolution, kResolutionPending);
    EXPECT_TRUE(EventsOf(hooks, kSessionEventBreakpointResolved).empty());
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonBreakpoint);
    EXPECT_EQ(app->last_hit_breakpoint_id, id);
    EXPECT_EQ(EventsOf(hooks, kSessionEventBreakpointResolved), std::vector<std::vector<u8>>{IdPayload(id)});
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, id)->resolution, kResolutionBound);
    // The library goes away again: the breakpoint waits for its next load.
    std::string host = SourcePath("engine/engine_dll_host.c");
    u32 after_free = BreakpointAddOrToggleAtLine(app, host.c_str(), fnv1a_path(host.c_str(), nullptr),
                                                 marker_line("engine/engine_dll_host.c", "dll_freed"), 0);
    EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->last_hit_breakpoint_id, after_free);
    const Breakpoint* unbound = BreakpointFindById(&app->breakpoints, id);
    EXPECT_EQ(unbound->resolution, kResolutionPending);
    EXPECT_EQ(unbound->resolved_address, 0u);
    EXPECT_NE(unbound->engine_location, nullptr);
    EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
    ASSERT_TRUE(WaitForNoTarget());
    EXPECT_EQ(app->exit_code, 42);
}

// "-q" with a modified session: the save prompt decides; Cancel keeps the program running.
TEST_F(ControllerSessionTest, QuitOnCleanExitAsksToSaveAModifiedSession) {
    const struct {
        MessageBoxAnswer answer;
        bool quits;
    } cases[] = {{kAnswerCancel, false}, {kAnswerNo, true}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.answer);
        hooks.calls.clear();
        hooks.questions.clear();
        hooks.save_answer = row.answer;
        app->quit_on_clean_exit = 1;
        DebugStart(app, Configure(kProgram, "exit 0"), 0, nullptr, 0, kRunStartCommand);
        EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
        app->modified = 1;
        ASSERT_TRUE(WaitForNoTarget());
        ASSERT_EQ(hooks.questions.size(), 1u);
        EXPECT_EQ(hooks.questions[0], "Do you want to save changes to the unnamed session?");
        EXPECT_EQ(HookCallCount(hooks, "post_quit"), row.quits ? 1u : 0u);
    }
}

// Opening a session while a target runs ends the target, and the file loads after the exit.
TEST_F(ControllerSessionTest, SessionOpenedWhileRunningLoadsAfterTheExit) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string path = std::string(folder) + "ctl_session_" + std::to_string(GetCurrentProcessId()) + ".kstr";
    SessionConfig* saved = Configure(kProgram, "saved arguments");
    ReplaceString(&saved->name, "Saved");
    snprintf(app->session_path, sizeof(app->session_path), "%s", path.c_str());
    ASSERT_TRUE(SessionSave(app));
    SessionReset(app);

    DebugStart(app, Configure(kProgram, "loop 20000"), 0, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_EQ(app->target_state, kTargetRunning);
    hooks.yes_no_answer = kAnswerYes;
    EXPECT_TRUE(SessionOpenPrompted(app, path.c_str()));
    EXPECT_EQ(app->pending_exit_action, kExitActionLoadSession);
    size_t retitles = HookCallCount(hooks, "retitle_main_window");
    ASSERT_TRUE(WaitForNoTarget());
    EXPECT_EQ(app->pending_exit_action, kExitActionNone);
    EXPECT_EQ(app->pending_exit_path, nullptr);
    ASSERT_EQ(app->config_count, 1);
    EXPECT_STREQ(app->configs[0].arguments, "saved arguments");
    EXPECT_GT(HookCallCount(hooks, "retitle_main_window"), retitles);
    DeleteFileA(path.c_str());
}
