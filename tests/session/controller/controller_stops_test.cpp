// Real stops through the drain: steps, break-ins with their texts, the program's own breakpoint
// instruction, exceptions at first and second chance, and Source Mode's automatic step out.
#include <string>

#include "bp_test_support.h"
#include "controller_run_support.h"
#include "session/headless/headless_actions.h"
#include "session/settings/settings.h"

using ControllerStopsTest = ControllerRunTest;

static const char kProgram[] = "ctl_program.exe";
static const char kProgramSource[] = "controller/ctl_program.c";

// Every opened source file is the debuggee's; the stop mark then names the file and the line.
class ControllerSourceStopsTest : public ControllerStopsTest {
protected:
    void SetUp() override {
        ControllerStopsTest::SetUp();
        source = SourcePath(kProgramSource);
        file = OpenFakeSourceFile(source.c_str(), "text\n");
        hooks.open_result = file;
    }
    void RunToMarker(const char* marker) {
        DebugRunToLocation(app, source.c_str(), marker_line(kProgramSource, marker), kRunToFromMenu);
        ASSERT_TRUE(WaitForStop());
        ASSERT_EQ(app->stop_mark.line, marker_line(kProgramSource, marker));
    }
    std::string source;
    SourceFile* file = nullptr;
};

TEST_F(ControllerSourceStopsTest, StepOverIntoAndOut) {
    Configure(kProgram);
    RunToMarker("main_compute");

    ASSERT_EQ(HeadlessStepInto(app, kRunStepIntoLineKey, 0), 0u);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonStepInto);
    EXPECT_EQ(StopText(), "Program stopped because a step-in operation completed");
    EXPECT_EQ(FunctionAt(app->stop_mark.address), "compute");
    EXPECT_TRUE(OpenedFor(hooks.opened.back(), kShownStepInto));

    ASSERT_EQ(HeadlessStepOver(app, kRunStepOverLineKey, 0), 0u);
    EXPECT_EQ(app->target_state, kTargetRunning);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonStepOver);
    EXPECT_EQ(StopText(), "Program stopped because a step-over operation completed");
    EXPECT_EQ(app->stop_mark.line, marker_line(kProgramSource, "compute_first"));
    EXPECT_TRUE(OpenedFor(hooks.opened.back(), kShownStepOver));

    ASSERT_EQ(HeadlessStepOut(app, kRunStepOutKey), 0u);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonStepOut);
    EXPECT_EQ(StopText(), "Program stopped because a step-out operation completed");
    EXPECT_EQ(FunctionAt(app->stop_mark.address), "main");
    EXPECT_TRUE(OpenedFor(hooks.opened.back(), kShownStepOut));
    EXPECT_EQ(app->step_flags, 0u);
}

// A loop of instruction steps: the main loop's pass that drains a stop reads the target as stopped
// at once, and so do the passes after it until the next step, although the engine may still be
// entering the stop when its event is drained.
TEST_F(ControllerSourceStopsTest, EveryDrainedStopReadsStoppedAtOnce) {
    Configure(kProgram);
    RunToMarker("main_compute");
    for (int i = 0; i < 40; i++) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        size_t before = StopCount();
        ASSERT_EQ(HeadlessStepInto(app, kRunStepIntoInstructionKey, 1), 0u);
        // Passes without waiting for a wake-up, as the window's frames come: the stop's event can be
        // drained before the engine has entered the stop.
        DWORD start = GetTickCount();
        while (StopCount() == before && app->target_state != kTargetNone && GetTickCount() - start < kRunWaitMs)
            HeadlessLoopPass(app, &loop, 0);
        ASSERT_GT(StopCount(), before);
        EXPECT_EQ(app->target_state, kTargetStopped);
        for (int pass = 0; pass < 3; pass++) {
            HeadlessLoopPass(app, &loop, 0);
            EXPECT_EQ(app->target_state, kTargetStopped);
        }
        ASSERT_TRUE(WaitForStop());
    }
}

