// Watches on a real debuggee under Wine, through the engine: one event per watch at every stop, the
// streams their results give (values, changed and unreadable flags), frozen watches across a return,
// the engine's requests, and the UI thread's requests racing the debug thread's re-evaluation.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/interface/run_interface.h"
#include "engine/interface/watch_interface.h"
#include "expr/named_values.h"
#include "expr/value_record.h"
#include "tests/engine/engine_test_support.h"
#include "tools/vrec_reader/vrec_reader.h"

namespace {

// User values with this bit ask the expand hook to open every node of the watch.
constexpr u64 kExpandAll = 0x100;

bool expand_hook(WatchExpression*, u32, u64 user_value, u64) { return (user_value & kExpandAll) != 0; }

class WatchTarget : public ::testing::Test {
protected:
    DebugRun run;
    size_t seen = 0;
    std::map<std::string, u64> printed; // what the debuggee said: addresses and values
    u64 stop = 0;

    void SetUp() override { vrec_set_expand_hook(expand_hook); }
    void TearDown() override { vrec_set_expand_hook(nullptr); }

    void read_output() {
        for (; seen < run.events.size(); ++seen) {
            const CollectedEvent& e = run.events[seen];
            if (e.event.kind != kEventOutputText) continue;
            size_t tab = e.text.find('\t');
            if (tab == std::string::npos) continue;
            u64 value = strtoull(e.text.c_str() + tab + 1, nullptr, 16);
            if (e.text.compare(0, tab, "stop") == 0) stop = value;
            else printed[e.text.substr(0, tab)] = value;
        }
    }

    bool next_stop(u64 expected) {
        if (engine_continue_execution(run.state) != 0) return false;
        if (run.wait_for(kEventStopped) < 0 || run.wait_stopped() < 0) return false;
        read_output();
        return stop == expected;
    }

    // The first watch event for the watch at or after event index `from`.
    bool result_after(size_t from, WatchExpression* watch, WatchResult* out, u64* user_value = nullptr) {
        for (int tries = 0; tries < 200; ++tries) {
            for (size_t i = from; i < run.events.size(); ++i) {
                const EngineEvent& e = run.events[i].event;
                if (e.kind != kEventWatchEvaluated || e.argument != reinterpret_cast<u64>(watch)) continue;
                memcpy(out, &e.location, sizeof(*out));
                if (user_value) *user_value = e.address;
                return true;
            }
            if (run.wait_for(kEventWatchEvaluated, 5000) < 0) return false;
        }
        return false;
    }

    // Launches the debuggee and runs it to its first stop.
    bool start() {
        return run.launch(KESTRUNE_TARGETS_DIR "/watch_target.exe") == 0 && next_stop(1);
    }

    WatchExpression* add(const char* text, u64 user_value = 0) {
        WatchExpression* watch = nullptr;
        EXPECT_EQ(engine_add_watch(run.state, text, user_value, &watch), 0u) << text;
        return watch;
    }

    ReadStream stream_of(WatchExpression* watch, const WatchResult& result) {
        std::vector<u8> bytes(1024 * 1024);
        u64 n = vrec_emit_watch_item(run.state, watch, &result, bytes.data(), bytes.size());
        ReadStream stream = vrec_read_stream(bytes.data(), n, true);
        EXPECT_EQ(stream.error, "");
        EXPECT_FALSE(stream.truncated);
        return stream;
    }

    static i32 int_of(const ReadNode& node) {
        i32 v = 0;
        if (node.bytes.size() == 4) memcpy(&v, node.bytes.data(), 4);
        return v;
    }

