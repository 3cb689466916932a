// The pipes end to end: the test server loop (pipe_test_server.exe) and kpipe.exe clients, each a real
// process under Wine.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "pipe_test_support.h"
#include "protocol/pipe_driver.h"

namespace {

// The --hex line is the raw reply: a little-endian u16 status of 1 (01 00), then the state. The
// later requests each run as their own kpipe client, so the window position set by one client is
// kept by the server and read back by the next.
TEST(PipeEndToEnd, OneRequestOneReply) {
    PipeServer s("basic");
    ASSERT_TRUE(s.started);
    // The reply's state bytes (01 00) match the bytes that ":state 1" decodes to in the second
    // reply of the pipelined test.
    KpipeResult r = s.kpipe("--hex GET_TARGET_STATE");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(Lines(r.output), (std::vector<std::string>{"bytes 01 00 01 00", "status 1 success", "state 1"}));
    // Typed fields out, typed fields back, over two clients one after the other.
    EXPECT_EQ(s.kpipe("SET_WINDOW_POS -5 20 640 0x1E0").output, "status 1 success\n");
    // The command is given by number here. Its reply carries back exactly what the previous client
    // set: the hex argument 0x1E0 comes back as height 480, and -5 survives as a signed x.
    EXPECT_EQ(Lines(s.kpipe("52").output), (std::vector<std::string>{"status 1 success", "x -5", "y 20", "width 640",
                                                                     "height 480", "maximized 0"}));
}

TEST(PipeEndToEnd, RepliesAreDecodedByTheCommandTable) {
    PipeServer s("decode");
    ASSERT_TRUE(s.started);
    // The line starting with # is a comment and sends nothing, so these six script lines make five
    // replies.
    KpipeResult r = s.script({"GET_BREAKPOINTS", "GET_FUNCTION_OVERLOADS twice", "GET_BREAKPOINT 2", "GET_BREAKPOINT 9",
                              "# a failing reply that keeps its zero id", "GOTO_FILE_AT_LINE missing 3"});
    EXPECT_EQ(r.code, 0) << r.output;
    std::vector<std::vector<std::string>> replies = Replies(r.output);
    ASSERT_EQ(replies.size(), 5u) << r.output;
    std::vector<std::string> want = {
        "status 1 success", "count 4",
        "0.id 1", "0.enabled 1", "0.unused \"\"", "0.condition \"\"", "0.kind 1", "0.function_name \"main\"",
        "0.overload_id 0",
        "1.id 2", "1.enabled 1", "1.unused \"\"", "1.condition \"i == 3\"", "1.kind 2", "1.path \"Z:\\\\src\\\\a.c\"",
        "1.line 12",
        "2.id 3", "2.enabled 0", "2.unused \"\"", "2.condition \"\"", "2.kind 3", "2.address 0x140001000",
        "3.id 4", "3.enabled 1", "3.unused \"\"", "3.condition \"\"", "3.kind 4", "3.address_expression \"&g_counter\"",
        "3.size 4", "3.access_kind 2"};
    // Each listed breakpoint has the same five leading fields. After kind come the fields of that
    // kind only: kind 1 has a function name and overload id, kind 2 a path and line, kind 3 an
    // address, and kind 4 an expression, size and access kind.
    EXPECT_EQ(replies[0], want);
    EXPECT_EQ(replies[1], (std::vector<std::string>{"status 1 success", "count 2", "0.overload_id 4097",
                                                    "0.signature \"int twice(int)\"", "1.overload_id 4098",
                                                    "1.signature \"int twice(double)\""}));
    EXPECT_EQ(replies[2], (std::vector<std::string>{"status 1 success", "id 2", "enabled 1", "unused \"\"",
                                                    "condition \"i == 3\"", "kind 2", "path \"Z:\\\\src\\\\a.c\"",
                                                    "line 12"}));
    // An unknown breakpoint id fails with status 4 and no fields. The reason appears only in the
    // server log.
    EXPECT_EQ(replies[3], (std::vector<std::string>{"status 4 invalid request"}));
    EXPECT_NE(s.log().find("ERROR: a breakpoint with id 9 was not found in ???.\n"), std::string::npos);
    // A failure from this command still carries its u32 field, as zero, while the failure in the
    // previous reply is the status alone.
    EXPECT_EQ(replies[4], (std::vector<std::string>{"status 6 open failed", "file_id 0"}));
}

TEST(PipeEndToEnd, MalformedRequestsAsRawBytes) {
    PipeServer s("raw");
    ASSERT_TRUE(s.started);
    // The first two bytes of each request are the command id, little-endian: 6502 is id 0x0265 =
    // 613. A single byte like 05 cannot hold an id at all. Most cases are short or unknown and get
    // status 4. One well-formed request gets a full success reply, which shows the earlier bad
    // ones left the connection usable.
    struct Case { const char* hex; const char* reply; } cases[] = {
        {"05", "bytes 04 00"},
        {"0000", "bytes 04 00"},
        {"6502", "bytes 04 00"},
        {"5D02 0010000000000000", "bytes 04 00"},
        {"3901 0300 612E63", "bytes 09 00"},
        {"6402 01000000", "bytes 01 00 01 00 00 00 01 00 00 00 00 01 04 00 6D 61 69 6E 00 00 00 00"},
        {"2C01", "bytes 01 00 01 00"},
    };
    std::vector<std::string> lines;
    // The hex is quoted so that its spaces keep each request one argument of --raw.
    for (const Case& c : cases) lines.push_back(std::string("--raw \"") + c.hex + "\"");
    // The --hex flag applies to every line of the script, so each reply begins with its bytes
    // line.
    KpipeResult r = s.script(lines, "--hex");
    EXPECT_EQ(r.code, 0) << r.output;
    std::vector<std::vector<std::string>> replies = Replies(r.output);
    ASSERT_EQ(replies.size(), sizeof(cases) / sizeof(cases[0])) << r.output;
    // Only the first line of each reply, its raw bytes, is compared.
    for (size_t i = 0; i < replies.size(); i++) EXPECT_EQ(replies[i][0], cases[i].reply) << cases[i].hex;
    std::string log = s.log();
    // A field that runs past the end of the request is named in the server log, down to the
    // parameter and the command.
    EXPECT_NE(log.find("ERROR: expected valid string for parameter condition_expr in "
                       "KSTR_COMMAND_ADD_BREAKPOINT_AT_ADDRESS.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR: expected valid uint32_t for parameter line_num in KSTR_COMMAND_RUN_TO_FILE_AT_LINE.\n"),
              std::string::npos)
        << log;
}

TEST(PipeEndToEnd, ConfigurationsWithOptionalNamesAndAReplyTooLarge) {
    PipeServer s("configs");
    ASSERT_TRUE(s.started);
    // Each command of 2500 bytes makes a configuration large enough that four of them, plus the
    // three small ones, overflow a single reply.
    std::string long_command(2500, 'c');
    // The three empty quoted strings and the two zeros fill the remaining fields, so this request
    // has the same shape as the small additions.
    std::string add_long = "ADD_SESSION_CONFIG " + long_command + " \"\" \"\" \"\" 0 0";
    KpipeResult r = s.script({
        "ADD_SESSION_CONFIG c.exe -v \"\" \"\" 1 0",
        "ADD_SESSION_CONFIG d.exe \"\" Z:\\w A=1 false true Release",
        "# bytes a command line cannot carry, sent as hex",
        "ADD_SESSION_CONFIG hex:610d0a62 \"\" \"\" \"\" 0 0 hex:c3a9",
        "GET_SESSION_CONFIGS",
        add_long, add_long, add_long, add_long,
        "GET_SESSION_CONFIGS",
        "DELETE_ALL_SESSION_CONFIGS",
        "GET_SESSION_CONFIGS"});
    // Twelve script lines less one comment leaves eleven replies. replies[8] is the second
    // GET_SESSION_CONFIGS and replies[10] the one after the delete.
    EXPECT_EQ(r.code, 0) << r.output;
    std::vector<std::vector<std::string>> replies = Replies(r.output);
    ASSERT_EQ(replies.size(), 11u) << r.output;
    // Configuration ids start at 100 and count up by one per addition: 100, 101, 102.
    EXPECT_EQ(replies[0], (std::vector<std::string>{"status 1 success", "config_id 100"}));
    // The words false and true are accepted for the two flags, coming back as 0 and 1. The
    // optional name Release fills the last field, while configurations without a name read back an
    // empty string.
    EXPECT_EQ(replies[1], (std::vector<std::string>{"status 1 success", "config_id 101"}));
    std::vector<std::string> want = {"status 1 success", "count 3",
        "0.config_id 100", "0.command \"c.exe\"", "0.command_args \"-v\"", "0.working_dir \"\"",
        "0.environment_vars \"\"", "0.inherit_environment_vars_from_parent 1", "0.break_at_nominal_entry_point 0",
        "0.name \"\"",
        "1.config_id 101", "1.command \"d.exe\"", "1.command_args \"\"", "1.working_dir \"Z:\\\\w\"",
        "1.environment_vars \"A=1\"", "1.inherit_environment_vars_from_parent 0", "1.break_at_nominal_entry_point 1",
        "1.name \"Release\"",
        "2.config_id 102", "2.command \"a\\x0D\\x0Ab\"", "2.command_args \"\"", "2.working_dir \"\"",
        "2.environment_vars \"\"", "2.inherit_environment_vars_from_parent 0", "2.break_at_nominal_entry_point 0",
        "2.name \"\\xC3\\xA9\""};
    // The bytes sent as hex come back escaped, so the carriage return, line feed and two-byte name
    // survive the round trip unchanged.
    EXPECT_EQ(replies[3], want);
    // Seven configurations no longer fit in 8192 bytes: status 5 alone.
    EXPECT_EQ(replies[8], (std::vector<std::string>{"status 5 reply too large"}));
    // Deleting all configurations succeeds with no fields, and the listing after it is empty.
    EXPECT_EQ(replies[9], (std::vector<std::string>{"status 1 success"}));
    EXPECT_EQ(replies[10], (std::vector<std::string>{"status 1 success", "count 0"}));
}

TEST(PipeEndToEnd, PipelinedAndConcurrentClientsAreAnsweredInOrder) {
    PipeServer s("clients");
    ASSERT_TRUE(s.started);
    // With --pipeline 3, the three requests sit in the pipe before any reply is read, and the
    // three replies still come back one by one.
    KpipeResult r = s.kpipe("--pipeline 3 GET_TARGET_STATE");
    EXPECT_EQ(r.output, "status 1 success\nstate 1\nstatus 1 success\nstate 1\nstatus 1 success\nstate 1\n");
    // Eight clients at once, each with twenty requests in its pipe.
    std::vector<std::unique_ptr<ChildProcess>> clients;
    for (int i = 0; i < 8; i++) {
        clients.push_back(std::make_unique<ChildProcess>());
        // All eight clients are started before any is awaited, so their requests reach the server
        // side by side.
        ASSERT_TRUE(s.start_kpipe(clients.back().get(), "--pipeline 20 --hex GET_WINDOW_POS"));
    }
    for (auto& client : clients) {
        EXPECT_EQ(client->wait_exit(30000), 0);
        std::vector<std::string> lines = Lines(client->output());
        // Each reply prints seven lines: the bytes line, the status and the five window fields.
        // Twenty replies per client give 140.
        ASSERT_EQ(lines.size(), 20u * 7);
        for (size_t i = 0; i < lines.size(); i += 7) {
            // Every reply in all eight clients must be these exact bytes, so no reply was cut,
            // merged or dropped among the 160.
            EXPECT_EQ(lines[i], "bytes 01 00 0A 00 00 00 14 00 00 00 20 03 00 00 58 02 00 00 00");
        }
    }
}

TEST(PipeEndToEnd, OversizedRequestDisconnectsOnlyThatClient) {
    PipeServer s("oversize");
    ASSERT_TRUE(s.started);
    // 8192 bytes exactly are a request (extra bytes after the fields are not read).
    EXPECT_EQ(s.kpipe("--pad 8190 GET_TARGET_STATE").output, "status 1 success\nstate 1\n");
    ChildProcess listener;
    // The event listener connects first, so that the disconnect of the oversized client can be
    // shown to leave the other clients connected.
    ASSERT_TRUE(s.start_kpipe(&listener, "--events --count 1"));
    ASSERT_TRUE(s.wait_clients(1));
    // 8191 bytes of padding plus the id is 8193, one byte over. The server's read fails with 234,
    // the Windows "more data" error, after 8192 bytes, and the client sees its read fail with exit
    // code 4.
    KpipeResult r = s.kpipe("--pad 8191 GET_TARGET_STATE");
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.output.rfind("error read ", 0), 0u) << r.output;
    EXPECT_NE(s.log().find("Error receiving response from client (err: 234; bytes_read: 8192). Disconnecting.\n"),
              std::string::npos)
        << s.log();
    // The server goes on serving command clients and event clients.
    EXPECT_EQ(s.kpipe("GET_TARGET_STATE").output, "status 1 success\nstate 1\n");
    s.control("event 104 5");
    EXPECT_EQ(listener.wait_exit(10000), 0);
    // The listener got an event sent after the disconnect, so its connection outlived the
    // oversized client.
    EXPECT_EQ(listener.output(), "listening\nevent 104 TARGET_RESUMED pid=5\n");
}

