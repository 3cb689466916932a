// The target commands through the pipes on real debuggees: each command in each target state, run to a
// line, break-in, restart, stop, attach by id and by name, detach, overloads, and a line breakpoint that
// binds where another one already is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_support.h"

namespace {

const std::string kSource = KESTRUNE_PROTOCOL_TARGET_SOURCE;

std::string Target() { return build_path("targets\\proto_target.exe"); }
std::string Line(const char* marker) { return std::to_string(MarkerLine(kSource, marker)); }

class PipeTarget : public HostTest {
protected:
    void Configure(const std::string& arguments) {
        ASSERT_FALSE(Field("ADD_SESSION_CONFIG " + Word(Target()) + " \"" + arguments + "\" \"\" \"\" 0 1", "config_id").empty());
    }
};

TEST_F(PipeTarget, EachCommandInEachTargetState) {
    // No target and no configuration.
    EXPECT_EQ(Status("START_DEBUGGING 1"), 10);
    EXPECT_EQ(Status("RUN_TO_FILE_AT_LINE " + Word(kSource) + " 3"), 10);
    for (const char* command : {"STOP_DEBUGGING", "RESTART_DEBUGGING", "DETACH_FROM_PROCESS", "STEP_INTO_BY_LINE",
                                "STEP_INTO_BY_INSTRUCTION", "STEP_OVER_BY_LINE", "STEP_OVER_BY_INSTRUCTION", "STEP_OUT",
                                "CONTINUE_EXECUTION", "BREAK_EXECUTION", "GET_FUNCTION_OVERLOADS twice"}) {
        EXPECT_EQ(Status(command), 9) << command;
    }
    Configure("stepper");

    // Started to its entry: stopped at main.
    ASSERT_EQ(Status("START_DEBUGGING 1"), 1);
    ASSERT_GE(Next("TARGET_LAUNCHED"), 0);
    ASSERT_GE(Next("SOURCE_SHOWN"), 0) << server.log();
    EXPECT_EQ(Field("GET_TARGET_STATE", "state"), "2");
    EXPECT_EQ(Status("START_DEBUGGING 0"), 9);
    EXPECT_EQ(Status("BREAK_EXECUTION"), 9);

    // Overloads need the target's symbols.
    std::vector<std::string> overloads = Send("GET_FUNCTION_OVERLOADS twice");
    EXPECT_EQ(ScriptClient::field(overloads, "count"), "2");
    std::string signatures = ScriptClient::field(overloads, "0.signature") + ScriptClient::field(overloads, "1.signature");
    EXPECT_NE(signatures.find("int twice(int)"), std::string::npos) << signatures;
    EXPECT_NE(signatures.find("double twice(double)"), std::string::npos) << signatures;
    EXPECT_EQ(Status("GET_FUNCTION_OVERLOADS no_such_function"), 2);
    EXPECT_NE(server.log().find("ERROR: unable to retrieve function overloads for no_such_function (17)\n"),
              std::string::npos)
        << server.log();

    // Run to a line of the loop; by instruction into and over.
    ASSERT_EQ(Status("RUN_TO_FILE_AT_LINE " + Word(kSource) + " " + Line("step_body")), 1);
    ASSERT_GE(Next("line=" + Line("step_body") + " reason=6"), 0) << server.log();
    ASSERT_TRUE(WaitState("2"));
    ASSERT_EQ(Status("STEP_INTO_BY_INSTRUCTION"), 1);
    ASSERT_TRUE(WaitState("2"));
    ASSERT_EQ(Status("STEP_OVER_BY_INSTRUCTION"), 1);
    ASSERT_TRUE(WaitState("2"));
    ASSERT_EQ(Status("STEP_OUT"), 1);
    ASSERT_GE(Next("reason=10"), 0) << server.log();
    // The state reads "running" until the engine has entered the stop the event reported.
    ASSERT_TRUE(WaitState("2"));

    // Running: only the break and the commands that need no stop.
    ASSERT_EQ(Status("CONTINUE_EXECUTION"), 1);
    EXPECT_EQ(Field("GET_TARGET_STATE", "state"), "3");
    for (const char* command : {"CONTINUE_EXECUTION", "STEP_INTO_BY_LINE", "STEP_OVER_BY_LINE", "STEP_OUT",
                                "STEP_INTO_BY_INSTRUCTION", "STEP_OVER_BY_INSTRUCTION"}) {
        EXPECT_EQ(Status(command), 9) << command;
    }
    EXPECT_EQ(Status("RUN_TO_FILE_AT_LINE " + Word(kSource) + " " + Line("step_body")), 9);
    ASSERT_EQ(Status("BREAK_EXECUTION"), 1);
    ASSERT_TRUE(WaitState("2"));

    // A restart ends the run and launches again; stopping ends it with exit code 0.
    size_t before = listener.events().size();
    ASSERT_EQ(Status("RESTART_DEBUGGING"), 1);
    ASSERT_GE(listener.wait_for("TARGET_EXITED", before), 0);
    ASSERT_GE(listener.wait_for("TARGET_LAUNCHED", before), 0) << server.log();
    ASSERT_TRUE(WaitState("3"));
    seen = listener.events().size();
    ASSERT_EQ(Status("STOP_DEBUGGING"), 1);
    ASSERT_GE(Next("TARGET_EXITED exit_code=0"), 0);
    ASSERT_TRUE(WaitState("1"));
}

TEST_F(PipeTarget, ALineWithoutCodeBindsWhereTheBreakpointOfTheNextLineIs) {
    Configure("session 0");
    ASSERT_EQ(Status("START_DEBUGGING 1"), 1);
    ASSERT_GE(Next("SOURCE_SHOWN"), 0) << server.log();
    std::string held = Field("ADD_BREAKPOINT_AT_FILENAME_LINE " + Word(kSource) + " " + Line("session_add_up") + " \"\"",
                            "breakpoint_id");
    ASSERT_GE(Next("BREAKPOINT_RESOLVED breakpoint_id=" + held), 0);
    // The same line again: the same breakpoint, its condition left as it was.
    EXPECT_EQ(Field("ADD_BREAKPOINT_AT_FILENAME_LINE " + Word(kSource) + " " + Line("session_add_up") + " \"n > 1\"",
                    "breakpoint_id"),
              held);
    EXPECT_EQ(ScriptClient::field(Send("GET_BREAKPOINT " + held), "condition"), "\"\"");
    // The line without code binds to the next line with code, which the first breakpoint holds: the new
    // record gives way (added, then removed) and the answer is the first one.
    u32 blank = MarkerLine(kSource, "session_blank") + 1;
    ASSERT_GT(blank, 1u);
    EXPECT_EQ(Field("ADD_BREAKPOINT_AT_FILENAME_LINE " + Word(kSource) + " " + std::to_string(blank) + " \"\"",
                    "breakpoint_id"),
              held);
    int added = Next("BREAKPOINT_ADDED");
    ASSERT_GE(added, 0);
    std::string temporary = listener.events()[added].substr(listener.events()[added].find('=') + 1);
    EXPECT_NE(temporary, held);
    ASSERT_GE(Next("BREAKPOINT_REMOVED breakpoint_id=" + temporary), 0);
    EXPECT_EQ(ScriptClient::field(Send("GET_BREAKPOINTS"), "count"), "1");
    ASSERT_EQ(Status("STOP_DEBUGGING"), 1);
    ASSERT_GE(Next("TARGET_EXITED"), 0);
}

TEST_F(PipeTarget, AttachByIdAndByNameThenDetach) {
    ChildProcess sleeper;
    ASSERT_TRUE(sleeper.start("\"" + Target() + "\" sleeper"));
    DWORD pid = GetProcessId(sleeper.process);
    EXPECT_EQ(Status("ATTACH_TO_PROCESS_BY_NAME nope.exe 1 1"), 2);
    EXPECT_NE(server.log().find("Unable to find 64-bit process with name 'nope.exe' in "
                                "KSTR_COMMAND_ATTACH_TO_PROCESS_BY_NAME"),
              std::string::npos)
        << server.log();
    ASSERT_EQ(Status("ATTACH_TO_PROCESS_BY_PID " + std::to_string(pid) + " 1 1"), 1);
    ASSERT_GE(Next("ATTACHED pid=" + std::to_string(pid)), 0);
    // A target exists: behaviour 2 aborts.
    EXPECT_EQ(Status("ATTACH_TO_PROCESS_BY_PID " + std::to_string(pid) + " 1 2"), 3);
    EXPECT_EQ(Status("ATTACH_TO_PROCESS_BY_NAME proto_target.exe 1 2"), 3);
    // The debug output of the attached process arrives as events.
    ASSERT_GE(Next("OUTPUT_TEXT text=\"tick "), 0) << server.log();
    EXPECT_EQ(Status("RESTART_DEBUGGING"), 9);  // attached, not launched
    ASSERT_EQ(Status("DETACH_FROM_PROCESS"), 1);
    ASSERT_GE(Next("DETACH_REQUESTED pid=" + std::to_string(pid)), 0);
    ASSERT_TRUE(WaitState("1"));
    // Detached, it runs on.
    EXPECT_EQ(WaitForSingleObject(sleeper.process, 500), static_cast<DWORD>(WAIT_TIMEOUT));
    // Again by name, then the stop command ends it.
    ASSERT_EQ(Status("ATTACH_TO_PROCESS_BY_NAME proto_target.exe 1 1"), 1);
    ASSERT_GE(Next("ATTACHED pid=" + std::to_string(pid)), 0);
    ASSERT_EQ(Status("STOP_DEBUGGING"), 1);
    ASSERT_GE(Next("TARGET_EXITED"), 0);
    EXPECT_EQ(WaitForSingleObject(sleeper.process, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
}

} // namespace