    static std::string error_of(const WatchResult& r) {
        return r.kind == kWatchResultError && r.error.text ? r.error.text : "";
    }
};

// Each test launches the watches' debuggee and adds its watches at the first stop.

// A named value: its user value, address, display flags and stream; an unreadable one is flagged in
// its stream, and a read that fails inside an expression is an error.
TEST_F(WatchTarget, ValueResultsAndTheirStreams) {
    ASSERT_TRUE(start());
    size_t mark = run.events.size();
    WatchExpression* counter = add("g_counter", 11);
    WatchExpression* unreadable = add("*g_bad_pointer", 16);
    WatchExpression* read_fail = add("*g_bad_pointer + 1", 17);

    WatchResult r;
    u64 user = 0;
    ASSERT_TRUE(result_after(mark, counter, &r, &user));
    EXPECT_EQ(user, 11u);
    ASSERT_EQ(r.kind, kWatchResultValue);
    EXPECT_EQ(r.value.address, printed["&g_counter"]);
    EXPECT_TRUE(r.display_flags & kWatchDisplayNamed);
    ReadStream s = stream_of(counter, r);
    ASSERT_EQ(s.roots.size(), 1u);
    EXPECT_EQ(int_of(s.roots[0]), 1);

    ASSERT_TRUE(result_after(mark, unreadable, &r));
    ASSERT_EQ(r.kind, kWatchResultValue);
    EXPECT_EQ(r.value.address, 0x10u);
    s = stream_of(unreadable, r);
    ASSERT_EQ(s.roots.size(), 1u);
    EXPECT_TRUE(s.roots[0].flags & kVrecFlagUnreadable);

    ASSERT_TRUE(result_after(mark, read_fail, &r));
    EXPECT_EQ(error_of(r), "Error reading memory");
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// A text that does not parse is kept, and its result at every stop says so.
TEST_F(WatchTarget, AWatchThatDoesNotParseReportsItAtEveryStop) {
    ASSERT_TRUE(start());
    size_t mark = run.events.size();
    WatchExpression* broken = add("1 +", 12);
    WatchResult r;
    u64 user = 0;
    ASSERT_TRUE(result_after(mark, broken, &r, &user));
    EXPECT_EQ(user, 12u);
    EXPECT_EQ(error_of(r), "Parse error");
    EXPECT_EQ(r.display_flags, 0u);
    mark = run.events.size();
    ASSERT_TRUE(next_stop(2));
    ASSERT_TRUE(result_after(mark, broken, &r));
    EXPECT_EQ(error_of(r), "Parse error");
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// Counts make array views; the count travels in 14 bits, and a negative one shows nothing.
TEST_F(WatchTarget, CountedViewsAndTheirBounds) {
    ASSERT_TRUE(start());
    size_t mark = run.events.size();
    WatchExpression* view = add("g_pointer, 4", 13 | kExpandAll);
    WatchExpression* minus = add("g_pointer, g_minus_one", 14);
    WatchExpression* ones = add("g_pointer, g_all_ones", 15);

    WatchResult r;
    ASSERT_TRUE(result_after(mark, view, &r));
    ASSERT_EQ(r.kind, kWatchResultValue);
    EXPECT_EQ(r.value.view, kWatchViewArray | 4);
    EXPECT_EQ(r.value.address, printed["&g_values"]);
    ReadStream s = stream_of(view, r);
    ASSERT_EQ(s.roots.size(), 1u);
    ASSERT_EQ(s.roots[0].children.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(int_of(s.roots[0].children[i]), 10 * (i + 1));
    // The engine's child count agrees with the stream.
    u64 count = 0;
    ValueDescriptor counted = descriptor_make(r.value.module_handle, 4, kDescriptorCount, 0x74);
    EXPECT_EQ(engine_get_child_count(run.state, view, counted, &count), 0u);
    EXPECT_EQ(count, s.roots[0].children.size());

    ASSERT_TRUE(result_after(mark, minus, &r));
    EXPECT_EQ(r.value.view, kWatchViewArray | 0);
    ASSERT_TRUE(result_after(mark, ones, &r));
    EXPECT_EQ(r.value.view, kWatchViewArray | kWatchMaxViewCount);
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// Format specifiers: a string, a memory dump, the lanes of a structure and of a register.
TEST_F(WatchTarget, StringsDumpsAndLanes) {
    ASSERT_TRUE(start());
    size_t mark = run.events.size();
    WatchExpression* text = add("g_text, str", 18);
    WatchExpression* dump = add("g_values, dd /n8", 19);
    WatchExpression* lanes = add("g_quad, ps", 20);
    WatchExpression* xmm = add("xmm0, ps", 21);

    WatchResult r;
    ASSERT_TRUE(result_after(mark, text, &r));
    ASSERT_EQ(r.kind, kWatchResultString);
    EXPECT_EQ(r.string.address, printed["&g_text"]);
    EXPECT_EQ(r.string.length, -1);

    ASSERT_TRUE(result_after(mark, dump, &r));
    ASSERT_EQ(r.kind, kWatchResultMemoryDump);
    EXPECT_EQ(r.dump.bytes, 32);
    EXPECT_EQ(r.dump.columns, 4);

    ASSERT_TRUE(result_after(mark, lanes, &r));
    ASSERT_EQ(r.kind, kWatchResultValue);
    EXPECT_EQ(r.value.lane, 1u);
    ReadStream s = stream_of(lanes, r);
    ASSERT_EQ(s.roots.size(), 1u);
    EXPECT_EQ(s.roots[0].kind, kVrecSimd16);
    EXPECT_EQ(s.roots[0].lane_kind, 1u);
    const float quad[4] = {1, 2, 3, 4};
    ASSERT_EQ(s.roots[0].bytes.size(), sizeof quad);
    EXPECT_EQ(memcmp(s.roots[0].bytes.data(), quad, sizeof quad), 0);
    EXPECT_FALSE(s.roots[0].flags & (kVrecFlagChanged | kVrecFlagUnreadable));

    // A register takes a lane format too; its parts are located in the thread's extended state.
    ASSERT_TRUE(result_after(mark, xmm, &r));
    ThreadRecord* thread = nullptr;
    RegisterAreas registers = {};
    ASSERT_TRUE(run.current_registers(&thread, &registers));
    if (registers.sse) {
        ASSERT_EQ(r.kind, kWatchResultXmm);
        EXPECT_EQ(r.simd.lane, 1u);
        EXPECT_EQ(r.simd.thread, thread);
        EXPECT_NE(r.simd.offsets[3], 0u);
        EXPECT_EQ(r.capability & (kWatchCanLanes | kWatchCanInteger), u32(kWatchCanLanes));
    }
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// The next stop evaluates every watch again: one event each, the parse error included; what changed
// since the previous stop is flagged, what did not is not.
TEST_F(WatchTarget, EveryStopEvaluatesEveryWatchOnceAndFlagsWhatChanged) {
    ASSERT_TRUE(start());
    WatchExpression* counter = add("g_counter", 11);
    WatchExpression* broken = add("1 +", 12);
    WatchExpression* view = add("g_pointer, 4", 13 | kExpandAll);
    WatchExpression* minus = add("g_pointer, g_minus_one", 14);
    WatchExpression* ones = add("g_pointer, g_all_ones", 15);
    WatchExpression* unreadable = add("*g_bad_pointer", 16);
    WatchExpression* read_fail = add("*g_bad_pointer + 1", 17);
    WatchExpression* text = add("g_text, str", 18);
    WatchExpression* dump = add("g_values, dd /n8", 19);
    WatchExpression* lanes = add("g_quad, ps", 20);
    WatchResult r;
    // The first stop's streams, as a watch window reads them: the next stop compares with their pages.
    for (WatchExpression* w : {counter, view, lanes}) {
        ASSERT_TRUE(result_after(0, w, &r));
        stream_of(w, r);
    }

    size_t mark = run.events.size();
    ASSERT_TRUE(next_stop(2));
    for (WatchExpression* w : {counter, broken, view, minus, ones, unreadable, read_fail, text, dump, lanes}) {
        u32 events = 0;
        for (size_t i = mark; i < run.events.size(); ++i)
            if (run.events[i].event.kind == kEventWatchEvaluated &&
                run.events[i].event.argument == reinterpret_cast<u64>(w))
                ++events;
        EXPECT_EQ(events, 1u) << w->text;
    }
    ASSERT_TRUE(result_after(mark, counter, &r));
    ReadStream s = stream_of(counter, r);
    EXPECT_EQ(int_of(s.roots[0]), 2);
    EXPECT_TRUE(s.roots[0].flags & kVrecFlagChanged);
    ASSERT_TRUE(result_after(mark, lanes, &r));
    s = stream_of(lanes, r);
    float now[4];
    ASSERT_EQ(s.roots[0].bytes.size(), sizeof now);
    memcpy(now, s.roots[0].bytes.data(), sizeof now);
    EXPECT_EQ(now[1], 5.0f);
    EXPECT_TRUE(s.roots[0].flags & kVrecFlagChanged);
    ASSERT_TRUE(result_after(mark, view, &r));
    s = stream_of(view, r);
    ASSERT_EQ(s.roots[0].children.size(), 4u);
    EXPECT_FALSE(s.roots[0].children[1].flags & kVrecFlagChanged);
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// Evaluation requests of the stopped target: to an address and to the bytes of a basic type, their
// errors and the cut of a message to the buffer.
TEST_F(WatchTarget, EvaluationRequestsOfTheStoppedTarget) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(next_stop(2));
    u64 address = 0;
    char message[64] = {};
    EXPECT_EQ(engine_evaluate_address(run.state, "&local", &address, message, sizeof message), 0u) << message;
    EXPECT_EQ(address, printed["&local"]);
    EXPECT_EQ(engine_evaluate_address(run.state, "1 +", &address, message, sizeof message), 24u);
    EXPECT_STREQ(message, "Parse error");
    EXPECT_EQ(engine_evaluate_address(run.state, "g_text[0] + 1.5", &address, message, sizeof message), 25u);
    EXPECT_STREQ(message, "Unable to evaluate expression as an address");
    char small[8];
    EXPECT_EQ(engine_evaluate_address(run.state, "nothing_named_so", &address, small, sizeof small), 25u);
    EXPECT_EQ(strlen(small), sizeof small - 1);
    i32 bytes = 0;
    u32 size = 0;
    EXPECT_EQ(engine_evaluate_as_type(run.state, "local + 1", 0x74, &bytes, &size, message, sizeof message), 0u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(bytes, static_cast<i32>(printed["local"]) + 1);
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// A text of 511 bytes is taken; one of 512 is refused by every request that takes a text.
TEST_F(WatchTarget, TextsOfTheLongestLengthAreTakenLongerOnesRefused) {
    ASSERT_TRUE(start());
    std::string long_text(511, ' ');
    long_text[0] = '1';
    WatchExpression* longest = nullptr;
    EXPECT_EQ(engine_add_watch(run.state, long_text.c_str(), 0, &longest), 0u);
    long_text += ' ';
    WatchExpression* refused = nullptr;
    EXPECT_EQ(engine_add_watch(run.state, long_text.c_str(), 0, &refused), 33u);
    EXPECT_EQ(engine_update_watch_expression(run.state, longest, long_text.c_str()), 33u);
    u64 address = 0;
    char message[64] = {};
    EXPECT_EQ(engine_evaluate_address(run.state, long_text.c_str(), &address, message, sizeof message), 33u);
    EXPECT_EQ(engine_remove_watch(run.state, longest), 0u);
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// What the engine counts as a value's children is what the stream writes when the value is
// expanded: the 2048-element cap, members directly under a pointer to an aggregate, nothing under
// void pointers and function pointers.
TEST_F(WatchTarget, ChildCountsAgreeWithTheStreams) {
    ASSERT_EQ(run.launch(KESTRUNE_TARGETS_DIR "/watch_target.exe"), 0u);
    ASSERT_TRUE(next_stop(1));
    const char* texts[] = {"g_shape",  "g_shape_pointer", "g_void_pointer", "g_function", "g_big",
                           "g_big, 3000", "g_pointer, 4", "&g_shape", "&g_shape_pointer", "g_text",
                           "g_counter", "(int**)&g_pointer", "g_pointer"};
    size_t mark = run.events.size();
    std::vector<WatchExpression*> watches;
    for (const char* text : texts) watches.push_back(add(text, kExpandAll));
    const u64 expected_children[] = {3, 3, 0, 0, 2048, 2048, 4, 3, 1, 11, 0, 1, 1};
    for (size_t i = 0; i < watches.size(); ++i) {
        WatchResult r;
        ASSERT_TRUE(result_after(mark, watches[i], &r)) << texts[i];
        ASSERT_EQ(r.kind, kWatchResultValue) << texts[i] << " " << error_of(r);
        ReadStream s = stream_of(watches[i], r);
        ASSERT_EQ(s.roots.size(), 1u) << texts[i];
        u32 view = r.value.view & kWatchViewMask, n = r.value.view & ~u32(kWatchViewMask);
        u32 kind = view == kWatchViewArray ? kDescriptorCount : view == kWatchViewPointerChain ? kDescriptorPointerChain : kDescriptorType;
        u64 count = ~0ull;
        EXPECT_EQ(engine_get_child_count(run.state, watches[i], descriptor_make(r.value.module_handle, n, kind, r.value.type_index), &count), 0u);
        // A pointer to an aggregate carries the aggregate's record, whose members are the rows shown.
        const ReadNode& root = s.roots[0];
        bool merged = (root.flags & kVrecFlagPointerToAggregate) && root.children.size() == 1;
        EXPECT_EQ(count, merged ? root.children[0].children.size() : root.children.size()) << texts[i];
        EXPECT_EQ(count, expected_children[i]) << texts[i];
    }
    EXPECT_EQ(run.run_to_exit(), 0u);
}

// A frozen watch of a local keeps its address and its named-value list after the function
// returned; unfreezing evaluates it anew.
TEST_F(WatchTarget, FrozenWatchesOutliveTheirFrame) {
    ASSERT_EQ(run.launch(KESTRUNE_TARGETS_DIR "/watch_target.exe", "-1"), 0u);
    u32 initial_nodes = run.state->expr_nodes.free_count;
    ASSERT_TRUE(next_stop(1));
    ASSERT_TRUE(next_stop(2));
    size_t mark = run.events.size();
    WatchExpression* local = add("local", 1);
    WatchExpression* locals = add("__locals", 2 | kExpandAll);
    WatchExpression* live = add("local", 3);
    WatchResult r;
    for (WatchExpression* w : {local, locals, live}) ASSERT_TRUE(result_after(mark, w, &r));
    size_t after_toggle = run.events.size();
    ASSERT_EQ(engine_toggle_watch_frozen(run.state, local), 0u);
    ASSERT_EQ(engine_toggle_watch_frozen(run.state, locals), 0u);
    ASSERT_TRUE(result_after(after_toggle, locals, &r));
    ASSERT_EQ(r.kind, kWatchResultValue);
    EXPECT_EQ(r.value.view & kWatchViewMask, kWatchViewNamedList);
    EXPECT_TRUE(r.display_flags & kWatchDisplayFrozen);
    ReadStream s = stream_of(locals, r);
    ASSERT_EQ(s.roots.size(), 1u);
    ASSERT_EQ(s.roots[0].children.size(), 1u);
    EXPECT_EQ(s.roots[0].children[0].name, "local");
    EXPECT_EQ(int_of(s.roots[0].children[0]), static_cast<i32>(printed["local"]));
    u64 count = 0;
    EXPECT_EQ(engine_get_child_count(run.state, locals, descriptor_make(0, 0, kDescriptorNamedList, 0), &count), 0u);
    EXPECT_EQ(count, 1u);

    mark = run.events.size();
    ASSERT_TRUE(next_stop(3));
    ASSERT_TRUE(result_after(mark, local, &r));
    ASSERT_EQ(r.kind, kWatchResultValue) << error_of(r);
    EXPECT_EQ(r.value.address, printed["&local"]);
    EXPECT_TRUE(r.display_flags & kWatchDisplayFrozen);
    ASSERT_TRUE(result_after(mark, live, &r));
    EXPECT_EQ(r.kind, kWatchResultError); // main has no "local"
    ASSERT_TRUE(result_after(mark, locals, &r));
    ASSERT_EQ(r.kind, kWatchResultValue);
    s = stream_of(locals, r);
    ASSERT_EQ(s.roots[0].children.size(), 1u);
    EXPECT_EQ(s.roots[0].children[0].name, "local");

    // Unfrozen, the watch follows the program again.
    mark = run.events.size();
    ASSERT_EQ(engine_toggle_watch_frozen(run.state, local), 0u);
    ASSERT_TRUE(result_after(mark, local, &r));
    EXPECT_EQ(r.kind, kWatchResultError);
    EXPECT_EQ(r.display_flags, 0u);

    // Every node and named value goes back once the watches are gone.
    for (WatchExpression* w : {local, locals, live}) EXPECT_EQ(engine_remove_watch(run.state, w), 0u);
    EXPECT_EQ(run.state->expr_nodes.free_count, initial_nodes);

    // While the program runs, evaluations are refused and a new watch waits for a stop.
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    for (int i = 0; i < 200 && engine_stopped_state(run.state) != 0; ++i) Sleep(5);
    ASSERT_EQ(engine_stopped_state(run.state), 0);
    u64 address = 0;
    char message[64] = {};
    EXPECT_EQ(engine_evaluate_address(run.state, "g_counter", &address, message, sizeof message), 27u);
    EXPECT_STREQ(message, "Target not suspended");
    i32 bytes = 0;
    u32 size = 0;
    EXPECT_EQ(engine_evaluate_as_type(run.state, "g_counter", 0x74, &bytes, &size, message, sizeof message), 27u);
    mark = run.events.size();
    EXPECT_NE(add("g_counter", 4), nullptr);
    int exited = run.wait_for(kEventProcessExited);
    ASSERT_GE(exited, 0);
    EXPECT_EQ(run.events[exited].event.argument, 0u); // the exit code
    for (size_t i = mark; i < run.events.size(); ++i) EXPECT_NE(run.events[i].event.kind, u32(kEventWatchEvaluated));
}

// The UI thread's column evaluations, address evaluations and invalidations against the debug
// thread's re-evaluation of the same watches, stop after stop.
TEST_F(WatchTarget, UiRequestsRaceReevaluation) {
    constexpr int kRounds = 12;
    ASSERT_EQ(run.launch(KESTRUNE_TARGETS_DIR "/watch_target.exe", "12"), 0u);
    ASSERT_TRUE(next_stop(1));
    WatchExpression* columns = add("g_values, 8 {$ * 2; __index + 1; __locals; g_counter}", 1);
    WatchExpression* globals = add("g_pointer, 8", 2);
    // Watches whose results hold named values, and one whose error text goes to the text ring.
    WatchExpression* lists[] = {add("__locals", 3 | kExpandAll), add("__params", 4), add("__locals", 5),
                                add("nothing_named_so", 6)};
    WatchResult list_result;
    ASSERT_TRUE(result_after(0, lists[0], &list_result));
    ASSERT_EQ(list_result.value.view & kWatchViewMask, kWatchViewNamedList);
    WatchResult r;
    ASSERT_TRUE(result_after(0, columns, &r));
    ASSERT_EQ(r.kind, kWatchResultColumns);
    EXPECT_EQ(r.column_count, 4u);
    WatchColumnText column;
    EXPECT_EQ(engine_get_watch_column(columns, 1, &column), 0u);
    EXPECT_EQ(std::string(column.text, column.length), "__index + 1");
    EXPECT_EQ(engine_get_watch_column(columns, 4, &column), 0u);
    EXPECT_EQ(column.text, nullptr);
    ValueDescriptor element = descriptor_make(r.columns.element_module_handle, 0, kDescriptorType, r.columns.element_type);
    ASSERT_TRUE(next_stop(2));
    ASSERT_TRUE(next_stop(3));

    // The two test threads together play the one UI thread: they take turns, so that requests are
    // only made while the target is stopped, as the UI makes them. The debug thread is not held back.
    std::mutex turn;
    std::atomic<bool> done{false};
    std::atomic<u32> wrong{0}, evaluated{0};
    std::thread ui([&] {
        i32 values[8] = {10, 21, 30, 40, 50, 60, 70, 80};
        std::vector<u8> stream(64 * 1024);
        while (!done) {
            Sleep(1);
            std::lock_guard<std::mutex> hold(turn);
            if (!run.is_stopped()) continue;
            engine_invalidate_watches(run.state);
            for (i32 i = 0; i < 8; ++i) {
                WatchResult c;
                u8 constant = 9;
                if (engine_evaluate_watch_column(run.state, columns, i, 0, element, 4, r.columns.address, 0, &c,
                                                 &constant) != 0)
                    continue; // the target runs
                ++evaluated;
                if (c.kind != kWatchResultImmediate || static_cast<i32>(c.immediate.bits) != 2 * values[i] || constant)
                    ++wrong;
                if (engine_evaluate_watch_column(run.state, columns, i, 1, element, 4, r.columns.address, 0, &c,
                                                 &constant) == 0 &&
                    (c.immediate.bits != static_cast<u64>(i + 1) || constant))
                    ++wrong;
                if (engine_evaluate_watch_column(run.state, columns, i, 2, element, 4, r.columns.address, 0, &c,
                                                 &constant) == 0 &&
                    c.kind != kWatchResultValue)
                    ++wrong;
                if (engine_evaluate_watch_column(run.state, columns, i, 3, element, 4, r.columns.address, 0, &c,
                                                 &constant) == 0 &&
                    (c.kind != kWatchResultValue || !constant))
                    ++wrong;
            }
            u64 address = 0;
            char message[64];
            engine_evaluate_address(run.state, "__locals", &address, message, sizeof message);
            // The list's stream, written while the debug thread may be replacing the list.
            u64 n = vrec_emit_watch_item(run.state, lists[0], &list_result, stream.data(), stream.size());
            ReadStream read = vrec_read_stream(stream.data(), n, true);
            // Between an invalidation and the re-evaluation the list is empty; it is never half made.
            if (!read.error.empty() || read.truncated || read.roots.size() != 1) ++wrong;
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        bool stopped = false;
        {
            std::lock_guard<std::mutex> hold(turn);
            stopped = next_stop(4);
        }
        EXPECT_TRUE(stopped) << i;
        if (!stopped) break;
        // The debug thread re-evaluates while the other thread asks; the events are drained meanwhile.
        for (int k = 0; k < 20; ++k) {
            Sleep(1);
            run.drain();
        }
    }
    done = true;
    ui.join();
    EXPECT_GT(evaluated.load(), 0u);
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_EQ(engine_remove_watch(run.state, columns), 0u);
    EXPECT_EQ(engine_remove_watch(run.state, globals), 0u);
    for (WatchExpression* w : lists) EXPECT_EQ(engine_remove_watch(run.state, w), 0u);
    // Named values given up by the UI thread return at the next stop; the process then ends.
    EXPECT_EQ(engine_continue_execution(run.state), 0u);
    EXPECT_GE(run.wait_for(kEventProcessExited), 0);
    EXPECT_EQ(run.state->named_values.released_count + named_value_free_count(&run.state->named_values), kNamedValuePoolSize);
}

} // namespace