TEST(PipeEndToEnd, ClientsThatLeaveEarlyNeverStopTheServer) {
    PipeServer s("leave");
    ASSERT_TRUE(s.started);
    // Leaving before reading the reply, and connecting only to leave, many at once.
    EXPECT_EQ(s.kpipe("--no-read GET_TARGET_STATE").output, "sent\n");
    std::vector<std::unique_ptr<ChildProcess>> storm;
    for (int i = 0; i < 12; i++) {
        storm.push_back(std::make_unique<ChildProcess>());
        // Even i leave after sending without reading, and odd i connect and leave at once; all
        // twelve run together.
        ASSERT_TRUE(s.start_kpipe(storm.back().get(), i % 2 ? "--connect-only GET_TARGET_STATE"
                                                              : "--no-read GET_TARGET_STATE"));
    }
    for (auto& client : storm) EXPECT_EQ(client->wait_exit(30000), 0) << client->output() << s.log();
    EXPECT_EQ(s.kpipe("GET_TARGET_STATE").output, "status 1 success\nstate 1\n");
    std::string log = s.log();
    // The server found a new pipe instance for every client after each early leaver, with no
    // creation failure logged.
    EXPECT_EQ(log.find("Failed to create named pipe"), std::string::npos) << log;
}

TEST(PipeEndToEnd, ExitReplyReachesTheClientBeforeTheServerQuits) {
    // A client already waiting for the reply, and one that reads only after the server closed its end.
    for (const char* hold : {"", "--hold 400 "}) {
        PipeServer s("exit");
        ASSERT_TRUE(s.started);
        KpipeResult r = s.kpipe(std::string(hold) + "--hex EXIT_DEBUGGER 1 1");
        // The reply is the status alone (01 00), and it must arrive whole in both passes.
        EXPECT_EQ(r.output, "bytes 01 00\nstatus 1 success\n") << hold;
        EXPECT_EQ(s.server.wait_exit(10000), 0) << hold;
        EXPECT_EQ(s.log().find("Error"), std::string::npos) << s.log();
    }
}

