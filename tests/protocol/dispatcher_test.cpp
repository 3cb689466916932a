/*
 * Drives ProtoDispatch and its waiting variants with requests built by the Request helper and a
 * handler table whose every slot is one recording handler. The handler copies the parsed request
 * into a global Recorder, writes as many 0xAB reply bytes as the test asks, and returns the status
 * the test set. Each case can therefore check both the reply the dispatcher produced and whether
 * the handler ran at all. SetUp resets the recorder before each test, and LogCapture collects the
 * lines the dispatcher logs for refused requests.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "protocol/dispatcher.h"
#include "protocol/proto_status.h"
#include "request_builder.h"

namespace {

// A handler table whose every entry records the request it was given and answers from the test's setup.
struct Recorder {
    // Counts handler runs; tests compare it to 0 to show a refusal came before the handler.
    int calls = 0;
    // Copied by value so the checks can read the fields after the dispatch has returned.
    ProtoRequest request = {};
    std::vector<std::string> texts; // each string field as it was terminated in place
    // The status the handler returns, set by a test to see how the dispatcher turns each status
    // into a reply.
    u16 status = kProtoSuccess;
    u32 reply_bytes = 0;           // 0xAB bytes written as reply fields
    // When set, the handler raises exit_requested in the context, which Dispatch hands back to the
    // test.
    bool exit = false;
};
// Global because the handler table holds plain function pointers; SetUp and many cases reset it.
Recorder g_recorder;

u16 RecordingHandler(ProtoCommandContext* context, const ProtoRequest* request, WireCursor* reply) {
    g_recorder.calls++;
    g_recorder.request = *request;
    g_recorder.texts.clear();
    // Only fields with text are recorded, so texts holds the string fields in request order, each
    // read up to its terminator.
    for (u32 i = 0; i < request->count; i++) {
        if (request->fields[i].text) g_recorder.texts.push_back(request->fields[i].text);
    }
    // Written through the dispatcher's own reply cursor, so a count larger than the room is seen
    // by the dispatcher as an overflow.
    for (u32 i = 0; i < g_recorder.reply_bytes; i++) WireWriteU8(reply, 0xAB);
    if (g_recorder.exit) context->exit_requested = 1;
    return g_recorder.status;
}

// Every slot gets the recording handler, so any command the dispatcher accepts reaches it.
ProtoHandlerTable AllRecording() {
    ProtoHandlerTable table = {};
    for (ProtoHandler& h : table.handlers) h = RecordingHandler;
    return table;
}

// What one dispatch leaves behind: the reply bytes, the request buffer with whatever the
// dispatcher wrote into it, and the context the handler saw.
struct Dispatched {
    std::vector<u8> reply;
    std::vector<u8> request; // the request buffer after the dispatch
    ProtoCommandContext context;
};

// buffer() yields the message followed by spare bytes (0xEE, as read at index 14 and
// kProtoMessageMax + 1) while only r.size() is passed, so writes the dispatcher makes past the
// message end can be seen.
Dispatched Dispatch(const Request& r, const ProtoHandlerTable* table = nullptr) {
    // Built once and static, so the table outlives every call.
    static ProtoHandlerTable recording = AllRecording();
    Dispatched d;
    d.request = r.buffer();
    // Aggregate initialisation zeroes every member not listed, may_wait included, so a plain
    // Dispatch never lets a handler wait.
    d.context = {nullptr, 0};
    // Room for exactly one whole message: a reply of kProtoMessageMax bytes fits, one that needs
    // more becomes status 5.
    u8 reply[kProtoMessageMax];
    u32 length = ProtoDispatch(table ? table : &recording, &d.context, d.request.data(), r.size(), reply);
    d.reply.assign(reply, reply + length);
    return d;
}

std::vector<u8> Bytes(std::initializer_list<u8> list) { return std::vector<u8>(list); }

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { g_recorder = Recorder(); }
    LogCapture log;
};

// A message shorter than a two-byte id (low byte first, as Request writes it), or whose id names
// no command, gets the reply 4, 0.
TEST_F(DispatcherTest, ShortMessagesAndIdsWithoutACommandGetStatus4Alone) {
    const std::vector<u8> cases[] = {{}, {0x05}, {0x00, 0x00}, {0x65, 0x02}, {0x01, 0x00}, {0xFF, 0xFF},
                                     {0x33, 0x00, 0x01}};
    for (size_t i = 0; i < 6; i++) {
        Request r(0);
        r.bytes = cases[i];
        EXPECT_EQ(Dispatch(r).reply, Bytes({0x04, 0x00})) << "case " << i;
    }
    // Unlike a known command whose fields are wrong, these neither reach a handler nor log a line.
    EXPECT_EQ(g_recorder.calls, 0);
    EXPECT_TRUE(LogCapture::lines().empty());
}

// Every command with request fields, cut at every length short of its first complete form: the
// malformed status (4, or 9 for the run-to command), the u32 0 where the command keeps it, one log
// line naming the command, and no handler run.
TEST_F(DispatcherTest, EveryFieldCutShortIsRefusedBeforeTheHandler) {
    u32 count;
    const ProtoCommandInfo* commands = ProtoCommandTable(&count);
    int checked = 0;
    for (u32 c = 0; c < count; c++) {
        const ProtoCommandInfo* command = &commands[c];
        // Commands without request fields cannot be cut short past their id, so they are skipped.
        if (!command->request_count) continue;
        // A valid request: every field 1, strings "ab" (a window 1, a byte count 1, behaviours 1 all fit).
        Request full(command->id);
        size_t required_end = 0;
        for (u32 f = 0; f < command->request_count; f++) {
            const ProtoFieldSpec& field = command->request[f];
            // The request stops at the first optional field, so required_end marks where the last
            // required field ends; longer cuts would be complete requests.
            if (field.flags & kFieldOptional) break;
            switch (field.type) {
            case kFieldString: full.str("ab"); break;
            case kFieldU64: full.u64_(1); break;
            case kFieldU32:
            case kFieldI32: full.u32_(1); break;
            case kFieldU16: full.u16_(1); break;
            // Any other field type is written as a single byte.
            default: full.u8_(1); break;
            }
            required_end = full.size();
        }
        g_recorder = Recorder();
        // The complete form must be accepted first, so a refusal of a cut is due to the cut alone.
        EXPECT_EQ(Dispatch(full).reply, Bytes({0x01, 0x00})) << command->name;
        EXPECT_EQ(g_recorder.calls, 1) << command->name;
        // Cuts start at 2 because shorter messages lack a whole id and get the plain reply above.
        // A command with one string and one u32 has required_end 2 + 4 + 4 = 10, so lengths 2 to 9
        // are each tried.
        for (size_t length = 2; length < required_end; length++) {
            LogCapture::lines().clear();
            g_recorder = Recorder();
            Request cut = full;
            cut.cut(length);
            Dispatched d = Dispatch(cut);
            // The command's malformed status and a zero byte, then four zero bytes for commands
            // with failure_has_u32.
            std::vector<u8> want = {static_cast<u8>(command->malformed_status), 0};
            if (command->failure_has_u32) want.insert(want.end(), {0, 0, 0, 0});
            EXPECT_EQ(d.reply, want) << command->name << " cut at " << length;
            EXPECT_EQ(g_recorder.calls, 0) << command->name << " cut at " << length;
            ASSERT_EQ(LogCapture::lines().size(), 1u) << command->name << " cut at " << length;
            // The line must name the command by log_name, which for some ids differs from its
            // name.
            EXPECT_NE(LogCapture::lines()[0].find(command->log_name), std::string::npos) << LogCapture::lines()[0];
            checked++;
        }
    }
    // Over 100 cuts keep the loop from passing while it checks almost nothing.
    EXPECT_GT(checked, 100);
}

// The text depends on the field: numbers and strings name their type and parameter, ids say "valid
// id", behaviours name their enum, and session files have texts of their own; the run-to command
// answers 9 rather than 4.
TEST_F(DispatcherTest, MissingFieldTextsNameTheParameterAndTheCommand) {
    struct Case {
        Request request;
        u16 status;
        const char* text;
    } cases[] = {
        {Request(605).u64_(0x1000), 4,
         "ERROR: expected valid string for parameter condition_expr in KSTR_COMMAND_ADD_BREAKPOINT_AT_ADDRESS."},
        {Request(605), 4, "ERROR: expected valid uint64_t for parameter addr in KSTR_COMMAND_ADD_BREAKPOINT_AT_ADDRESS."},
        {Request(51).u32_(1).u32_(2), 4, "ERROR: expected valid uint32_t for parameter width in KSTR_COMMAND_SET_WINDOW_POS."},
        {Request(301), 4, "ERROR: expected valid bool for parameter break_on_entry_point in KSTR_COMMAND_START_DEBUGGING."},
        {Request(700), 4, "ERROR: expected valid uint8_t for parameter window_num in KSTR_COMMAND_GET_WATCHES."},
        {Request(610).u8_(1), 4, "ERROR: expected valid id in KSTR_COMMAND_DELETE_BREAKPOINT."},
        {Request(603).str("f"), 4, "ERROR: expected valid id in KSTR_COMMAND_ADD_BREAKPOINT_AT_FUNCTION."},
        // 609 is logged under 608's name, 612 under none.
        {Request(609), 4, "ERROR: expected valid id in KSTR_COMMAND_UPDATE_BREAKPOINT_LINE."},
        {Request(612), 4, "ERROR: expected valid id in ???."},
        {Request(75), 4, "ERROR: Expected an kstr_DebugggingTargetBehavior in the command KSTR_COMMAND_EXIT_DEBUGGER."},
        {Request(75).u8_(1), 4, "ERROR: Expected an kstr_ModifiedSessionBehavior in the command KSTR_COMMAND_EXIT_DEBUGGER."},
        {Request(606).str("p").u8_(4), 4,
         "ERROR: Expected an kstr_ProcessorBreakpointAccessKind in the command KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT."},
        {Request(103).u8_(1).u8_(1), 4, "ERROR: expected valid filename in KSTR_COMMAND_OPEN_SESSION."},
        {Request(105), 4, "ERROR: expected valid filename in KSTR_COMMAND_SAVE_AS_SESSION."},
        {Request(313).str("a.c"), 9, "ERROR: expected valid uint32_t for parameter line_num in KSTR_COMMAND_RUN_TO_FILE_AT_LINE."},
        {Request(313), 9, "ERROR: expected valid string for parameter filename in KSTR_COMMAND_RUN_TO_FILE_AT_LINE."},
    };
    // Each case starts with an empty log so LogCapture::single sees only this dispatch's line.
    for (Case& c : cases) {
        LogCapture::lines().clear();
        Dispatched d = Dispatch(c.request);
        ASSERT_GE(d.reply.size(), 2u);
        EXPECT_EQ(d.reply[0], c.status) << c.text;
        EXPECT_EQ(LogCapture::single(), c.text);
    }
    // The recorder is not reset in this loop, so this proves no case of the whole table reached a
    // handler.
    EXPECT_EQ(g_recorder.calls, 0);
}

TEST_F(DispatcherTest, OutOfRangeValuesAreRefusedWithTheirTexts) {
    struct Case {
        Request request;
        const char* text; // null: accepted
    } cases[] = {
        {Request(102).u8_(0).u8_(1), "ERROR: kstr_DebugggingTargetBehavior in the command KSTR_COMMAND_NEW_SESSION is out of range (0)."},
        {Request(102).u8_(3).u8_(1), "ERROR: kstr_DebugggingTargetBehavior in the command KSTR_COMMAND_NEW_SESSION is out of range (3)."},
        {Request(102).u8_(2).u8_(3), nullptr},
        {Request(102).u8_(1).u8_(0), "ERROR: kstr_ModifiedSessionBehavior in the command KSTR_COMMAND_NEW_SESSION is out of range (0)."},
        {Request(102).u8_(1).u8_(4), "ERROR: kstr_ModifiedSessionBehavior in the command KSTR_COMMAND_NEW_SESSION is out of range (4)."},
        {Request(304).u32_(5).u8_(1).u8_(9), "ERROR: kstr_DebugggingTargetBehavior in the command KSTR_COMMAND_ATTACH_TO_PROCESS_BY_PID is out of range (9)."},
        {Request(606).str("&x").u8_(4).u8_(0).str(""), "ERROR: kstr_ProcessorBreakpointAccessKind in the command KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT is out of range (0)."},
        {Request(606).str("&x").u8_(4).u8_(4).str(""), "ERROR: kstr_ProcessorBreakpointAccessKind in the command KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT is out of range (4)."},
        {Request(606).str("&x").u8_(1).u8_(3).str(""), nullptr},
        {Request(606).str("&x").u8_(8).u8_(1).str(""), nullptr},
        {Request(606).str("&x").u8_(3).u8_(1).str(""), "Number of bytes in KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT must be one of { 1, 2, 4, 8 }. Received 3 instead.\n"},
        {Request(606).str("&x").u8_(16).u8_(1).str(""), "Number of bytes in KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT must be one of { 1, 2, 4, 8 }. Received 16 instead.\n"},
        {Request(606).str("").u8_(4).u8_(1).str(""), "Expecting non-zero length string for address expression in KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT\n"},
        {Request(700).u8_(0), "Expected window number in KSTR_COMMAND_GET_WATCHES to be in [1,8]. Received 0 instead.\n"},
        {Request(705).u8_(9), "Expected window number in KSTR_COMMAND_DELETE_ALL_WATCHES to be in [1,8]. Received 9 instead.\n"},
        {Request(700).u8_(8), nullptr},
        // The window is checked before the expression, whatever else is wrong.
        {Request(701).u8_(9).str(""), "Expected window number in KSTR_COMMAND_ADD_WATCH to be in [1,8]. Received 9 instead.\n"},
        {Request(103).u8_(1).u8_(1).str(""), "ERROR: expected non-zero length filename in KSTR_COMMAND_OPEN_SESSION."},
        {Request(105).str(""), "ERROR: invalid length (0) for filename in KSTR_COMMAND_SAVE_AS_SESSION."},
    };
    for (Case& c : cases) {
        LogCapture::lines().clear();
        g_recorder = Recorder();
        Dispatched d = Dispatch(c.request);
        if (c.text) {
            // Every range refusal here is kProtoInvalidRequest with exactly one logged line.
            EXPECT_EQ(d.reply[0], kProtoInvalidRequest) << c.text;
            EXPECT_EQ(LogCapture::single(), c.text);
            EXPECT_EQ(g_recorder.calls, 0) << c.text;
        } else {
            // The accepted cases mark the edges: behaviours 2 and 3, access kinds 3 and 1, byte
            // counts 1 and 8, and window 8.
            EXPECT_EQ(d.reply, Bytes({0x01, 0x00}));
            EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::single();
            EXPECT_EQ(g_recorder.calls, 1);
        }
    }
}

// The longest accepted and the shortest refused length of each bounded string.
TEST_F(DispatcherTest, StringLengthBoundsAcceptTheLongestAndRefuseOneMore) {
    struct Case {
        u16 id;
        // accepted is a length that passes and refused the shortest that fails; for the add-watch
        // expression the refused length is 0 and the accepted one 1.
        u32 accepted;
        u32 refused;
        // Each builder puts the string under test in one field of an otherwise valid request, so
        // only its length decides.
        Request (*build)(u16 id, const std::string& s);
        const char* refused_text;
    };
    auto only = [](u16 id, const std::string& s) { return Request(id).str(s); };
    auto watch = [](u16 id, const std::string& s) { return Request(id).u8_(1).str(s).str(""); };
    auto watch_comment = [](u16 id, const std::string& s) { return Request(id).u8_(1).str("x").str(s); };
    auto update = [](u16 id, const std::string& s) { return Request(id).u32_(1).str(s); };
    auto open = [](u16 id, const std::string& s) { return Request(id).u8_(1).u8_(1).str(s); };
    auto line_bp = [](u16 id, const std::string& s) { return Request(id).str(s).u32_(3).str(""); };
    auto line_cond = [](u16 id, const std::string& s) { return Request(id).str("a.c").u32_(3).str(s); };
    auto function_bp = [](u16 id, const std::string& s) { return Request(id).str(s).u32_(0).str(""); };
    auto processor = [](u16 id, const std::string& s) { return Request(id).str(s).u8_(4).u8_(1).str(""); };
    auto attach = [](u16 id, const std::string& s) { return Request(id).str(s).u8_(0).u8_(1); };
    auto goto_line = [](u16 id, const std::string& s) { return Request(id).str(s).u32_(1); };
    // Limits differ by field: 511 for expressions and comments, 255 for conditions and function
    // names, 260 for session files, 259 for the other file and process names.
    const Case cases[] = {
        {701, 511, 512, watch, "Invalid length string (512) for expression in KSTR_COMMAND_ADD_WATCH.\n"},
        {701, 1, 0, watch, "Invalid length string (0) for expression in KSTR_COMMAND_ADD_WATCH.\n"},
        {701, 511, 512, watch_comment,
         "ERROR: string for parameter comment in KSTR_COMMAND_ADD_WATCH is too long (512 bytes; at most 511)."},
        {702, 511, 512, update, "Invalid length string (512) for expression in KSTR_COMMAND_UPDATE_WATCH_EXPRESSION.\n"},
        {703, 511, 512, update,
         "ERROR: string for parameter comment in KSTR_COMMAND_UPDATE_WATCH_COMMENT is too long (512 bytes; at most 511)."},
        {105, 260, 261, only, "ERROR: invalid length (261) for filename in KSTR_COMMAND_SAVE_AS_SESSION."},
        {103, 260, 261, open,
         "ERROR: string for parameter filename in KSTR_COMMAND_OPEN_SESSION is too long (261 bytes; at most 260)."},
        {200, 259, 260, goto_line,
         "ERROR: string for parameter filename in KSTR_COMMAND_GOTO_FILE_AT_LINE is too long (260 bytes; at most 259)."},
        {313, 259, 260, goto_line,
         "ERROR: string for parameter filename in KSTR_COMMAND_RUN_TO_FILE_AT_LINE is too long (260 bytes; at most 259)."},
        {604, 259, 260, line_bp,
         "ERROR: string for parameter filename in KSTR_COMMAND_ADD_BREAKPOINT_AT_FILENAME_LINE is too long (260 bytes; at most 259)."},
        {604, 255, 256, line_cond,
         "ERROR: string for parameter condition_expr in KSTR_COMMAND_ADD_BREAKPOINT_AT_FILENAME_LINE is too long (256 bytes; at most 255)."},
        {603, 255, 256, function_bp,
         "ERROR: string for parameter function_name in KSTR_COMMAND_ADD_BREAKPOINT_AT_FUNCTION is too long (256 bytes; at most 255)."},
        {607, 255, 256, update,
         "ERROR: string for parameter condition_expr in KSTR_COMMAND_SET_BREAKPOINT_CONDITION is too long (256 bytes; at most 255)."},
        {606, 511, 512, processor,
         "ERROR: string for parameter addr_expresssion in KSTR_COMMAND_ADD_PROCESSOR_BREAKPOINT is too long (512 bytes; at most 511)."},
        {305, 259, 260, attach,
         "ERROR: string for parameter process_name in KSTR_COMMAND_ATTACH_TO_PROCESS_BY_NAME is too long (260 bytes; at most 259)."},
    };
    for (const Case& c : cases) {
        LogCapture::lines().clear();
        g_recorder = Recorder();
        // The accepted length must give a bare success and one handler run before the refused
        // length is tried.
        EXPECT_EQ(Dispatch(c.build(c.id, std::string(c.accepted, 'a'))).reply, Bytes({0x01, 0x00})) << c.refused_text;
        EXPECT_EQ(g_recorder.calls, 1) << c.refused_text;
        Dispatched d = Dispatch(c.build(c.id, std::string(c.refused, 'a')));
        EXPECT_EQ(d.reply[0], ProtoFindCommand(c.id)->malformed_status) << c.refused_text; // 9 for run-to
        EXPECT_EQ(LogCapture::single(), c.refused_text);
        // Still 1: the refused request never reached the handler.
        EXPECT_EQ(g_recorder.calls, 1) << c.refused_text;
    }
}

TEST_F(DispatcherTest, HandlerGetsEveryFieldWithStringsTerminatedInPlace) {
    // 604, "a.c", line 7, no condition: the bytes of a client's request as they come.
    Request r(0);
    r.bytes = {0x5C, 0x02, 0x03, 0x00, 0x61, 0x2E, 0x63, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00};
    g_recorder.reply_bytes = 0;
    Dispatched d = Dispatch(r);
    EXPECT_EQ(d.reply, Bytes({0x01, 0x00}));
    ASSERT_EQ(g_recorder.calls, 1);
    const ProtoRequest& q = g_recorder.request;
    EXPECT_EQ(q.command->id, 604);
    ASSERT_EQ(q.count, 3u);
    EXPECT_EQ(g_recorder.texts, (std::vector<std::string>{"a.c", ""}));
    EXPECT_EQ(q.fields[0].length, 3);
    // The line still reads 7 although its first byte, index 7, is overwritten by the terminator of
    // "a.c", so numbers are read before strings are terminated.
    EXPECT_EQ(q.fields[1].number, 7u);
    EXPECT_EQ(q.fields[2].length, 0);
    // The terminators went over the first bytes of the fields after each string, and into the spare bytes.
    EXPECT_EQ(d.request[7], 0);
    // The empty condition's length ends the 13-byte message at index 12, so its terminator lands
    // on index 13, the first spare byte, and the next spare byte keeps 0xEE.
    EXPECT_EQ(d.request[13], 0);
    EXPECT_EQ(d.request[14], 0xEE);
}

TEST_F(DispatcherTest, StringEndingAFullMessageIsTerminatedInTheSpareBytes) {
    // ADD_SESSION_CONFIG whose optional name fills the message to exactly 8192 bytes.
    Request r = Request(107).str("c").str("").str("").str("").u8_(1).u8_(0);
    // Two bytes are kept for the name's length prefix, so the name's last byte is the message's
    // last byte, index kProtoMessageMax - 1.
    u32 name_length = kProtoMessageMax - r.size() - 2;
    r.str(std::string(name_length, 'n'));
    ASSERT_EQ(r.size(), kProtoMessageMax);
    Dispatched d = Dispatch(r);
    EXPECT_EQ(d.reply, Bytes({0x01, 0x00}));
    ASSERT_EQ(g_recorder.calls, 1);
    EXPECT_EQ(g_recorder.texts.back().size(), name_length);
    // The terminator then needs the spare byte at kProtoMessageMax, so the buffer must reach past
    // the largest message.
    EXPECT_EQ(d.request[kProtoMessageMax], 0);
    EXPECT_EQ(d.request[kProtoMessageMax + 1], 0xEE);
}

TEST_F(DispatcherTest, OptionalTrailingNameMayBeAbsentButNotCut) {
    Request base = Request(107).str("c.exe").str("-v").str("").str("").u8_(1).u8_(1);
    Dispatch(base);
    ASSERT_EQ(g_recorder.calls, 1);
    // Without the name, fields[6] is marked absent with no text; an empty name below is present
    // with length 0.
    EXPECT_FALSE(g_recorder.request.fields[6].present);
    EXPECT_EQ(g_recorder.request.fields[6].text, nullptr);

    Request empty = base;
    empty.str("");
    Dispatch(empty);
    ASSERT_EQ(g_recorder.calls, 2);
    EXPECT_TRUE(g_recorder.request.fields[6].present);
    EXPECT_EQ(g_recorder.request.fields[6].length, 0);

    // One extra byte leaves half the name's length prefix, three leave the prefix and one of the
    // four name bytes; both count as a cut field, not an absent one.
    for (size_t extra : {1u, 3u}) {
        Request cut = base;
        cut.str("name").cut(base.size() + extra);
        LogCapture::lines().clear();
        EXPECT_EQ(Dispatch(cut).reply, Bytes({0x04, 0x00, 0x00, 0x00, 0x00, 0x00})) << extra;
        EXPECT_EQ(LogCapture::single(), "ERROR: expected valid string for parameter name in KSTR_COMMAND_ADD_SESSION_CONFIG.");
    }
    // Only the two complete requests ran the handler.
    EXPECT_EQ(g_recorder.calls, 2);
}

TEST_F(DispatcherTest, FailingStatusesSendTheStatusAloneOrWithTheirZeroId) {
    struct Case {
        Request request;
        u16 status;
        std::vector<u8> reply;
    } cases[] = {
        {Request(610).u32_(5), kProtoNoSuchObject, {0x08, 0x00}},
        {Request(52), kProtoFailed, {0x02, 0x00}},
        {Request(107).str("c").str("").str("").str("").u8_(0).u8_(0), kProtoFailed, {0x02, 0x00, 0, 0, 0, 0}},
        {Request(200).str("f.c").u32_(3), kProtoOpenFailed, {0x06, 0x00, 0, 0, 0, 0}},
        {Request(606).str("&x").u8_(4).u8_(1).str(""), kProtoFailed, {0x02, 0x00, 0, 0, 0, 0}},
        {Request(52), kProtoSuccess, {0x01, 0x00, 0xAB, 0xAB, 0xAB}},
    };
    // The shape of a failing reply follows the command: those that keep a u32 on failure (107, 200
    // and 606 here) add four zero bytes, 610 and 52 send the status alone, and a success keeps the
    // handler's three bytes.
    for (Case& c : cases) {
        g_recorder = Recorder();
        g_recorder.status = c.status;
        g_recorder.reply_bytes = 3; // written by the handler, dropped unless it succeeds
        EXPECT_EQ(Dispatch(c.request).reply, c.reply) << c.request.bytes[0] + 256 * c.request.bytes[1];
    }
}

TEST_F(DispatcherTest, ReplyThatDoesNotFitBecomesStatus5Alone) {
    // The overflow gives status 5 alone, also for 107, whose failures otherwise carry four zero
    // bytes.
    for (u16 id : {600, 107}) {
        g_recorder = Recorder();
        g_recorder.reply_bytes = kProtoMessageMax; // two bytes more than the room after the status
        Request r = id == 600 ? Request(600) : Request(107).str("c").str("").str("").str("").u8_(0).u8_(0);
        EXPECT_EQ(Dispatch(r).reply, Bytes({0x05, 0x00})) << id;
        EXPECT_EQ(g_recorder.calls, 1);
    }
    // Exactly full is fine.
    g_recorder = Recorder();
    g_recorder.reply_bytes = kProtoMessageMax - 2;
    // kProtoMessageMax - 2 bytes after the two status bytes fill the reply exactly.
    EXPECT_EQ(Dispatch(Request(600)).reply.size(), kProtoMessageMax);
}

TEST_F(DispatcherTest, CommandWithoutHandlerAnswersFailedAndSaysSo) {
    ProtoHandlerTable empty = {};
    Dispatched d = Dispatch(Request(300), &empty);
    // A null slot answers status 2 and logs the command's name.
    EXPECT_EQ(d.reply, Bytes({0x02, 0x00}));
    EXPECT_EQ(LogCapture::single(), "ERROR: no handler for KSTR_COMMAND_GET_TARGET_STATE.");
    ProtoHandlerTable one = {};
    EXPECT_TRUE(ProtoSetHandler(&one, 300, RecordingHandler));
    // Only ids of the table take a handler, so 613 is refused.
    EXPECT_FALSE(ProtoSetHandler(&one, 613, RecordingHandler));
    EXPECT_EQ(Dispatch(Request(300), &one).reply, Bytes({0x01, 0x00}));
    // The table still has no handler for 301, so its well-formed request fails as well.
    EXPECT_EQ(Dispatch(Request(301).u8_(1), &one).reply, Bytes({0x02, 0x00}));
}

TEST_F(DispatcherTest, ExitRequestReachesTheConnection) {
    g_recorder.exit = true;
    // The handler runs on a well-formed exit request, and its exit flag comes back in the context.
    Dispatched d = Dispatch(Request(75).u8_(1).u8_(2));
    EXPECT_EQ(d.reply, Bytes({0x01, 0x00}));
    EXPECT_EQ(d.context.exit_requested, 1);
}

} // namespace

namespace {

// A handler that must wait for the engine to enter the target's stop is kept with its request's fields as
// they were read (the string terminated in place, the number behind it intact) and run again on them until
// it answers; once it may not wait any more, and wherever it never may, it answers 9 instead.
TEST_F(DispatcherTest, AHandlerWaitingForTheStopRunsAgainOnItsFields) {
    ProtoHandlerTable table = AllRecording();
    Request r(KSTR_COMMAND_RUN_TO_FILE_AT_LINE);
    r.str("Z:\\a.c");
    r.u32_(77);
    std::vector<u8> buffer = r.buffer();
    // Unlike Dispatch's context, this one lets the handler wait; may_wait is cleared further down.
    ProtoCommandContext context = {nullptr, 0, nullptr, 1};
    ProtoWaitingRequest waiting = {};
    u8 reply[kProtoMessageMax];
    g_recorder.status = kProtoWaitForStop;
    // A handler answering kProtoWaitForStop makes ProtoDispatchOrWait return length 0 and keep the
    // request in waiting; ProtoDispatchWaiting runs it again on the same fields, and 0 means it
    // still waits.
    EXPECT_EQ(ProtoDispatchOrWait(&table, &context, buffer.data(), r.size(), reply, &waiting), 0u);
    EXPECT_EQ(ProtoDispatchWaiting(&table, &context, &waiting, reply), 0u);
    EXPECT_EQ(g_recorder.calls, 2);

    g_recorder.status = kProtoSuccess;
    g_recorder.reply_bytes = 1;
    // Once the handler succeeds, the reply is built as for a plain dispatch: the status, then the
    // handler's byte.
    u32 length = ProtoDispatchWaiting(&table, &context, &waiting, reply);
    EXPECT_EQ(std::vector<u8>(reply, reply + length), Bytes({0x01, 0x00, 0xAB}));
    EXPECT_EQ(g_recorder.calls, 3);
    EXPECT_EQ(g_recorder.texts, std::vector<std::string>{"Z:\\a.c"});
    EXPECT_EQ(g_recorder.request.fields[1].number, 77u);

    g_recorder.status = kProtoWaitForStop;
    g_recorder.reply_bytes = 0;
    // With waiting no longer allowed, a further wait answer becomes status 9.
    context.may_wait = 0;
    length = ProtoDispatchWaiting(&table, &context, &waiting, reply);
    EXPECT_EQ(std::vector<u8>(reply, reply + length), Bytes({0x09, 0x00}));
    // Dispatch's context never allows waiting, so the same request answers 9 at once.
    Dispatched plain = Dispatch(r, &table);
    EXPECT_EQ(plain.reply, Bytes({0x09, 0x00}));
    EXPECT_EQ(plain.context.may_wait, 0);
}

} // namespace
