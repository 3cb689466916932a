// The command handlers without a target: every command's reply and status, the checks that refuse a
// request before anything changes, and the session, configuration, file, breakpoint, watch and window
// commands on a headless AppState.
#include <gtest/gtest.h>

#include <string.h>
#include <windows.h>

#include "handler_fixture.h"
#include "protocol/command_table.h"
#include "engine/state/engine_state.h"
#include "session/breakpoints/breakpoint_operations.h"

namespace {

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// The session's state that a refused request must leave alone.
struct Snapshot {
    u8 modified;
    i32 configs;
    i32 breakpoints;
    i32 watches;
    std::string path;
    // Compares all five fields, so EXPECT_EQ reports a refused request that touched any of them.
    bool operator==(const Snapshot& o) const {
        return modified == o.modified && configs == o.configs && breakpoints == o.breakpoints && watches == o.watches &&
               path == o.path;
    }
};

class HandlersTest : public HandlerTest {
protected:
    // Watches are summed over every window, so adding or removing an entry in any one of them
    // changes the count.
    Snapshot Take() const {
        i32 watches = 0;
        for (const WatchWindow& w : app->watch_windows) watches += w.entries.count;
        return Snapshot{app->modified, app->config_count, app->breakpoints.count, watches, app->session_path};
    }
    // Sends the command, three empty strings and the two flags 0 and 1. With name null, the name
    // field is left off the end, which the handler accepts. If the add fails, the reply holds no
    // id and u32_ yields 0.
    u32 AddConfig(const char* command, const char* name = nullptr) {
        Request r(KSTR_COMMAND_ADD_SESSION_CONFIG);
        r.str(command).str("").str("").str("").u8_(0).u8_(1);
        if (name) r.str(name);
        Reply reply = Send(r);
        EXPECT_EQ(reply.status(), kProtoSuccess);
        return reply.u32_();
    }
    u32 AddLineBreakpoint(const std::string& path, u32 line, const std::string& condition = "") {
        Reply reply = Send(Request(KSTR_COMMAND_ADD_BREAKPOINT_AT_FILENAME_LINE).str(path).u32_(line).str(condition));
        EXPECT_EQ(reply.status(), kProtoSuccess);
        return reply.u32_();
    }
    // window is the 1-based watch window number; the malformed cases show 0 and 9 refused.
    u32 AddWatch(u8 window, const std::string& expression, const std::string& comment = "") {
        Reply reply = Send(Request(KSTR_COMMAND_ADD_WATCH).u8_(window).str(expression).str(comment));
        EXPECT_EQ(reply.status(), kProtoSuccess);
        return reply.u32_();
    }
};

// Requests that fail their checks: the reply, the logged text, and nothing changed.
TEST_F(HandlersTest, MalformedRequestsAreRefusedWithTheirTextAndChangeNothing) {
    app->modified = 1;  // a save before acting would clear it
    // reply is the whole expected answer. The configuration add, the go-to-file and the processor
    // breakpoint answer a refusal with the status and four zero bytes, six bytes in all. The other
    // commands here answer with the two status bytes alone.
    struct Case {
        Request request;
        std::vector<u8> reply;
        const char* text;  // null: nothing is logged
    };
    // The first three are refused without any logged text: a single raw byte, then ids 0 and 613
    // with nothing after them. The length limits are shown from both sides. Here "Z:\" plus 258
    // bytes makes 261 and is refused, while 260 bytes pass in SaveAsOpenAndNewSession. A 512-byte
    // watch expression is refused here, while 511 bytes pass in WatchesAreAddedChangedAndDeleted.
    const Case cases[] = {
        {Request(0).cut(0).raw("\x05", 1), {4, 0}, nullptr},
        {Request(0), {4, 0}, nullptr},
        {Request(613), {4, 0}, nullptr},
        {Request(KSTR_COMMAND_SET_WINDOW_POS).u32_(1).u32_(2).u32_(3), {4, 0},
         "ERROR: expected valid uint32_t for parameter height in KSTR_COMMAND_SET_WINDOW_POS."},
        {Request(KSTR_COMMAND_EXIT_DEBUGGER), {4, 0},
         "ERROR: Expected an kstr_DebugggingTargetBehavior in the command KSTR_COMMAND_EXIT_DEBUGGER."},
        {Request(KSTR_COMMAND_EXIT_DEBUGGER).u8_(3).u8_(1), {4, 0},
         "ERROR: kstr_DebugggingTargetBehavior in the command KSTR_COMMAND_EXIT_DEBUGGER is out of range (3)."},
        {Request(KSTR_COMMAND_NEW_SESSION).u8_(1), {4, 0},
         "ERROR: Expected an kstr_ModifiedSessionBehavior in the command KSTR_COMMAND_NEW_SESSION."},
        {Request(KSTR_COMMAND_NEW_SESSION).u8_(1).u8_(4), {4, 0},
         "ERROR: kstr_ModifiedSessionBehavior in the command KSTR_COMMAND_NEW_SESSION is out of range (4)."},
        // The behaviours pass, yet the missing filename is found before the session is saved.
        {Request(KSTR_COMMAND_OPEN_SESSION).u8_(1).u8_(1), {4, 0},
         "ERROR: expected valid filename in KSTR_COMMAND_OPEN_SESSION."},
        {Request(KSTR_COMMAND_OPEN_SESSION).u8_(1).u8_(1).str(""), {4, 0},
         "ERROR: expected non-zero length filename in KSTR_COMMAND_OPEN_SESSION."},
        {Request(KSTR_COMMAND_SAVE_AS_SESSION), {4, 0}, "ERROR: expected valid filename in KSTR_COMMAND_SAVE_AS_SESSION."},
        {Request(KSTR_COMMAND_SAVE_AS_SESSION).str(""), {4, 0},
         "ERROR: invalid length (0) for filename in KSTR_COMMAND_SAVE_AS_SESSION."},
        {Request(KSTR_COMMAND_SAVE_AS_SESSION).str("Z:\\" + Repeat('s', 258)), {4, 0},
         "ERROR: invalid length (261) for filename in KSTR_COMMAND_SAVE_AS_SESSION."},
        {Request(KSTR_COMMAND_ADD_SESSION_CONFIG).str("a.exe").str("").str("").str("").u8_(1), {4, 0, 0, 0, 0, 0},
         "ERROR: expected valid bool for parameter break_at_nominal_entry_point in KSTR_COMMAND_ADD_SESSION_CONFIG."},
        {Request(KSTR_COMMAND_SET_ACTIVE_SESSION_CONFIG).u8_(1), {4, 0},
         "ERROR: expected valid id in KSTR_COMMAND_SET_ACTIVE_SESSION_CONFIG."},
        {Request(KSTR_COMMAND_GOTO_FILE_AT_LINE).str("a.c"), {4, 0, 0, 0, 0, 0},
         "ERROR: expected valid uint32_t for parameter line_num in KSTR_COMMAND_GOTO_FILE_AT_LINE."},
        {Request(KSTR_COMMAND_GOTO_FILE_AT_LINE).str(Repeat('p', 260)).u32_(1), {4, 0, 0, 0, 0, 0},
         "ERROR: string for parameter filename in KSTR_COMMAND_GOTO_FILE_AT_LINE is too long (260 bytes; at most 259)."},
        {Request(KSTR_COMMAND_START_DEBUGGING), {4, 0},
         "ERROR: expected valid bool for parameter break_on_entry_point in KSTR_COMMAND_START_DEBUGGING."},
        {Request(KSTR_COMMAND_ATTACH_TO_PROCESS_BY_PID).u32_(5).u8_(0).u8_(0), {4, 0},
         "ERROR: kstr_DebugggingTargetBehavior in the command KSTR_COMMAND_ATTACH_TO_PROCESS_BY_PID is out of range (0)."},
        // A malformed run-to answers 9.
        {Request(KSTR_COMMAND_RUN_TO_FILE_AT_LINE).str("a.c"), {9, 0},
         "ERROR: expected valid uint32_t for parameter line_num in KSTR_COMMAND_RUN_TO_FILE_AT_LINE."},
        {Request(KSTR_COMMAND_RUN_TO_FILE_AT_LINE).str("").u32_(3), {9, 0},
         "ERROR: expected non-zero length string for parameter filename in KSTR_COMMAND_RUN_TO_FILE_AT_LINE."},
        {Request(KSTR_COMMAND_ADD_BREAKPOINT_AT_FUNCTION).str("").u32_(0).str(""), {4, 0},
         "ERROR: expected non-zero length string for parameter function_name in KSTR_COMMAND_ADD_BREAKPOINT_AT_FUNCTION."},
        {Request(KSTR_COMMAND_ADD_BREAKPOINT_AT_FUNCTION).str("f").u32_(0).str(Repeat('c', 256)), {4, 0},
         "ERROR: string for parameter condition_expr in KSTR_COMMAND_ADD_BREAKPOINT_AT_FUNCTION is too long (256 bytes; at most 255)."},
        {Request(KSTR_COMMAND_ADD_BREAKPOINT_AT_FILENAME_LINE).str("").u32_(3).str(""), {4, 0},
         "ERROR: expected non-zero length string for parameter filename in KSTR_COMMAND_ADD_BREAKPOINT_AT_FILENAME_LINE."},
        {Request(KSTR_COMMAND_ADD_BREAKPOINT_AT_ADDRESS).u64_(0x401000), {4, 0},
         "ERROR: expected valid string for parameter condition_expr in KSTR_COMMAND_ADD_BREAKPOINT_AT_ADDRESS."},
        {Request(KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT).str("&g").u8_(4).u8_(0).str(""), {4, 0, 0, 0, 0, 0},
         "ERROR: kstr_ProcessorBreakpointAccessKind in the command KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT is out of range (0)."},
        {Request(KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT).str("&g").u8_(4).u8_(4).str(""), {4, 0, 0, 0, 0, 0},
         "ERROR: kstr_ProcessorBreakpointAccessKind in the command KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT is out of range (4)."},
        {Request(KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT).str("").u8_(4).u8_(1).str(""), {4, 0, 0, 0, 0, 0},
         "Expecting non-zero length string for address expression in KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT\n"},
        {Request(KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT).str("&g").u8_(3).u8_(1).str(""), {4, 0, 0, 0, 0, 0},
         "Number of bytes in KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT must be one of { 1, 2, 4, 8 }. Received 3 instead.\n"},
        {Request(KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT).str("&g").u8_(16).u8_(1).str(""), {4, 0, 0, 0, 0, 0},
         "Number of bytes in KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT must be one of { 1, 2, 4, 8 }. Received 16 instead.\n"},
        {Request(KSTR_COMMAND_GET_WATCHES).u8_(0), {4, 0},
         "Expected window number in KSTR_COMMAND_GET_WATCHES to be in [1,8]. Received 0 instead.\n"},
        {Request(KSTR_COMMAND_DELETE_ALL_WATCHES).u8_(9), {4, 0},
         "Expected window number in KSTR_COMMAND_DELETE_ALL_WATCHES to be in [1,8]. Received 9 instead.\n"},
        {Request(KSTR_COMMAND_ADD_WATCH).u8_(1).str("").str(""), {4, 0},
         "Invalid length string (0) for expression in KSTR_COMMAND_ADD_WATCH.\n"},
        {Request(KSTR_COMMAND_ADD_WATCH).u8_(1).str(Repeat('x', 512)).str(""), {4, 0},
         "Invalid length string (512) for expression in KSTR_COMMAND_ADD_WATCH.\n"},
        {Request(KSTR_COMMAND_ADD_WATCH).u8_(1).str("x").str(Repeat('c', 512)), {4, 0},
         "ERROR: string for parameter comment in KSTR_COMMAND_ADD_WATCH is too long (512 bytes; at most 511)."},
        {Request(KSTR_COMMAND_UPDATE_WATCH_COMMENT).u32_(1).str(Repeat('c', 8000)), {4, 0},
         "ERROR: string for parameter comment in KSTR_COMMAND_UPDATE_WATCH_COMMENT is too long (8000 bytes; at most 511)."},
        {Request(KSTR_COMMAND_UPDATE_WATCH_EXPRESSION).u32_(1).str(Repeat('x', 600)), {4, 0},
         "Invalid length string (600) for expression in KSTR_COMMAND_UPDATE_WATCH_EXPRESSION.\n"},
        // Look-ups of breakpoints that do not exist answer 4 with their own text.
        {Request(KSTR_COMMAND_GET_BREAKPOINT_LOCATIONS).u32_(77), {4, 0},
         "ERROR: a breakpoint with id 77 was not found in KSTR_COMMAND_GET_BREAKPOINT_LOCATIONS."},
        {Request(KSTR_COMMAND_GET_BREAKPOINT).u32_(78), {4, 0}, "ERROR: a breakpoint with id 78 was not found in ???."},
    };
    // Taken once, so every case is compared with the state from before the loop. A change left by
    // one case fails that case and every case after it.
    Snapshot before = Take();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        // Cleared for each case, so single() sees only this request's line.
        LogCapture::lines().clear();
        Reply reply = Send(cases[i].request);
        EXPECT_EQ(reply.bytes, cases[i].reply) << "case " << i;
        if (cases[i].text) EXPECT_EQ(LogCapture::single(), cases[i].text) << "case " << i;
        else EXPECT_TRUE(LogCapture::lines().empty()) << "case " << i;
        EXPECT_EQ(Take(), before) << "case " << i;
        EXPECT_FALSE(reply.exit_requested) << "case " << i;
    }
    // No case sent an event or called the save dialog, even though the session stayed modified
    // throughout.
    EXPECT_TRUE(hooks.events.empty());
    EXPECT_EQ(HookCallCount(hooks, "show_save_session_dialog"), 0u);
}