TEST(PipeEndToEnd, EventsReachFourClientsAndAFifthIsRefused) {
    PipeServer s("events");
    ASSERT_TRUE(s.started);
    std::vector<std::unique_ptr<ChildProcess>> listeners;
    for (int i = 0; i < 4; i++) {
        listeners.push_back(std::make_unique<ChildProcess>());
        ASSERT_TRUE(s.start_kpipe(listeners.back().get(), "--events --count 4"));
    }
    ASSERT_TRUE(s.wait_clients(4));
    // Four event clients fill every place. The fifth, with --no-wait, fails at once with 231, the
    // Windows "all pipe instances busy" error, instead of waiting.
    KpipeResult fifth = s.kpipe("--no-wait --events");
    EXPECT_EQ(fifth.code, 3);
    EXPECT_EQ(fifth.output, "error open 231 busy\n");

    // From the control side, and from command handlers.
    s.control("event 104 77");
    s.control("source 12 8 Z:\\src\\a.c");
    // A command handler sends an event as well as its reply. Here GOTO_FILE_AT_LINE sends
    // SOURCE_SHOWN with reason 2, where the control side sent reason 8.
    EXPECT_EQ(s.kpipe("GOTO_FILE_AT_LINE Z:\\b.c 3").output, "status 1 success\nfile_id 7\n");
    EXPECT_EQ(s.kpipe("ADD_BREAKPOINT_AT_FILENAME_LINE a.c 7 \"\"").output, "status 1 success\nbreakpoint_id 100\n");
    for (auto& listener : listeners) {
        EXPECT_EQ(listener->wait_exit(10000), 0);
        // Every listener sees the four events in the order they were caused, whether they came
        // from the control side or from a command handler.
        EXPECT_EQ(Lines(listener->output()),
                  (std::vector<std::string>{"listening", "event 104 TARGET_RESUMED pid=77",
                                            "event 200 SOURCE_SHOWN path=\"Z:\\\\src\\\\a.c\" line=12 reason=8",
                                            "event 200 SOURCE_SHOWN path=\"Z:\\\\b.c\" line=3 reason=2",
                                            "event 602 BREAKPOINT_ADDED breakpoint_id=100"}));
    }
    // The next event finds the four gone: each is dropped without an error line, and its place is free again.
    s.control("event 100 0");
    // Each listener exited after its fourth event, so this fifth event is what reveals the closed
    // pipes and brings the count back to zero.
    ASSERT_TRUE(s.wait_clients(0));
    EXPECT_EQ(s.log().find("[ERROR]"), std::string::npos) << s.log();
    ChildProcess again;
    ASSERT_TRUE(s.start_kpipe(&again, "--events --count 1"));
    ASSERT_TRUE(s.wait_clients(1));
    s.control("event 603 9");
    EXPECT_EQ(again.wait_exit(10000), 0);
    // The place freed by a departed listener takes a new one, which gets the next event.
    EXPECT_EQ(again.output(), "listening\nevent 603 BREAKPOINT_CHANGED breakpoint_id=9\n");
}