// Breaks asked for from the menu or Ctrl+Shift+X keep their texts; from the toolbar or the protocol
// they read as the program's own breakpoint.
TEST_F(ControllerStopsTest, BreakInTexts) {
    DebugStart(app, Configure(kProgram, "loop 30000"), 0, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    const struct {
        u32 reason;
        const char* text;
    } cases[] = {
        {kRunBreakMenu, "Program stopped because user clicked Control|Break"},
        {kRunBreakKey, "Program stopped because user hit Ctrl+Shift+X"},
        {kRunBreakToolbar, "Program stopped because of a non-user breakpoint instruction"},
        {kRunBreakCommand, "Program stopped because of a non-user breakpoint instruction"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        Pump(100);
        ASSERT_EQ(app->target_state, kTargetRunning);
        ASSERT_EQ(HeadlessBreak(app, row.reason), 0u);
        ASSERT_TRUE(WaitForStop());
        EXPECT_EQ(StopText(), row.text);
        EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
    }
}

TEST_F(ControllerSourceStopsTest, ProgramsOwnBreakpointInstruction) {
    DebugStart(app, Configure(kProgram, "int3"), 0, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonProgramBreakpoint);
    EXPECT_EQ(StopText(), "Program stopped because of a non-user breakpoint instruction");
    EXPECT_EQ(FunctionAt(app->stop_mark.address), "main");
    EXPECT_TRUE(OpenedFor(hooks.opened.back(), kShownProgramBreakpoint));
    EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
    ASSERT_TRUE(WaitForNoTarget());
    EXPECT_EQ(app->exit_code, 0);
}

// A fault that the program's handler passes on stops first as thrown, then as unhandled.
TEST_F(ControllerSourceStopsTest, ExceptionFirstAndSecondChance) {
    DebugStart(app, Configure(kProgram, "fault"), 0, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonException);
    EXPECT_EQ(StopText(), "");
    EXPECT_EQ(app->exception_show_state, kExceptionShowShown);
    ASSERT_FALSE(hooks.opened.empty());
    EXPECT_TRUE(OpenedFor(hooks.opened.back(), kShownException));
    EXPECT_EQ(app->exception.first_chance, 1);
    EXPECT_EQ(app->exception.line, marker_line(kProgramSource, "fault_write"));
    u64 address = app->exception.address;
    char message[200];
    snprintf(message, sizeof(message),
             "Exception thrown at 0x%016llX: 0xC0000005: Access violation writing location 0x0000000000000010.",
             static_cast<unsigned long long>(address));
    EXPECT_STREQ(app->exception.message, message);
    EXPECT_EQ(hooks.output.back(), std::string("[stamp] ") + message + "\n");

    EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonException);
    EXPECT_EQ(app->exception.first_chance, 0);
    snprintf(message, sizeof(message),
             "Exception unhandled at 0x%016llX: 0xC0000005: Access violation writing location 0x0000000000000010.",
             static_cast<unsigned long long>(address));
    EXPECT_STREQ(app->exception.message, message);
    EXPECT_TRUE(DebugStopAndWait(app));
}

// A call through a null pointer faults on executing address 0.
TEST_F(ControllerStopsTest, ExecutionFault) {
    DebugStart(app, Configure("engine_exceptions.exe", "call-null"), 0, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonException);
    EXPECT_EQ(app->exception.code, 0xC0000005u);
    EXPECT_EQ(app->exception.address, 0u);
    EXPECT_EQ(app->exception.access_kind, 8u);
    EXPECT_STREQ(app->exception.message,
                 "Exception thrown at 0x0000000000000000: 0xC0000005: User-mode data execution prevention (DEP) "
                 "violation at 0x0000000000000000.");
}

TEST_F(ControllerStopsTest, DivideByZero) {
    DebugStart(app, Configure("engine_exceptions.exe", "div0-unhandled"), 0, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->exception.code, 0xC0000094u);
    char message[200];
    snprintf(message, sizeof(message), "Exception thrown at 0x%016llX: 0xC0000094: Integer Divide by Zero",
             static_cast<unsigned long long>(app->exception.address));
    EXPECT_STREQ(app->exception.message, message);
}

// Source Mode: a step into from a source line into a system function without source steps out again
// at once; the stop the user sees is the automatic step out's.
TEST_F(ControllerSourceStopsTest, AutomaticStepOutOfCodeWithoutSource) {
    settings->SourceLock = 1;
    Configure(kProgram);
    RunToMarker("main_system_call");
    ASSERT_EQ(HeadlessStepInto(app, kRunStepIntoLineKey, 0), 0u);
    EXPECT_EQ(app->step_flags, static_cast<u32>(kStepFlagIntoFromSourceLine));
    HeadlessLoopRunUntil(
        app, &loop,
        [](AppState* state, void*) {
            return state->reason == kStopReasonAutoStepOut && HeadlessStopSettled(state);
        },
        nullptr, kRunWaitMs);
    EXPECT_EQ(app->reason, kStopReasonAutoStepOut);
    EXPECT_EQ(StopText(), "Program stopped because an automatic step-out operation completed (Source Mode enabled)");
    EXPECT_EQ(FunctionAt(app->stop_mark.address), "main");
    EXPECT_EQ(app->step_flags, 0u);
}

// A step into that a breakpoint interrupts is over: a later stop in code without source (a break-in)
// is shown, and Source Mode does not step out of it.
TEST_F(ControllerSourceStopsTest, InterruptedStepCausesNoLaterStepOut) {
    settings->SourceLock = 1;
    Configure(kProgram, "interrupt");
    RunToMarker("busy_line");
    BreakpointLocation* tick = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_function(app->engine, nullptr, "tick", 0, nullptr, &tick), 0u);
    // The step single-steps the busy line until the worker thread reaches its breakpoint.
    ASSERT_EQ(HeadlessStepInto(app, kRunStepIntoLineKey, 0), 0u);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonBreakpoint);
    EXPECT_EQ(FunctionAt(app->stop_mark.address), "tick");
    EXPECT_EQ(app->step_flags, 0u);
    ASSERT_EQ(engine_remove_breakpoint(app->engine, tick), 0u);

    EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
    Pump(200);
    ASSERT_EQ(HeadlessBreak(app, kRunBreakMenu), 0u);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kRunBreakMenu);
    EXPECT_NE(app->stop_mark.address, 0u);
    EXPECT_EQ(app->stop_work_due, 0u);
    // Nothing runs on by itself.
    size_t stops = StopCount();
    Pump(500);
    EXPECT_EQ(StopCount(), stops);
    EXPECT_EQ(app->target_state, kTargetStopped);
}