// Ids that name nothing answer 8; commands that need a target, or another state, answer 9; a start
// without a configuration 10; a line update of another kind of breakpoint 11.
TEST_F(HandlersTest, UnknownIdsTargetStatesAndMissingConfigurationsHaveTheirStatuses) {
    // A function breakpoint exists so that a line update on it can answer 11, distinct from the 8
    // given for an id that names nothing.
    u32 function = Send(Request(KSTR_COMMAND_ADD_BREAKPOINT_AT_FUNCTION).str("f").u32_(0).str("")).u32_();
    ASSERT_NE(function, 0u);
    struct Case {
        Request request;
        std::vector<u8> reply;
    };
    // 4040 names nothing in a fresh session. The target-state query answers success and a u16 of 1
    // while there is no target; once the target runs, it answers kstr_TargetState_Executing below.
    const Case cases[] = {
        {Request(KSTR_COMMAND_SET_ACTIVE_SESSION_CONFIG).u32_(4040), {8, 0}},
        {Request(KSTR_COMMAND_DELETE_SESSION_CONFIG).u32_(4040), {8, 0}},
        {Request(KSTR_COMMAND_CLOSE_FILE).u32_(4040), {8, 0}},
        {Request(KSTR_COMMAND_SET_BREAKPOINT_CONDITION).u32_(4040).str("x"), {8, 0}},
        {Request(KSTR_COMMAND_UPDATE_BREAKPOINT_LINE).u32_(4040).u32_(3), {8, 0}},
        {Request(KSTR_COMMAND_SET_BREAKPOINT_ENABLED).u32_(4040).u8_(0), {8, 0}},
        {Request(KSTR_COMMAND_DELETE_BREAKPOINT).u32_(4040), {8, 0}},
        {Request(KSTR_COMMAND_UPDATE_WATCH_EXPRESSION).u32_(4040).str("x"), {8, 0}},
        {Request(KSTR_COMMAND_UPDATE_WATCH_COMMENT).u32_(4040).str("x"), {8, 0}},
        {Request(KSTR_COMMAND_DELETE_WATCH).u32_(4040), {8, 0}},
        {Request(KSTR_COMMAND_UPDATE_BREAKPOINT_LINE).u32_(function).u32_(3), {11, 0}},
        {Request(KSTR_COMMAND_STOP_DEBUGGING), {9, 0}},
        {Request(KSTR_COMMAND_RESTART_DEBUGGING), {9, 0}},
        {Request(KSTR_COMMAND_DETACH_FROM_PROCESS), {9, 0}},
        {Request(KSTR_COMMAND_STEP_INTO_BY_LINE), {9, 0}},
        {Request(KSTR_COMMAND_STEP_INTO_BY_INSTRUCTION), {9, 0}},
        {Request(KSTR_COMMAND_STEP_OVER_BY_LINE), {9, 0}},
        {Request(KSTR_COMMAND_STEP_OVER_BY_INSTRUCTION), {9, 0}},
        {Request(KSTR_COMMAND_STEP_OUT), {9, 0}},
        {Request(KSTR_COMMAND_CONTINUE_EXECUTION), {9, 0}},
        {Request(KSTR_COMMAND_BREAK_EXECUTION), {9, 0}},
        {Request(KSTR_COMMAND_GET_FUNCTION_OVERLOADS).str("f"), {9, 0}},
        {Request(KSTR_COMMAND_START_DEBUGGING).u8_(0), {10, 0}},
        {Request(KSTR_COMMAND_RUN_TO_FILE_AT_LINE).str("a.c").u32_(3), {10, 0}},
        {Request(KSTR_COMMAND_GET_TARGET_STATE), {1, 0, 1, 0}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        EXPECT_EQ(Send(cases[i].request).bytes, cases[i].reply) << "case " << i;
    }
    // None of the statuses 8 to 11 logs a line.
    EXPECT_TRUE(LogCapture::lines().empty());
    // A running target: the steps and the continue need a stopped one, the break a running one.
    app->target_state = kTargetRunning;
    EXPECT_EQ(Send(Request(KSTR_COMMAND_STEP_OVER_BY_LINE)).status(), kProtoWrongTargetState);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_CONTINUE_EXECUTION)).status(), kProtoWrongTargetState);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_RUN_TO_FILE_AT_LINE).str("a.c").u32_(3)).status(), kProtoWrongTargetState);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_START_DEBUGGING).u8_(0)).status(), kProtoWrongTargetState);
    Reply state = Send(Request(KSTR_COMMAND_GET_TARGET_STATE));
    EXPECT_EQ(state.u16_(), kstr_TargetState_Executing);
    app->target_state = kTargetNone;
}