// FILETIME is two 32-bit halves, so they are joined into one 64-bit count for the sum, letting a
// carry from the low half reach the high half.
FILETIME Add(FILETIME a, FILETIME b) {
    ULARGE_INTEGER x = {{a.dwLowDateTime, a.dwHighDateTime}}, y = {{b.dwLowDateTime, b.dwHighDateTime}};
    x.QuadPart += y.QuadPart;
    return {x.LowPart, x.HighPart};
}

u64 CpuMs(HANDLE process) {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(process, &created, &exited, &kernel, &user);
    FILETIME sum = Add(kernel, user);
    // FILETIME counts 100-nanosecond units, so 10000 of them make a millisecond: for example,
    // 25,000,000 units is 2500 ms of kernel plus user time.
    return ((static_cast<u64>(sum.dwHighDateTime) << 32) | sum.dwLowDateTime) / 10000;
}

u64 Passes(const std::string& stats) {
    size_t at = stats.find("passes=");
    // The function returns 0 when the stats line has no passes= field. stoull stops at the first
    // non-digit, so "passes=42 in_flight=3" gives 42.
    return at == std::string::npos ? 0 : std::stoull(stats.substr(at + 7));
}

TEST(PipeEndToEnd, FourIdleEventClientsLeaveTheLoopAsleep) {
    PipeServer s("idle");
    ASSERT_TRUE(s.started);
    std::vector<std::unique_ptr<ChildProcess>> listeners;
    for (int i = 0; i < 4; i++) {
        listeners.push_back(std::make_unique<ChildProcess>());
        // With --timeout 30000 the listeners stay connected and idle for the whole 2 s sleep; each
        // leaves after the one event sent at the end.
        ASSERT_TRUE(s.start_kpipe(listeners.back().get(), "--events --count 1 --timeout 30000"));
    }
    ASSERT_TRUE(s.wait_clients(4));
    // The log size and the CPU time are taken after all four listeners are connected, so the
    // startup traffic is not counted.
    size_t log_size = s.log().size();
    u64 passes = Passes(s.control("stats"));
    u64 cpu = CpuMs(s.server.process);
    Sleep(2000);
    u64 passes_after = Passes(s.control("stats"));
    // Each stats line is one wake-up; the loop otherwise sleeps up to 2 s at a time.
    EXPECT_LT(passes_after - passes, 10u);
    EXPECT_LT(CpuMs(s.server.process) - cpu, 300u);
    EXPECT_EQ(s.log().size(), log_size);
    s.control("event 101 1");
    for (auto& listener : listeners) EXPECT_EQ(listener->wait_exit(10000), 0);
}