// Break pressed as a breakpoint hits: the engine has entered the breakpoint's stop, whose event the window
// has not drained yet, so the session still reads the target as running. That stop is the break's answer:
// the break succeeds, the stop reads as the breakpoint's, and the program runs on afterwards without a stop
// the break would still owe.
TEST_F(ControllerStopsTest, ABreakMetByAStopNotYetDrainedIsThatStop) {
    DebugStart(app, Configure(kProgram, "loop 30000"), 0, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    Pump(100);
    ASSERT_EQ(app->target_state, kTargetRunning);
    BreakpointLocation* tick = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_function(app->engine, nullptr, "tick", 0, nullptr, &tick), 0u);
    // No pass of the loop: the hit waits among the engine's events.
    ASSERT_EQ(engine_wait_until_stopped(app->engine, kRunWaitMs), 0u);
    ASSERT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(HeadlessBreak(app, kRunBreakMenu), 0u);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonBreakpoint);
    EXPECT_EQ(FunctionAt(app->stop_mark.address), "tick");
    ASSERT_EQ(engine_remove_breakpoint(app->engine, tick), 0u);
    size_t stops = StopCount();
    EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
    Pump(1500);
    EXPECT_EQ(StopCount(), stops);
    EXPECT_EQ(app->target_state, kTargetRunning);
}