TEST_F(HandlersTest, WindowCommandsGoThroughTheShell) {
    // FakeSetPos stores the four numbers with a zero fifth field. GET_WINDOW_POS reads them back
    // through FakeGetPos as four i32 values and one u8.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SET_WINDOW_POS).u32_(10).u32_(20).u32_(800).u32_(600)).bytes,
              (std::vector<u8>{1, 0}));
    Reply pos = Send(Request(KSTR_COMMAND_GET_WINDOW_POS));
    EXPECT_EQ(pos.status(), kProtoSuccess);
    EXPECT_EQ(pos.i32_(), 10);
    EXPECT_EQ(pos.i32_(), 20);
    EXPECT_EQ(pos.i32_(), 800);
    EXPECT_EQ(pos.i32_(), 600);
    EXPECT_EQ(pos.u8_(), 0);
    EXPECT_TRUE(pos.done());
    // Negative positions travel as i32.
    Send(Request(KSTR_COMMAND_SET_WINDOW_POS).u32_(static_cast<u32>(-50)).u32_(0).u32_(1).u32_(1));
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_WINDOW_POS)).i32_(), -50);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_BRING_DEBUGGER_TO_FOREGROUND)).bytes, (std::vector<u8>{1, 0}));
    // FakeForeground returns this flag, and the handler answers 2 when the raise fails; raised
    // counts both calls.
    g_FakeShell.foreground = false;
    EXPECT_EQ(Send(Request(KSTR_COMMAND_BRING_DEBUGGER_TO_FOREGROUND)).bytes, (std::vector<u8>{2, 0}));
    EXPECT_EQ(g_FakeShell.raised, 2);
    // Without a shell nothing happened.
    table.shell = nullptr;
    EXPECT_EQ(Send(Request(KSTR_COMMAND_BRING_DEBUGGER_TO_FOREGROUND)).status(), kProtoFailed);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_WINDOW_POS)).bytes, (std::vector<u8>{2, 0}));
}