// Every line of a reader that got `count` output events of `length` bytes, numbered from 0, in order.
void ExpectOutputEvents(const std::string& output, int count, size_t length) {
    std::vector<std::string> lines = Lines(output);
    ASSERT_EQ(lines.size(), static_cast<size_t>(count) + 1);
    for (int i = 0; i < count; i++) {
        char head[64];
        // %06d prints the event's index zero-padded, so event 42 must begin "000042:".
        snprintf(head, sizeof(head), "event 800 OUTPUT_TEXT text=\"%06d:", i);
        ASSERT_EQ(lines[i + 1].rfind(head, 0), 0u) << i;
        // The quoted text is plain bytes.
        ASSERT_EQ(lines[i + 1].size(), strlen("event 800 OUTPUT_TEXT text=\"") + length + 1) << i;
    }
}

u32 Stat(const std::string& stats, const char* name) {
    size_t at = stats.find(name);
    // A missing field gives ~0u, which fails both the zero checks and the at-most checks that use
    // these stats.
    return at == std::string::npos ? ~0u : static_cast<u32>(std::stoul(stats.substr(at + strlen(name))));
}

// Event writes in flight and event messages waiting for clients.
u32 InFlight(PipeServer& s) { return Stat(s.control("stats"), "in_flight="); }
u32 Waiting(PipeServer& s) { return Stat(s.control("stats"), "waiting="); }

