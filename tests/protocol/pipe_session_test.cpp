// A whole debugging session driven through the pipes on a real debuggee: the program's handlers in the
// protocol host, requests from one kpipe script, every event read by a kpipe listener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_support.h"

namespace {

const std::string kSource = KESTRUNE_PROTOCOL_TARGET_SOURCE;

std::string Target() { return build_path("targets\\proto_target.exe"); }

std::string Line(const char* marker) { return std::to_string(MarkerLine(kSource, marker)); }

// The tail of an event 200 line that names the debuggee's source at a line for a reason.
std::string ShownAt(const std::string& line, int reason) {
    return "proto_target.cpp\" line=" + line + " reason=" + std::to_string(reason);
}

class PipeSession : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_NE(MarkerLine(kSource, "session_add_up"), 0u);
    }
    std::string Id(const std::string& line, const char* field) { return Field(line, field); }
};

TEST_F(PipeSession, ConfigurationBreakpointsStepsWatchesAndTheExitWithEveryEventInOrder) {
    std::string config = Id("ADD_SESSION_CONFIG " + Word(Target()) + " \"session 7\" \"\" \"\" 0 1", "config_id");
    EXPECT_EQ(Send("GET_SESSION_CONFIGS").size(), 10u);
    std::string line_bp = Id("ADD_BREAKPOINT_AT_FILENAME_LINE " + Word(kSource) + " " + Line("session_add_up") + " \"\"",
                             "breakpoint_id");
    std::string say_bp = Id("ADD_BREAKPOINT_AT_FUNCTION say 0 \"\"", "breakpoint_id");
    std::string watch = Id("ADD_WATCH 1 g_total \"the total\"", "watch_id");
    EXPECT_EQ(Send("GET_WATCHES 1"), (std::vector<std::string>{"status 1 success", "count 1", "0.watch_id " + watch,
                                                               "0.expression \"g_total\"", "0.comment \"the total\""}));
    EXPECT_EQ(Send("GET_TARGET_STATE"), (std::vector<std::string>{"status 1 success", "state 1"}));

    ASSERT_EQ(Status("START_DEBUGGING 0"), 1);
    ASSERT_GE(Next("SOURCE_SHOWN"), 0) << server.log();
    // After a stop's event the state may read "running" until the engine has entered the stop.
    ASSERT_TRUE(WaitState("2"));
    EXPECT_EQ(Status("START_DEBUGGING 0"), 9);  // one target at a time
    std::vector<std::string> locations = Send("GET_BREAKPOINT_LOCATIONS " + line_bp);
    EXPECT_EQ(ScriptClient::field(locations, "count"), "1");
    EXPECT_EQ(ScriptClient::field(locations, "0.line"), Line("session_add_up"));
    EXPECT_EQ(ScriptClient::field(locations, "0.module"), "\"proto_target.exe\"") << "the module it is bound in";

    // Continue to the line breakpoint, then into, over and out of add_up.
    ASSERT_EQ(Status("CONTINUE_EXECUTION"), 1);
    ASSERT_GE(Next("BREAKPOINT_HIT breakpoint_id=" + line_bp), 0) << server.log();
    ASSERT_TRUE(WaitState("2"));
    ASSERT_EQ(Status("STEP_INTO_BY_LINE"), 1);
    ASSERT_GE(Next("reason=9"), 0) << server.log();
    ASSERT_TRUE(WaitState("2"));
    ASSERT_EQ(Status("STEP_OVER_BY_LINE"), 1);
    ASSERT_GE(Next("reason=8"), 0) << server.log();
    ASSERT_TRUE(WaitState("2"));
    ASSERT_EQ(Status("STEP_OUT"), 1);
    ASSERT_GE(Next("reason=10"), 0) << server.log();
    ASSERT_TRUE(WaitState("2"));
    EXPECT_EQ(Send("GET_WATCHES 1").size(), 5u);

    // The say breakpoint off, and on to the end.
    ASSERT_EQ(Status("SET_BREAKPOINT_ENABLED " + say_bp + " 0"), 1);
    ASSERT_EQ(Status("CONTINUE_EXECUTION"), 1);
    ASSERT_GE(Next("TARGET_EXITED exit_code=7"), 0) << server.log();
    EXPECT_EQ(Send("GET_TARGET_STATE"), (std::vector<std::string>{"status 1 success", "state 1"}));

    // Every event, in the order things happened: nothing lost, nothing out of place.
    std::vector<std::string> events = listener.events();
    std::vector<std::string> wanted = {
        "event 602 BREAKPOINT_ADDED breakpoint_id=" + line_bp,
        "event 602 BREAKPOINT_ADDED breakpoint_id=" + say_bp,
        // The launch binds the session's breakpoints before the target runs.
        "event 601 BREAKPOINT_RESOLVED breakpoint_id=" + line_bp,
        "event 601 BREAKPOINT_RESOLVED breakpoint_id=" + say_bp,
        "event 101 TARGET_LAUNCHED pid=",
        "proto_target.cpp\" line=|reason=6",
        "event 600 BREAKPOINT_HIT breakpoint_id=" + say_bp,
        "event 104 TARGET_RESUMED pid=",
        "event 800 OUTPUT_TEXT text=\"line 1\\x0A\"",
        ShownAt(Line("session_add_up"), 6),
        "event 600 BREAKPOINT_HIT breakpoint_id=" + line_bp,
        "event 104 TARGET_RESUMED pid=",
        "proto_target.cpp\" line=|reason=9",
        "event 104 TARGET_RESUMED pid=",
        "proto_target.cpp\" line=|reason=8",
        "event 104 TARGET_RESUMED pid=",
        ShownAt(Line("session_add_up"), 10),
        "event 603 BREAKPOINT_CHANGED breakpoint_id=" + say_bp,
        "event 104 TARGET_RESUMED pid=",
        "event 800 OUTPUT_TEXT text=\"line 2\\x0A\"",
        "event 800 OUTPUT_TEXT text=\"line 3\\x0A\"",
        "event 800 OUTPUT_TEXT text=\"line 4\\x0A\"",
        "event 800 OUTPUT_TEXT text=\"line 5\\x0A\"",
        "event 100 TARGET_EXITED exit_code=7",
    };
    ASSERT_EQ(events.size(), wanted.size()) << server.log();
    // "a|b": both parts, in that order (the stops inside a function name no line: its first line is the
    // compiler's choice).
    for (size_t i = 0; i < wanted.size(); i++) {
        size_t bar = wanted[i].find('|');
        std::string first = wanted[i].substr(0, bar);
        size_t at = events[i].find(first);
        EXPECT_NE(at, std::string::npos) << i << ": " << events[i] << " wanted " << wanted[i];
        if (bar != std::string::npos && at != std::string::npos) {
            EXPECT_NE(events[i].find(wanted[i].substr(bar + 1), at), std::string::npos) << i << ": " << events[i];
        }
    }
    // Every resume and the launch name the same process.
    std::string pid = events[4].substr(events[4].find("pid=") + 4);
    for (const std::string& e : events) {
        if (e.find("TARGET_RESUMED") != std::string::npos) EXPECT_EQ(e.substr(e.find("pid=") + 4), pid);
    }

    // The exit command's reply arrives, then the host quits.
    EXPECT_EQ(Send("EXIT_DEBUGGER 1 2"), (std::vector<std::string>{"status 1 success"}));
    EXPECT_EQ(server.server.wait_exit(30000), 0);
}

} // namespace