TEST_F(HandlersTest, ConfigurationsAreAddedListedMadeCurrentAndDeleted) {
    u32 a = AddConfig("Z:\\bin\\a.exe");
    u32 b = AddConfig("Z:\\bin\\b.exe", "");  // an empty name is no name
    u32 c = AddConfig("c.exe", "Release");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // Adding leaves the current configuration and the modified flag alone.
    EXPECT_EQ(app->current_config, 0);
    EXPECT_EQ(app->modified, 0);
    EXPECT_EQ(app->configs[0].arguments, nullptr);  // a length-0 string leaves the field absent
    EXPECT_STREQ(app->configs[0].derived_directory, "Z:\\bin");
    EXPECT_EQ(app->configs[1].name, nullptr);

    // Each entry is the id, the command, three strings, the two flags and the name. A missing name
    // and an empty one both list as an empty string.
    Reply list = Send(Request(KSTR_COMMAND_GET_SESSION_CONFIGS));
    ASSERT_EQ(list.status(), kProtoSuccess);
    ASSERT_EQ(list.u16_(), 3);
    const u32 ids[] = {a, b, c};
    const char* commands[] = {"Z:\\bin\\a.exe", "Z:\\bin\\b.exe", "c.exe"};
    const char* names[] = {"", "", "Release"};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(list.u32_(), ids[i]);
        EXPECT_EQ(list.str(), commands[i]);
        EXPECT_EQ(list.str(), "");
        EXPECT_EQ(list.str(), "");
        EXPECT_EQ(list.str(), "");
        EXPECT_EQ(list.u8_(), 0);
        EXPECT_EQ(list.u8_(), 1);
        EXPECT_EQ(list.str(), names[i]);
    }
    EXPECT_TRUE(list.done());

    // Making the current one current changes nothing; another one marks the session.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SET_ACTIVE_SESSION_CONFIG).u32_(a)).status(), kProtoSuccess);
    EXPECT_EQ(app->modified, 0);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SET_ACTIVE_SESSION_CONFIG).u32_(c)).status(), kProtoSuccess);
    EXPECT_EQ(app->current_config, 2);
    EXPECT_EQ(app->modified, 1);
    // Changing which configuration is current calls the retitle hook at least once.
    EXPECT_GE(HookCallCount(hooks, "retitle_main_window"), 1u);

    // With C current, deleting A leaves B current: the deleted one was made current first.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_DELETE_SESSION_CONFIG).u32_(a)).status(), kProtoSuccess);
    ASSERT_EQ(app->config_count, 2);
    EXPECT_EQ(app->configs[app->current_config].id, b);
    app->modified = 0;
    // modified is cleared first, so a set mark can only come from DELETE_ALL. The list is then
    // success and a zero u16 count.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_DELETE_ALL_SESSION_CONFIGS)).status(), kProtoSuccess);
    EXPECT_EQ(app->modified, 1);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_SESSION_CONFIGS)).bytes, (std::vector<u8>{1, 0, 0, 0}));
}

