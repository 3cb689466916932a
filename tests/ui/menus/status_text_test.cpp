// The status text: its table over the states of a session, then the texts a real session goes through
// (ready, running, stopped at a breakpoint, stepping, breaking, an exception, exited with a code).
#include <stdio.h>

#include <string>

#include "bp_test_support.h"
#include "controller_run_support.h"
#include "imgui.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/settings/settings.h"
#include "ui/menus/main_menu.h"
#include "ui/menus/menu_items.h"
#include "ui/menus/run_actions.h"
#include "ui/menus/status_text.h"
#include "ui/menus/toolbar.h"

namespace {

struct StatusCase {
    const char* name;
    u32 target_state;
    u8 exit_code_known;
    i32 exit_code;
    u32 reason;
    u32 run_mode;
    u8 show_pid;
    const char* text;  // null: no status
    u32 colour;
};

class StatusTextTest : public SessionTest {};

TEST_F(StatusTextTest, TextAndColourOverTheStates) {
    const StatusCase table[] = {
        {"before any run", kTargetNone, 0, -1, 0, 0, 1, nullptr, 0},
        {"clean exit", kTargetNone, 1, 0, 0, 0, 1, "Program halted with exit code 0", kStatusColourCleanExit},
        {"exit 3", kTargetNone, 1, 3, 0, 0, 1, "Program halted with exit code 0x00000003 (3)", kStatusColourFailedExit},
        // exit(-1) is a real exit code, not the absence of one.
        {"exit -1", kTargetNone, 1, -1, 0, 0, 0, "Program halted with exit code 0xFFFFFFFF (4294967295)",
         kStatusColourFailedExit},
        {"breakpoint", kTargetStopped, 0, -1, kStopReasonBreakpoint, 0, 1,
         "[SUSPENDED][PID:4242] Program stopped because a user breakpoint was hit", kStatusColourSuspended},
        {"breakpoint, no pid", kTargetStopped, 0, -1, kStopReasonBreakpoint, 0, 0,
         "[SUSPENDED] Program stopped because a user breakpoint was hit", kStatusColourSuspended},
        {"entry", kTargetStopped, 0, -1, kStopReasonStartBreakpoint, kRunStartStepIntoMenu, 1,
         "[SUSPENDED][PID:4242] Program stopped at entry point", kStatusColourSuspended},
        {"run to cursor", kTargetStopped, 0, -1, kStopReasonStartBreakpoint, kRunToCursorMenu, 1,
         "[SUSPENDED][PID:4242] Program stopped because a run-to-cursor completed", kStatusColourSuspended},
        {"continue", kTargetRunning, 0, -1, kRunContinueMenu, 0, 1,
         "[EXECUTING][PID:4242] Program is running because Control|Continue was clicked", kStatusColourExecuting},
        {"toolbar break", kTargetRunning, 0, -1, kRunBreakToolbar, 0, 0,
         "[EXECUTING] Program is running (waiting for process to halt from Break)", kStatusColourExecuting},
        {"exception", kTargetStopped, 0, -1, kStopReasonException, 0, 1,
         "[PID:4242] Exception thrown at 0x0000000000401000: 0xC0000094: Integer Divide by Zero",
         kStatusColourException},
        {"exception, no pid", kTargetStopped, 0, -1, kStopReasonException, 0, 0,
         " Exception thrown at 0x0000000000401000: 0xC0000094: Integer Divide by Zero", kStatusColourException},
    };
    snprintf(app->exception.message, sizeof(app->exception.message), "%s",
             "Exception thrown at 0x0000000000401000: 0xC0000094: Integer Divide by Zero");
    app->process_id = 4242;
    for (const StatusCase& row : table) {
        app->target_state = row.target_state;
        app->exit_code_known = row.exit_code_known;
        app->exit_code = row.exit_code;
        app->reason = row.reason;
        app->run_mode = row.run_mode;
        settings->StatusTextShowPID = row.show_pid;
        char text[kStatusTextSize] = "untouched";
        u32 colour = 0;
        bool shown = StatusTextFormat(app, row.target_state, text, sizeof(text), &colour);
        if (!row.text) {
            EXPECT_FALSE(shown) << row.name;
            continue;
        }
        ASSERT_TRUE(shown) << row.name;
        EXPECT_STREQ(text, row.text) << row.name;
        EXPECT_EQ(colour, row.colour) << row.name;
    }
}

TEST_F(StatusTextTest, EachStateHasItsColour) {
    EXPECT_EQ(kStatusColourException, IM_COL32(255, 0, 0, 127));
    EXPECT_EQ(kStatusColourCleanExit, IM_COL32(40, 202, 0, 255));
    EXPECT_EQ(kStatusColourFailedExit, IM_COL32(255, 0, 0, 127));
    EXPECT_EQ(kStatusColourSuspended, IM_COL32(202, 131, 0, 255));
    EXPECT_EQ(kStatusColourExecuting, IM_COL32(202, 81, 0, 255));
    EXPECT_EQ(kStatusColourEndedByDebugger, IM_COL32(110, 110, 110, 255));
}

TEST_F(StatusTextTest, ACutTextEndsBetweenTwoCharacters) {
    // The exception's message comes from the target's run: a text that does not fit is cut whole.
    app->target_state = kTargetStopped;
    app->reason = kStopReasonException;
    settings->StatusTextShowPID = 0;
    snprintf(app->exception.message, sizeof(app->exception.message), "%s", "\xC3\xA9\xC3\xA9\xC3\xA9");
    char text[5];
    u32 colour = 0;
    ASSERT_TRUE(StatusTextFormat(app, kTargetStopped, text, sizeof(text), &colour));
    EXPECT_STREQ(text, " \xC3\xA9");
    // An exception message without its terminator stays inside its buffer.
    memset(app->exception.message, 'x', sizeof(app->exception.message));
    char whole[kStatusTextSize];
    ASSERT_TRUE(StatusTextFormat(app, kTargetStopped, whole, sizeof(whole), &colour));
    EXPECT_EQ(strlen(whole), sizeof(app->exception.message));
}

// An action on the target that was not done is named after the state's text until the target goes on.
TEST_F(StatusTextTest, ARefusedActionFollowsTheStatus) {
    app->process_id = 4242;
    app->target_state = kTargetStopped;
    app->reason = kStopReasonBreakpoint;
    settings->StatusTextShowPID = 0;
    DebugReportRefusal(app, "Step Over", "the target has not finished stopping yet; try again");
    char text[kStatusTextSize];
    u32 colour = 0;
    ASSERT_TRUE(StatusTextFormat(app, kTargetStopped, text, sizeof(text), &colour));
    EXPECT_STREQ(text, "[SUSPENDED] Program stopped because a user breakpoint was hit -- Step Over not done: the "
                       "target has not finished stopping yet; try again");
    EXPECT_EQ(colour, kStatusColourSuspended);
    DebugClearActionNote(app);
    ASSERT_TRUE(StatusTextFormat(app, kTargetStopped, text, sizeof(text), &colour));
    EXPECT_STREQ(text, "[SUSPENDED] Program stopped because a user breakpoint was hit");
}

// --- a real session ------------------------------------------------------------------------------------------

class StatusRunTest : public ControllerRunTest {
protected:
    std::string Status() {
        char text[kStatusTextSize];
        u32 colour = 0;
        if (!StatusTextFormat(app, app->target_state, text, sizeof(text), &colour)) return "<none>";
        last_colour = colour;
        return text;
    }
    std::string Pid(const char* format) {
        char text[512];
        snprintf(text, sizeof(text), format, app->process_id);
        return text;
    }
    u32 last_colour = 0;
};

TEST_F(StatusRunTest, ReadyRunningStoppedSteppingAndExited) {
    Configure("ctl_program.exe", "exit 3");
    u32 id = BreakpointAddAtFunction(app, "square", 0, nullptr);
    EXPECT_EQ(Status(), "<none>");

    ControlMenuAct(app, kControlStart);
    ASSERT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(Status(), Pid("[EXECUTING][PID:%u] Program is running because Control|Start Debugging was clicked"));
    EXPECT_EQ(last_colour, kStatusColourExecuting);

    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(Status(), Pid("[SUSPENDED][PID:%u] Program stopped because a user breakpoint was hit"));
    EXPECT_EQ(last_colour, kStatusColourSuspended);
    settings->StatusTextShowPID = 0;
    EXPECT_EQ(Status(), "[SUSPENDED] Program stopped because a user breakpoint was hit");

    size_t events = hooks.events.size();
    ControlMenuAct(app, kControlStepOverLine);
    EXPECT_EQ(Status(), "[EXECUTING] Program is running because Control|Step Over (Line) was clicked");
    ASSERT_GT(hooks.events.size(), events);
    EXPECT_EQ(hooks.events.back().code, kSessionEventTargetResumed);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(Status(), "[SUSPENDED] Program stopped because a step-over operation completed");

    BreakpointDelete(app, id);
    ControlMenuAct(app, kControlContinue);
    EXPECT_EQ(Status(), "[EXECUTING] Program is running because Control|Continue was clicked");
    ASSERT_TRUE(WaitForNoTarget());
    EXPECT_EQ(Status(), "Program halted with exit code 0x00000003 (3)");
    EXPECT_EQ(last_colour, kStatusColourFailedExit);
}

TEST_F(StatusRunTest, CleanExitAndExitMinusOne) {
    Configure("ctl_program.exe", "exit 0");
    ControlMenuAct(app, kControlStart);
    ASSERT_TRUE(WaitForNoTarget());
    EXPECT_EQ(Status(), "Program halted with exit code 0") << RunStateText();
    EXPECT_EQ(last_colour, kStatusColourCleanExit);

    Configure("ctl_program.exe", "exit -1");
    ControlMenuAct(app, kControlStart);
    // A new start forgets the last run's code.
    EXPECT_NE(Status(), "Program halted with exit code 0");
    ASSERT_TRUE(WaitForNoTarget());
    EXPECT_EQ(Status(), "Program halted with exit code 0xFFFFFFFF (4294967295)");
}

// Shift+F5 (and Stop Debugging) ends a launched program with exit code 0: that is not the program's clean
// exit, and the status says who ended it, in a colour of its own, whether it was running or stopped. A
// later run that ends by itself reads as its own again.
TEST_F(StatusRunTest, ATargetTheDebuggerEndedIsNoCleanExit) {
    settings->ShowProcessExit = 1;
    Configure("ctl_program.exe", "loop 30000");
    ControlMenuAct(app, kControlStart);
    // The launch is made on the debug thread: on a loaded machine it can take longer than any fixed pause.
    ASSERT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    Pump(300);
    ASSERT_EQ(app->target_state, kTargetRunning);
    hooks.output.clear();
    ASSERT_EQ(RunTerminate(app), 0u);
    ASSERT_TRUE(WaitForNoTarget());
    EXPECT_EQ(app->exit_code, 0);
    EXPECT_EQ(Status(), "Program terminated by the debugger");
    EXPECT_EQ(last_colour, kStatusColourEndedByDebugger);
    EXPECT_NE(last_colour, kStatusColourCleanExit);
    ASSERT_FALSE(hooks.output.empty());
    EXPECT_EQ(hooks.output.back(), "[stamp] Process exited: with exit code 0 (0x0) (ended by the debugger)\n");

    u32 id = BreakpointAddAtFunction(app, "square", 0, nullptr);
    ControlMenuAct(app, kControlStart);
    ASSERT_TRUE(WaitForStop());
    ASSERT_EQ(RunTerminate(app), 0u);
    ASSERT_TRUE(WaitForNoTarget());
    EXPECT_EQ(Status(), "Program terminated by the debugger");
    EXPECT_EQ(last_colour, kStatusColourEndedByDebugger);

    BreakpointDelete(app, id);
    Configure("ctl_program.exe", "exit 0");
    ControlMenuAct(app, kControlStart);
    ASSERT_TRUE(WaitForNoTarget());
    EXPECT_EQ(Status(), "Program halted with exit code 0") << RunStateText();
    EXPECT_EQ(last_colour, kStatusColourCleanExit);
}

TEST_F(StatusRunTest, ExceptionStop) {
    Configure("ctl_program.exe", "fault");
    ControlMenuAct(app, kControlStart);
    ASSERT_TRUE(WaitForStop());
    ASSERT_EQ(app->reason, kStopReasonException);
    EXPECT_EQ(Status(), Pid("[PID:%u] ") + app->exception.message);
    EXPECT_NE(Status().find("0xC0000005: Access violation writing location 0x0000000000000010."), std::string::npos);
    EXPECT_EQ(last_colour, kStatusColourException);
}

TEST_F(StatusRunTest, BreakFromTheMenuAndFromTheToolbar) {
    Configure("ctl_program.exe", "loop 30000");
    settings->StatusTextShowPID = 0;
    ControlMenuAct(app, kControlStart);
    // Break waits for the process to be made (it is refused while the launch is under way), and here for the
    // program's main, which says so before its loop: the texts of a stop in the program's own code.
    ASSERT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    auto main_began = [&] {
        for (const std::string& line : hooks.output)
            if (line.find("controller debuggee") != std::string::npos) return true;
        return false;
    };
    for (int i = 0; i < 600 && !main_began(); i++) Pump(50);
    ASSERT_TRUE(main_began());
    Pump(100);
    ASSERT_EQ(app->target_state, kTargetRunning);
    ControlMenuAct(app, kControlBreak);
    EXPECT_EQ(Status(), "[EXECUTING] Program is running (waiting for process to halt from Control|Break)");
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(Status(), "[SUSPENDED] Program stopped because user clicked Control|Break");

    ToolbarAct(app, kToolbarStartContinue);
    EXPECT_EQ(Status(), "[EXECUTING] Program is running because Continue was clicked");
    Pump(200);
    ToolbarAct(app, kToolbarBreak);
    EXPECT_EQ(Status(), "[EXECUTING] Program is running (waiting for process to halt from Break)");
    ASSERT_TRUE(WaitForStop());
    // The toolbar's break is not one of the two the stop names: it reads as the program's own.
    EXPECT_EQ(Status(), "[SUSPENDED] Program stopped because of a non-user breakpoint instruction");

    // A restart ends the target and launches it again once it has exited.
    u32 old_process = app->process_id;
    ControlMenuAct(app, kControlRestart);
    for (int i = 0; i < 200 && (app->process_id == old_process || app->starting.engine || app->target_state != kTargetRunning);
         i++)
        Pump(50);
    ASSERT_EQ(app->target_state, kTargetRunning);
    ASSERT_NE(app->process_id, old_process);
    EXPECT_EQ(Status(), "[EXECUTING] Program is running because Session|Restart was clicked");
}

}  // namespace
