// Actions on the target that cannot be done are refused before they change anything, and the user
// hears why: a stop the engine has not yet entered, a target that cannot be ended. And the events
// that end a run reach the session however many other events the engine had no room for.
#include <windows.h>

#include <string>

#include "session/controller/debug_controller.h"
#include "session/controller/event_drain.h"
#include "session/headless/headless_actions.h"
#include "session/files/session_file.h"
#include "synthetic_engine.h"

namespace {

using DrainRefusalsTest = SyntheticEngineTest;

const char kMainPath[] = "Z:\\src\\main.c";
const char kNotStopped[] = "not done: the target has not finished stopping yet; try again";

// Every action on a stop the drain has shown but the engine has not yet entered (it still builds its
// call stacks and evaluates its watches, and counts as running): nothing is asked of the engine,
// nothing of the stop is cleared, no event goes out, and the Output and the status say why.
TEST_F(DrainRefusalsTest, ActionsOnAStopNotYetEnteredAreRefusedAndSaySo) {
    SourceFile* file = OpenFakeSourceFile(kMainPath, "int main;\n");
    ASSERT_NE(file, nullptr);
    hooks.open_result = file;
    const struct {
        const char* action;
        void (*act)(AppState* app);
    } cases[] = {
        {"Continue", [](AppState* app) { EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 26u); }},
        {"Run to Cursor", [](AppState* app) { DebugRunToLocation(app, kMainPath, 14, kRunToFromKey); }},
        {"Run to Cursor", [](AppState* app) { EXPECT_EQ(DebugRunToAddress(app, 0x140001020ull, kRunToCursorMenu), 26u); }},
        {"Step Over", [](AppState* app) { EXPECT_EQ(HeadlessStepOver(app, kRunStepOverLineKey, 0), 26u); }},
        {"Step Into", [](AppState* app) { EXPECT_EQ(HeadlessStepInto(app, kRunStepIntoLineKey, 0), 26u); }},
        {"Step Out", [](AppState* app) { EXPECT_EQ(HeadlessStepOut(app, kRunStepOutKey), 26u); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.action);
        SetEngineStopped(false);
        app->target_state = kTargetRunning;
        app->reason = kRunContinueKey;
        app->last_hit_breakpoint_id = 0;
        Post(StopEvent(kStopStepOver, 0x140001010ull, SourceAt(kMainPath, 12)));
        DebugProcessEngineEvents(app);
        ASSERT_EQ(app->target_state, kTargetStopped);
        LocationMark stop = app->stop_mark;
        hooks.events.clear();
        hooks.output.clear();

        row.act(app);
        EXPECT_EQ(app->target_state, kTargetStopped);
        EXPECT_EQ(app->reason, kStopReasonStepOver);
        EXPECT_EQ(app->stop_mark.address, stop.address);
        EXPECT_EQ(app->stop_mark.line, stop.line);
        EXPECT_EQ(app->run_to_mark.line, 0u);
        EXPECT_EQ(app->step_flags, 0u);
        EXPECT_TRUE(hooks.events.empty());
        EXPECT_FALSE(ContinueRequested());
        std::string said = std::string(row.action) + " " + kNotStopped;
        EXPECT_EQ(hooks.output, std::vector<std::string>{"[stamp] " + said + "\n"});
        EXPECT_EQ(std::string(app->action_note), said);

        // Once the engine has entered the stop, the same action goes ahead (the continue's shown here).
        SetEngineStopped(true);
        EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
        EXPECT_TRUE(ContinueRequested());
        EXPECT_EQ(app->target_state, kTargetRunning);
        EXPECT_STREQ(app->action_note, "");
    }
}

// What the stop itself deferred (an attach's continue) comes before an action the user asked for on the
// same stop; the user's action then finds the target running (26), as a key pressed while it runs, and
// nothing more is said.
TEST_F(DrainRefusalsTest, TheStopsOwnWorkComesBeforeTheUsersAction) {
    app->pending_stop_action = kStopActionContinue;
    app->pending_stop_argument = kRunContinueCommand;
    SetEngineStopped(false);
    Post(StopEvent(kStopBreakIn, 0x7FF000100ull, SourceLocation{}));
    DebugProcessEngineEvents(app);
    ASSERT_EQ(app->target_state, kTargetStopped);
    EXPECT_NE(app->stop_work_due, 0u);

    SetEngineStopped(true);
    hooks.output.clear();
    EXPECT_EQ(HeadlessStepOver(app, kRunStepOverLineKey, 0), static_cast<u32>(kResultTargetRunning));
    EXPECT_TRUE(ContinueRequested());
    EXPECT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(app->reason, kRunContinueCommand);
    EXPECT_EQ(app->pending_stop_action, kStopActionNone);
    EXPECT_TRUE(hooks.output.empty());
}

// A storm of events the ring has no room for (thread exits while the window was held by a message box)
// never keeps out the stop or the end of the run; what was lost is said once on the Output.
TEST_F(DrainRefusalsTest, TheEndOfTheRunIsNeverLost) {
    settings->ShowThreadExit = 0;
    settings->ShowProcessExit = 0;
    u32 posted = 0;
    for (u32 i = 0; i < kEventRingSlots + 100; i++) {
        EngineEvent exited = {};
        exited.kind = kEventThreadExited;
        exited.argument = 0x100 + i;
        if (dbg_post_event(engine, &exited)) posted++;
    }
    EXPECT_LT(posted, kEventRingSlots);
    Post(StopEvent(kStopBreakIn, 0x7FF000100ull, SourceLocation{}));
    EngineEvent exited = {};
    exited.kind = kEventProcessExited;
    exited.argument = 3;
    Post(exited);

    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->target_state, kTargetNone);
    EXPECT_EQ(app->engine, nullptr);
    engine = nullptr;
    EXPECT_EQ(app->exit_code, 3);
    std::string lost = "[stamp] Engine events lost while the event queue was full: " +
                       std::to_string(kEventRingSlots + 100 - posted) + " thread exits\n";
    EXPECT_EQ(hooks.output.size(), 1u);
    ASSERT_FALSE(hooks.output.empty());
    EXPECT_EQ(hooks.output[0], lost);
}

// Opening a session while debugging asks to stop first; when the target cannot be ended, nothing waits
// for its exit (the session is not loaded at the end of some later run) and the user hears why.
TEST_F(DrainRefusalsTest, OpenSessionWithATargetThatCannotBeEnded) {
    engine->process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
    ASSERT_NE(engine->process, nullptr);
    hooks.yes_no_answer = kAnswerYes;
    EXPECT_TRUE(SessionOpenPrompted(app, "Z:\\s\\other.kstr"));
    EXPECT_EQ(app->pending_exit_action, static_cast<u32>(kExitActionNone));
    EXPECT_EQ(app->pending_exit_path, nullptr);
    EXPECT_EQ(hooks.output,
              std::vector<std::string>{"[stamp] Open Session not done: the target could not be ended\n"});
    EXPECT_NE(app->target_state, kTargetNone);
    CloseHandle(engine->process);
    engine->process = nullptr;
}

}  // namespace