TEST_F(HandlersTest, SaveAsOpenAndNewSession) {
    AddConfig("Z:\\bin\\a.exe");
    AddLineBreakpoint("Z:\\src\\a.c", 7);
    std::string path = TempFolder() + "\\s.kstr";
    // A successful save-as records the path and clears the modified mark that the breakpoint add
    // set.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SAVE_AS_SESSION).str(path)).status(), kProtoSuccess);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_SESSION_FILENAME)).str(), path);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_IS_SESSION_MODIFIED)).u8_(), 0);

    // A save that fails keeps the previous path and the changes.
    app->modified = 1;
    std::string nowhere = TempFolder() + "\\missing\\t.kstr";
    // The folder called missing was never made, so the write fails and the answer is 7.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SAVE_AS_SESSION).str(nowhere)).bytes, (std::vector<u8>{7, 0}));
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_SESSION_FILENAME)).str(), path);
    EXPECT_EQ(app->modified, 1);
    // 260 bytes pass the check (whether such a file can be made is the file system's answer).
    std::string longest = TempFolder() + "\\" + Repeat('n', 260 - TempFolder().size() - 1);
    ASSERT_EQ(longest.size(), 260u);
    LogCapture::lines().clear();
    EXPECT_NE(Send(Request(KSTR_COMMAND_SAVE_AS_SESSION).str(longest)).status(), kProtoInvalidRequest);
    // Saved back under path, so the OPEN_SESSION below finds the file and the session is named
    // again.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SAVE_AS_SESSION).str(path)).status(), kProtoSuccess);

    // New session on a modified session: 3 aborts, 2 discards.
    app->modified = 1;
    // The second byte picks what happens to a modified session. The breakpoint count shows that 3
    // left the session in place, while 2 cleared it, its configurations and path included.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_NEW_SESSION).u8_(1).u8_(3)).bytes, (std::vector<u8>{3, 0}));
    EXPECT_EQ(app->breakpoints.count, 1);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_NEW_SESSION).u8_(1).u8_(2)).status(), kProtoSuccess);
    EXPECT_EQ(app->breakpoints.count, 0);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_SESSION_CONFIGS)).u16_(), 0);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_SESSION_FILENAME)).str(), "");

    // Open: a missing file 6, the saved one 1 (and the window is retitled).
    std::string missing = TempFolder() + "\\none.kstr";
    EXPECT_EQ(Send(Request(KSTR_COMMAND_OPEN_SESSION).u8_(1).u8_(2).str(missing)).bytes, (std::vector<u8>{6, 0}));
    size_t retitles = HookCallCount(hooks, "retitle_main_window");
    // retitles is counted just before the successful open, so the rise comes from that open and
    // not from the failed one.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_OPEN_SESSION).u8_(1).u8_(2).str(path)).status(), kProtoSuccess);
    EXPECT_GT(HookCallCount(hooks, "retitle_main_window"), retitles);
    EXPECT_EQ(app->breakpoints.count, 1);
    EXPECT_EQ(app->config_count, 1);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_SESSION_FILENAME)).str(), path);
}

TEST_F(HandlersTest, SavingFirstHonoursTheSaveAndNeedsAFileName) {
    // A named, modified session is saved before it is replaced.
    std::string path = TempFolder() + "\\named.kstr";
    ASSERT_EQ(Send(Request(KSTR_COMMAND_SAVE_AS_SESSION).str(path)).status(), kProtoSuccess);
    // The breakpoint marks the named session modified, so NEW_SESSION with behaviour 1 saves
    // before clearing. Reopening shows that the breakpoint reached the file.
    AddLineBreakpoint("Z:\\src\\a.c", 3);
    ASSERT_EQ(app->modified, 1);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_NEW_SESSION).u8_(1).u8_(1)).status(), kProtoSuccess);
    EXPECT_EQ(app->breakpoints.count, 0);
    ASSERT_EQ(Send(Request(KSTR_COMMAND_OPEN_SESSION).u8_(1).u8_(2).str(path)).status(), kProtoSuccess);
    EXPECT_EQ(app->breakpoints.count, 1);  // the save kept it

    // A save that fails does not let the command go on: the changes stay.
    AddLineBreakpoint("Z:\\src\\a.c", 4);
    // Pointing the name into a folder that does not exist makes the save-first step fail.
    strcpy(app->session_path, (TempFolder() + "\\missing\\named.kstr").c_str());
    EXPECT_EQ(Send(Request(KSTR_COMMAND_NEW_SESSION).u8_(1).u8_(1)).bytes, (std::vector<u8>{7, 0}));
    EXPECT_EQ(app->breakpoints.count, 2);
    // EXIT_DEBUGGER with behaviour 1 stops on the same failed save.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_EXIT_DEBUGGER).u8_(1).u8_(1)).status(), kProtoSaveFailed);

    // An unnamed session has nowhere to be saved: no dialog asks a client for a name, the command fails (7),
    // says why, and neither replaces the session nor quits, whatever the dialog would have chosen.
    app->session_path[0] = 0;
    // A dialog choice is ready, so a handler that showed the dialog would get a name back; the
    // zero hook count below shows that none was asked for.
    hooks.save_dialog_choice = TempFolder() + "\\chosen.kstr";
    for (u16 id : {KSTR_COMMAND_NEW_SESSION, KSTR_COMMAND_EXIT_DEBUGGER}) {
        LogCapture::lines().clear();
        // Both commands get target behaviour 1 and save behaviour 1.
        Reply refused = Send(Request(id).u8_(1).u8_(1));
        EXPECT_EQ(refused.bytes, (std::vector<u8>{7, 0})) << id;
        EXPECT_FALSE(refused.exit_requested) << id;
        EXPECT_NE(LogCapture::single().find("the session has no file name"), std::string::npos) << id;
    }
    EXPECT_EQ(app->breakpoints.count, 2);
    EXPECT_EQ(app->modified, 1);
    EXPECT_EQ(HookCallCount(hooks, "show_save_session_dialog"), 0u);
    // Named, it is saved first and the exit goes on.
    std::string chosen = TempFolder() + "\\chosen.kstr";
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SAVE_AS_SESSION).str(chosen)).status(), kProtoSuccess);
    app->modified = 1;
    // Target behaviour 2 and save behaviour 1 on a modified, named session: the save happens,
    // modified clears, and the reply carries the exit request.
    Reply exit = Send(Request(KSTR_COMMAND_EXIT_DEBUGGER).u8_(2).u8_(1));
    EXPECT_EQ(exit.status(), kProtoSuccess);
    EXPECT_TRUE(exit.exit_requested);
    EXPECT_EQ(std::string(app->session_path), chosen);
    EXPECT_EQ(app->modified, 0);
    EXPECT_NE(GetFileAttributesA(chosen.c_str()), INVALID_FILE_ATTRIBUTES);
    // Unmodified: every behaviour goes on; abort on a modified session does not quit.
    app->modified = 1;
    Reply kept = Send(Request(KSTR_COMMAND_EXIT_DEBUGGER).u8_(1).u8_(3));
    EXPECT_EQ(kept.status(), kProtoAborted);
    EXPECT_FALSE(kept.exit_requested);
}