TEST(PipeEndToEnd, AClientThatStopsReadingCostsTheOthersNothing) {
    PipeServer s("burst");
    ASSERT_TRUE(s.started);
    ChildProcess stuck, reader;
    // The stuck client stays connected but reads nothing for 20 s. It counts as a client while
    // events pile up for it.
    ASSERT_TRUE(s.start_kpipe(&stuck, "--events --hold 20000 --count 1 --timeout 30000"));
    ASSERT_TRUE(s.start_kpipe(&reader, "--events --count 500 --timeout 30000"));
    ASSERT_TRUE(s.wait_clients(2));
    // Faster than the reader reads: its writes queue up beside the stuck client's.
    s.control("output 500 3000");
    // The reader gets all 500 events of 3000 bytes, in order, while the stuck client holds its own
    // writes back.
    ASSERT_EQ(reader.wait_exit(60000), 0);
    ExpectOutputEvents(reader.output(), 500, 3000);
    // What stays held is the stuck client's: a few writes in flight, the rest waiting in its queue.
    u32 in_flight = InFlight(s);
    // However many events pile up, the stuck client never has more than kPipeEventWritesPerClient
    // writes in flight.
    EXPECT_LE(in_flight, kPipeEventWritesPerClient);
    // The reader has taken all 500 events, yet at least 400 of them stay held for the stuck
    // client: in flight or waiting.
    EXPECT_GE(in_flight + Waiting(s), 400u);
    stuck.kill();
    // The next event fails on the stuck client and retires it; its writes are all given back.
    s.control("event 101 1");
    ASSERT_TRUE(s.wait_clients(0));
    // Both counts drop to zero once the stuck client is retired, so nothing it held is left
    // behind.
    EXPECT_EQ(InFlight(s), 0u);
    EXPECT_EQ(Waiting(s), 0u);
}

TEST(PipeEndToEnd, ABurstLargerThanOneShareReachesALoneReader) {
    PipeServer s("lone");
    ASSERT_TRUE(s.started);
    ChildProcess reader;
    // The reader must receive all 1500 events of 1000 bytes, each numbered in order, alone on the
    // server.
    ASSERT_TRUE(s.start_kpipe(&reader, "--events --count 1500 --timeout 30000"));
    ASSERT_TRUE(s.wait_clients(1));
    s.control("output 1500 1000");
    ASSERT_EQ(reader.wait_exit(60000), 0);
    ExpectOutputEvents(reader.output(), 1500, 1000);
}

TEST(PipeEndToEnd, OutputTooLongForAMessageIsCutToFit) {
    PipeServer s("long");
    ASSERT_TRUE(s.started);
    ChildProcess listener;
    ASSERT_TRUE(s.start_kpipe(&listener, "--events --count 2 --hex"));
    ASSERT_TRUE(s.wait_clients(1));
    // Both outputs, 9000 and 70000 bytes, exceed one message. Each is cut to 8188 bytes of text
    // rather than dropped or split.
    s.control("output 1 9000");
    s.control("output 1 70000");
    ASSERT_EQ(listener.wait_exit(10000), 0);
    std::vector<std::string> lines = Lines(listener.output());
    // The first line is "listening", then each event prints an event line and a bytes line: 1 + 2
    // × 2 = 5.
    ASSERT_EQ(lines.size(), 5u);
    for (int i : {1, 3}) {
        // 8188 bytes of text plus the 2-byte event id (20 03, that is 800) and the 2-byte length
        // make 8192, one full message.
        EXPECT_EQ(lines[i].size(), strlen("event 800 OUTPUT_TEXT text=\"") + 8188 + 1);
        // The length field says 8188 (FC 1F).
        EXPECT_EQ(lines[i + 1].substr(0, 17), "bytes 20 03 FC 1F");
    }
}

} // namespace