TEST_F(HandlersTest, SaveSessionAnswersWhatHappened) {
    // Unnamed: no dialog asks the client for a name; nothing is saved, and the answer says so (7), not success.
    app->modified = 1;
    hooks.save_dialog_choice = TempFolder() + "\\save.kstr";
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SAVE_SESSION)).bytes, (std::vector<u8>{7, 0}));
    EXPECT_EQ(app->modified, 1);
    EXPECT_STREQ(app->session_path, "");
    EXPECT_EQ(HookCallCount(hooks, "show_save_session_dialog"), 0u);
    // Named by SAVE_AS_SESSION, it saves where it is.
    std::string chosen = TempFolder() + "\\save.kstr";
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SAVE_AS_SESSION).str(chosen)).status(), kProtoSuccess);
    app->modified = 1;
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SAVE_SESSION)).status(), kProtoSuccess);
    EXPECT_EQ(std::string(app->session_path), chosen);
    EXPECT_EQ(app->modified, 0);
    // A named session whose folder went away.
    strcpy(app->session_path, (TempFolder() + "\\gone\\save.kstr").c_str());
    app->modified = 1;
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SAVE_SESSION)).bytes, (std::vector<u8>{7, 0}));
    EXPECT_EQ(app->modified, 1);
}

// A file name that is not UTF-8, or holds a zero byte, would be saved under (or opened as) another name: it is
// refused (4) and nothing is saved.
TEST_F(HandlersTest, SessionFileNamesThatAreNotWholeUtf8AreRefused) {
    std::string folder = TempFolder();
    // Each of the first four is a byte sequence that is not whole UTF-8. The last is built with an
    // explicit length of 9, so the zero byte and the bytes after it stay in the string.
    const std::string bad[] = {folder + "\\a\xFF.kstr", folder + "\\a\xC3(.kstr", folder + "\\a\xC0\xAF.kstr",
                               folder + "\\a\xED\xA0\x80.kstr", folder + std::string("\\a\0b.kstr", 9)};
    for (const std::string& name : bad) {
        LogCapture::lines().clear();
        EXPECT_EQ(Send(Request(KSTR_COMMAND_SAVE_AS_SESSION).str(name)).bytes, (std::vector<u8>{4, 0}));
        EXPECT_EQ(LogCapture::single(), "ERROR: the filename in KSTR_COMMAND_SAVE_AS_SESSION is not UTF-8 text (or "
                                         "holds a zero byte).");
        // OPEN_SESSION answers 4 as well, before any look for the file, which would answer 6.
        EXPECT_EQ(Send(Request(KSTR_COMMAND_OPEN_SESSION).u8_(1).u8_(2).str(name)).bytes, (std::vector<u8>{4, 0}));
    }
    EXPECT_STREQ(app->session_path, "");
    // Whole UTF-8 beyond ASCII is a name like any other.
    std::string good = folder + "\\caf\xC3\xA9 \xE2\x82\xAC.kstr";
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SAVE_AS_SESSION).str(good)).status(), kProtoSuccess);
    EXPECT_EQ(std::string(app->session_path), good);
}

TEST_F(HandlersTest, FilesAreShownClosedAndListed) {
    std::string first = WriteFile("first.c", "one\ntwo\nthree\nfour\nfive\n");
    std::string second = WriteFile("second.c", "a\nb\n");
    Reply shown = Send(Request(KSTR_COMMAND_GOTO_FILE_AT_LINE).str(first).u32_(3));
    ASSERT_EQ(shown.status(), kProtoSuccess);
    u32 first_id = shown.u32_();
    EXPECT_NE(first_id, 0u);
    ASSERT_EQ(hooks.events.size(), 1u);
    const RecordedEvent& event = hooks.events[0];
    EXPECT_EQ(event.code, kSessionEventSourceShown);
    // The expected payload is the path, the line and the shown-by code as Request encodes them;
    // the two bytes Request(0) writes before its fields are dropped.
    std::vector<u8> payload = Request(0).str(first).u32_(3).u16_(kShownByGotoFileCommand).bytes;
    payload.erase(payload.begin(), payload.begin() + 2);
    EXPECT_EQ(event.payload, payload);
    EXPECT_EQ(app->modified, 1);
    // Opening it again finds the same file.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GOTO_FILE_AT_LINE).str(first).u32_(5)).u32_(), first_id);

    // A missing file, and lines outside the file: 6 with 0; the file itself stays open.
    std::vector<u8> failed = {6, 0, 0, 0, 0, 0};
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GOTO_FILE_AT_LINE).str(TempFolder() + "\\none.c").u32_(1)).bytes, failed);
    // second has two lines, so 0, 99 and 0xFFFFFFFF all fall outside it; each answers the six-byte
    // failure with a zero id.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GOTO_FILE_AT_LINE).str(second).u32_(0)).bytes, failed);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GOTO_FILE_AT_LINE).str(second).u32_(99)).bytes, failed);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GOTO_FILE_AT_LINE).str(second).u32_(0xFFFFFFFFu)).bytes, failed);

    Reply open = Send(Request(KSTR_COMMAND_GET_OPEN_FILES));
    ASSERT_EQ(open.u16_(), 2);
    EXPECT_EQ(open.u32_(), first_id);  // oldest first
    EXPECT_EQ(open.str(), first);
    EXPECT_EQ(open.u32_(), 5u);        // the line its window goes to
    u32 second_id = open.u32_();
    EXPECT_EQ(open.str(), second);
    EXPECT_EQ(open.u32_(), 1u);
    EXPECT_TRUE(open.done());

    Reply current = Send(Request(KSTR_COMMAND_GET_CURRENT_FILE));
    EXPECT_EQ(current.u32_(), second_id);  // the newest, until a frame shows one
    EXPECT_EQ(current.str(), second);
    EXPECT_EQ(current.u32_(), 1u);

    EXPECT_EQ(Send(Request(KSTR_COMMAND_CLOSE_FILE).u32_(second_id)).status(), kProtoSuccess);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_CLOSE_FILE).u32_(second_id)).status(), kProtoNoSuchObject);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_CLOSE_ALL_FILES)).status(), kProtoSuccess);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_OPEN_FILES)).bytes, (std::vector<u8>{1, 0, 0, 0}));
    Reply none = Send(Request(KSTR_COMMAND_GET_CURRENT_FILE));
    // With no file, the reply keeps its shape: 2 status bytes, a zero u32 id, a zero u16 string
    // length and a zero u32 line, 12 bytes in all.
    EXPECT_EQ(none.bytes, (std::vector<u8>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(HandlersTest, BreakpointsAreAddedChangedAndDeletedWithTheirEvents) {
    u32 line = AddLineBreakpoint("Z:\\src\\a.c", 7, "i == 3");
    // The same line again: the same record, its condition unchanged, no event.
    size_t events = hooks.events.size();
    EXPECT_EQ(AddLineBreakpoint("z:/SRC/a.c", 7, "other"), line);
    EXPECT_EQ(hooks.events.size(), events);
    EXPECT_STREQ(BreakpointFindById(&app->breakpoints, line)->condition, "i == 3");

    // The address is kept as a full 64-bit value, as the check after the condition change shows.
    u32 address = Send(Request(KSTR_COMMAND_ADD_BREAKPOINT_AT_ADDRESS).u64_(0x140001000ull).str("")).u32_();
    u32 function = Send(Request(KSTR_COMMAND_ADD_BREAKPOINT_AT_FUNCTION).str("main").u32_(0).str("")).u32_();
    std::vector<u32> processor;
    for (int i = 0; i < 5; i++) {
        // Five adds of the same expression make five breakpoints, unlike the repeated line add
        // above.
        Reply r = Send(Request(KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT).str("&g_counter").u8_(8).u8_(3).str(""));
        ASSERT_EQ(r.status(), kProtoSuccess);
        processor.push_back(r.u32_());
    }
    // One 602 per add: the line, the address, the function and the five processor breakpoints; the
    // repeated line add sent none.
    EXPECT_EQ(EventCodes(), (std::vector<u16>{602, 602, 602, 602, 602, 602, 602, 602}));
    // The fifth while four are enabled is made disabled; access kind 3 is an execute breakpoint.
    const Breakpoint* fifth = BreakpointFindById(&app->breakpoints, processor[4]);
    EXPECT_EQ(fifth->enabled, 0);
    EXPECT_EQ(fifth->processor.access_kind, kAccessExecute);

    Reply one = Send(Request(KSTR_COMMAND_GET_BREAKPOINT).u32_(line));
    std::vector<u8> expected = {1, 0};
    Request record(0);
    // cut(0) empties what Request(0) started with, so record.bytes is the fields alone: id, the
    // byte 1, an empty string, the condition, the byte 2, the path and the line.
    record.cut(0).u32_(line).u8_(1).str("").str("i == 3").u8_(2).str("Z:\\src\\a.c").u32_(7);
    expected.insert(expected.end(), record.bytes.begin(), record.bytes.end());
    EXPECT_EQ(one.bytes, expected);
    Reply all = Send(Request(KSTR_COMMAND_GET_BREAKPOINTS));
    EXPECT_EQ(all.u16_(), 8);
    Reply location = Send(Request(KSTR_COMMAND_GET_BREAKPOINT_LOCATIONS).u32_(line));
    EXPECT_EQ(location.bytes, (std::vector<u8>{1, 0, 0, 0}));  // not bound without a target

    hooks.events.clear();
    // Setting a condition keeps the address, and moving the line keeps the condition; each change
    // sends one 603.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SET_BREAKPOINT_CONDITION).u32_(address).str("x > 1")).status(), kProtoSuccess);
    EXPECT_STREQ(BreakpointFindById(&app->breakpoints, address)->condition, "x > 1");
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, address)->address.address, 0x140001000ull);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_UPDATE_BREAKPOINT_LINE).u32_(line).u32_(9)).status(), kProtoSuccess);
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, line)->source_line.line, 9u);
    EXPECT_STREQ(BreakpointFindById(&app->breakpoints, line)->condition, "i == 3");
    EXPECT_EQ(EventCodes(), (std::vector<u16>{603, 603}));

    // Enabling what is enabled sends nothing; a change sends 603.
    hooks.events.clear();
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SET_BREAKPOINT_ENABLED).u32_(function).u8_(1)).status(), kProtoSuccess);
    EXPECT_TRUE(hooks.events.empty());
    EXPECT_EQ(Send(Request(KSTR_COMMAND_SET_BREAKPOINT_ENABLED).u32_(function).u8_(0)).status(), kProtoSuccess);
    EXPECT_EQ(EventCodes(), (std::vector<u16>{603}));
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, function)->enabled, 0);

    hooks.events.clear();
    // Deleting one sends 604 with the id in its first four payload bytes; deleting all, below,
    // sends no event.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_DELETE_BREAKPOINT).u32_(function)).status(), kProtoSuccess);
    EXPECT_EQ(EventCodes(), (std::vector<u16>{604}));
    EXPECT_EQ(LastEventU32(604), function);
    hooks.events.clear();
    EXPECT_EQ(Send(Request(KSTR_COMMAND_DELETE_ALL_BREAKPOINTS)).status(), kProtoSuccess);
    EXPECT_TRUE(hooks.events.empty());
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_BREAKPOINTS)).bytes, (std::vector<u8>{1, 0, 0, 0}));
}

TEST_F(HandlersTest, RepliesThatDoNotFitAreStatus5Alone) {
    // The names 0fff… through 39fff… are 251 or 252 bytes each, about 10,000 bytes together. The
    // breakpoint list cannot be sent whole, so the reply is the status alone rather than a cut
    // list.
    for (int i = 0; i < 40; i++) {
        std::string name = std::to_string(i) + Repeat('f', 250);
        ASSERT_EQ(Send(Request(KSTR_COMMAND_ADD_BREAKPOINT_AT_FUNCTION).str(name).u32_(0).str("")).status(),
                  kProtoSuccess);
    }
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_BREAKPOINTS)).bytes, (std::vector<u8>{5, 0}));
    // Twenty watches of 500 + 500 bytes in window 3, and below them forty 250-byte commands,
    // overflow in the same way.
    for (int i = 0; i < 20; i++) AddWatch(3, Repeat('w', 500), Repeat('c', 500));
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_WATCHES).u8_(3)).bytes, (std::vector<u8>{5, 0}));
    for (int i = 0; i < 40; i++) {
        Request r(KSTR_COMMAND_ADD_SESSION_CONFIG);
        r.str(Repeat('c', 250)).str("").str("").str("").u8_(0).u8_(1);
        ASSERT_EQ(Send(r).status(), kProtoSuccess);
    }
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_SESSION_CONFIGS)).bytes, (std::vector<u8>{5, 0}));
}

TEST_F(HandlersTest, WatchesAreAddedChangedAndDeleted) {
    app->modified = 0;
    // The comment holds a carriage return and a line feed. In the list each of those two bytes
    // reads as a space, while the stored text keeps them.
    u32 first = AddWatch(2, "g_counter", "one\r\ntwo");
    EXPECT_EQ(app->modified, 1);
    // 511 bytes for both the expression and the comment is the largest accepted; 512 is refused in
    // the malformed cases.
    u32 longest = AddWatch(2, Repeat('x', 511), Repeat('c', 511));
    AddWatch(5, "y");
    Reply list = Send(Request(KSTR_COMMAND_GET_WATCHES).u8_(2));
    ASSERT_EQ(list.u16_(), 2);
    EXPECT_EQ(list.u32_(), first);
    EXPECT_EQ(list.str(), "g_counter");
    EXPECT_EQ(list.str(), "one  two");  // a comment added is one line
    EXPECT_EQ(list.u32_(), longest);
    EXPECT_EQ(list.str(), Repeat('x', 511));
    EXPECT_EQ(list.str(), Repeat('c', 511));
    EXPECT_TRUE(list.done());

    app->modified = 0;
    EXPECT_EQ(Send(Request(KSTR_COMMAND_UPDATE_WATCH_COMMENT).u32_(first).str("a\r\nb")).status(), kProtoSuccess);
    EXPECT_EQ(app->modified, 1);
    // watch_windows is indexed from 0, so window 2 is index 1, and its first entry is the watch
    // first added.
    EXPECT_STREQ(app->watch_windows[1].entries.data[0].comment, "a\r\nb");  // kept as sent
    EXPECT_EQ(Send(Request(KSTR_COMMAND_UPDATE_WATCH_EXPRESSION).u32_(first).str("g_counter + 1")).status(),
              kProtoSuccess);
    EXPECT_STREQ(app->watch_windows[1].entries.data[0].expression, "g_counter + 1");

    app->modified = 0;
    EXPECT_EQ(Send(Request(KSTR_COMMAND_DELETE_WATCH).u32_(first)).status(), kProtoSuccess);
    EXPECT_EQ(app->modified, 1);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_DELETE_WATCH).u32_(first)).status(), kProtoNoSuchObject);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_WATCHES).u8_(2)).u16_(), 1);
    app->modified = 0;
    EXPECT_EQ(Send(Request(KSTR_COMMAND_DELETE_ALL_WATCHES).u8_(2)).status(), kProtoSuccess);
    EXPECT_EQ(app->modified, 1);
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_WATCHES).u8_(2)).bytes, (std::vector<u8>{1, 0, 0, 0}));
    // Deleting everything in window 2 leaves window 5's single watch.
    EXPECT_EQ(Send(Request(KSTR_COMMAND_GET_WATCHES).u8_(5)).u16_(), 1);
}

// An engine stopped without a current thread refuses every step: the request answers 2 and changes
// nothing (the target state, the reason, the marks, the last hit breakpoint, the step flags, the
// disassembly window), and no resume event goes out.
TEST_F(HandlersTest, StepsTheEngineRefusesChangeNothing) {
    // engine_create gives a real engine state, which app points at only for this test.
    EngineState* engine = engine_create();
    ASSERT_NE(engine, nullptr);
    engine->stopped.store(1);
    app->engine = engine;
    app->target_state = kTargetStopped;
    // Each field gets a distinct value, so a step that wrote any of them would show in the checks.
    app->process_id = 77;
    app->reason = 6;  // the stop's reason
    app->last_hit_breakpoint_id = 5;
    app->stop_mark = LocationMark{0x1234, 12, 0x140001000};
    app->exception_mark = LocationMark{0x1234, 13, 0x140001010};
    app->selected_frame_mark = LocationMark{0x1234, 14, 0x140001020};
    app->step_flags = 0;
    app->disassembly.ShowWnd = 0;
    // Every step kind is tried on the same state, so one that changed it would also fail the
    // checks of the kinds after it.
    for (u16 id : {KSTR_COMMAND_STEP_INTO_BY_LINE, KSTR_COMMAND_STEP_INTO_BY_INSTRUCTION, KSTR_COMMAND_STEP_OVER_BY_LINE,
                   KSTR_COMMAND_STEP_OVER_BY_INSTRUCTION, KSTR_COMMAND_STEP_OUT}) {
        EXPECT_EQ(Send(Request(id)).status(), kProtoFailed) << id;
        EXPECT_EQ(app->target_state, kTargetStopped) << id;
        EXPECT_EQ(app->reason, 6u) << id;
        EXPECT_EQ(app->last_hit_breakpoint_id, 5u) << id;
        EXPECT_EQ(app->stop_mark.line, 12u) << id;
        EXPECT_EQ(app->exception_mark.line, 13u) << id;
        EXPECT_EQ(app->selected_frame_mark.line, 14u) << id;
        EXPECT_EQ(app->step_flags, 0u) << id;
        EXPECT_EQ(app->disassembly.ShowWnd, 0) << id;
    }
    EXPECT_TRUE(EventCodes().empty());
    // The engine is detached from app before it is released, so app holds no pointer to freed
    // memory.
    app->engine = nullptr;
    app->target_state = kTargetNone;
    engine_release_memory(engine);
}

} // namespace
