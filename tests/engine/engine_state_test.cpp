// The engine state's rings and command words, without a target.
#include <gtest/gtest.h>

#include "engine/interface/event_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/state/engine_state.h"

struct EngineStateFixture : ::testing::Test {
    EngineState* state = nullptr;
    void SetUp() override { state = engine_create(); }
    void TearDown() override {
        if (state) engine_release_memory(state);
    }
    EngineEvent event_with(u64 argument) {
        EngineEvent e = {};
        e.kind = kEventOutputText;
        e.argument = argument;
        return e;
    }
};

TEST_F(EngineStateFixture, CreatesRingsPoolsAndViews) {
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->event_ring.size, 128u * 1024);
    EXPECT_EQ(state->text_ring.size, 2u * 1024 * 1024);
    EXPECT_EQ(state->command_ring.size, 128u * 1024);
    EXPECT_EQ(record_pool_walk_free(&state->thread_records), kThreadPoolSize);
    EXPECT_EQ(record_pool_walk_free(&state->module_records), kModulePoolSize);
    EXPECT_EQ(record_pool_walk_free(&state->breakpoint_records), kBreakpointPoolSize);
    EXPECT_EQ(record_pool_walk_free(&state->watch_records), kWatchPoolSize);
    EXPECT_EQ(named_value_free_count(&state->named_values), kNamedValuePoolSize);
    EXPECT_EQ(record_pool_walk_free(&state->expr_nodes), kExprPoolNodeCount);
    EXPECT_EQ(state->collapse_repeated_frames, 1);
    EXPECT_EQ(state->views[0].cache_enabled, 1);
    EXPECT_EQ(state->views[1].user, state);
}

TEST_F(EngineStateFixture, PopFromEmptyRingAndNullState) {
    EngineEvent out;
    out.kind = 99;
    EXPECT_EQ(engine_pop_event(state, &out), 0u);
    EXPECT_EQ(out.kind, 0u);
    EXPECT_EQ(engine_pop_event(nullptr, &out), 1u);
}

// A full ring keeps its unread events and drops the newest. The last slots are kept for the events that
// stop or end the run: a storm of other events (output, thread exits) cannot keep out the exit.
TEST_F(EngineStateFixture, FullRingKeepsUnreadEventsAndRoomForTheRunsEnd) {
    const u32 capacity = 128 * 1024 / sizeof(EngineEvent); // 1638
    ASSERT_EQ(kEventRingSlots, capacity);
    const u32 ordinary = capacity - kEventRingVitalReserve;
    for (u32 i = 0; i < ordinary; i++) {
        EngineEvent e = event_with(i);
        ASSERT_TRUE(dbg_post_event(state, &e)) << i;
    }
    EngineEvent extra = event_with(9999);
    EXPECT_FALSE(dbg_post_event(state, &extra));
    EngineEvent thread_exit = {};
    thread_exit.kind = kEventThreadExited;
    EXPECT_FALSE(dbg_post_event(state, &thread_exit));
    // The reserve takes a stop, its snapshots and the end of the run.
    for (u32 i = 0; i + 1 < kEventRingVitalReserve; i++) {
        EngineEvent stop = {};
        stop.kind = i % 3 == 0 ? kEventStopped : kEventSnapshotReady;
        stop.argument = i;
        ASSERT_TRUE(dbg_post_event(state, &stop)) << i;
    }
    EngineEvent exited = {};
    exited.kind = kEventProcessExited;
    exited.argument = 7;
    ASSERT_TRUE(dbg_post_event(state, &exited));
    // Now the ring is full for every kind.
    EngineEvent detached = {};
    detached.kind = kEventRunDetached;
    EXPECT_FALSE(dbg_post_event(state, &detached));

    u32 lost[kEngineEventKindCount];
    EXPECT_EQ(engine_take_lost_events(state, lost), 3u);
    EXPECT_EQ(lost[kEventOutputText], 1u);
    EXPECT_EQ(lost[kEventThreadExited], 1u);
    EXPECT_EQ(lost[kEventRunDetached], 1u);
    EXPECT_EQ(engine_take_lost_events(state, lost), 0u);  // counted once

    EngineEvent out;
    for (u32 i = 0; i < ordinary; i++) {
        engine_pop_event(state, &out);
        ASSERT_EQ(out.kind, static_cast<u32>(kEventOutputText)) << i;
        ASSERT_EQ(out.argument, i);
    }
    for (u32 i = 0; i + 1 < kEventRingVitalReserve; i++) {
        engine_pop_event(state, &out);
        ASSERT_EQ(out.argument, i);
    }
    engine_pop_event(state, &out);
    EXPECT_EQ(out.kind, static_cast<u32>(kEventProcessExited));
    engine_pop_event(state, &out);
    EXPECT_EQ(out.kind, 0u);
    // Popped, the ring takes ordinary events again.
    EXPECT_TRUE(dbg_post_event(state, &thread_exit));
}

// The UI hears of unread events once: it pops until the ring is empty, so an event posted behind others
// it was told of wakes it no more. A thread's exit wakes it not at all (it looks at the ring every few
// milliseconds while the target runs), unless a quarter of the ring waits unread.
TEST_F(EngineStateFixture, NoticesComeOncePerUnreadEventsAndNotForThreadExits) {
    u32 notices = 0;
    state->notifier.user_data = reinterpret_cast<u64>(&notices);
    state->notifier.callback = [](EngineState*, u64 user) { (*reinterpret_cast<u32*>(user))++; };
    EngineEvent exit_event = {};
    exit_event.kind = kEventThreadExited;
    EngineEvent text = event_with(1);
    EngineEvent out;
    struct Step {
        const char* what;
        int posts;      // events posted (thread exits when exits, else output texts)
        bool exits;
        int pops;       // events popped after the posts (-1: until the ring is empty)
        u32 notices;    // notices given by the end of the step
    } steps[] = {
        {"an output text into an empty ring", 1, false, 0, 1},
        {"more texts behind it", 5, false, 0, 1},
        {"a few popped, one posted: still behind unread ones", 1, false, 3, 1},
        {"all popped", 0, false, -1, 1},
        {"thread exits into the empty ring", 10, true, 0, 1},
        {"a text behind the exits", 1, false, 0, 2},
        {"all popped", 0, false, -1, 2},
        {"exits up to a quarter of the ring", static_cast<int>(kEventRingQuietNoticeAt) - 1, true, 0, 2},
        {"the exit that makes a quarter", 1, true, 0, 3},
        {"more exits", 50, true, -1, 3},
    };
    for (const Step& step : steps) {
        for (int i = 0; i < step.posts; i++) ASSERT_TRUE(dbg_post_event(state, step.exits ? &exit_event : &text)) << step.what;
        for (int i = 0; step.pops < 0 || i < step.pops; i++) {
            engine_pop_event(state, &out);
            if (out.kind == kEventNone) break;
        }
        EXPECT_EQ(notices, step.notices) << step.what;
    }
    // A stop's events come with one notice once the stop is complete, also behind unread events.
    ASSERT_TRUE(dbg_post_event(state, &exit_event));
    dbg_hold_notices(state);
    EngineEvent stopped = {};
    stopped.kind = kEventStopped;
    ASSERT_TRUE(dbg_post_event(state, &stopped));
    ASSERT_TRUE(dbg_post_event(state, &stopped));
    EXPECT_EQ(notices, 3u);
    dbg_release_notices(state);
    EXPECT_EQ(notices, 4u);
}

TEST_F(EngineStateFixture, RingWrapsInOrder) {
    EngineEvent out;
    for (u32 i = 0; i < 5000; i++) {
        EngineEvent e = event_with(i);
        ASSERT_TRUE(dbg_post_event(state, &e));
        if (i % 3 == 2) {
            for (u32 k = i - 2; k <= i; k++) {
                engine_pop_event(state, &out);
                ASSERT_EQ(out.argument, k);
            }
        }
    }
}

TEST_F(EngineStateFixture, ReservationNeverStraddlesTheEnd) {
    ByteRing* ring = &state->text_ring;
    ring->write = ring->start + ring->size - 10;
    u8* at = ring_reserve(ring, 10); // exactly up to the end does not lie before it
    EXPECT_EQ(at, ring->start);
    EXPECT_EQ(ring->write, ring->start + 10);
    ring->write = ring->start + ring->size - 11;
    at = ring_reserve(ring, 10);
    EXPECT_EQ(at, ring->start + ring->size - 11);
    EXPECT_EQ(ring_reserve(ring, ring->size), nullptr);
    char* text = dbg_text_ring_put(state, "abc", 3);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
}

TEST_F(EngineStateFixture, Utf16TextIsConvertedEvenWhenTheRingWrapsOverIt) {
    ByteRing* ring = &state->text_ring;
    const wchar_t text[] = L"wide \u00e9\u4e16\n";
    const char expected[] = "wide \xC3\xA9\xE4\xB8\x96\n";
    // The wide text sits at the ring's end, as a target's text read there would.
    ring->write = ring->start + ring->size - sizeof(text) - 1;
    wchar_t* in_ring = reinterpret_cast<wchar_t*>(ring_reserve(ring, sizeof(text)));
    memcpy(in_ring, text, sizeof(text));
    char* converted = dbg_text_ring_put_utf16(state, in_ring, sizeof(text) / sizeof(wchar_t));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted, reinterpret_cast<char*>(ring->start));
    EXPECT_STREQ(converted, expected);
    EXPECT_EQ(dbg_text_ring_put_utf16(state, L"", 1), nullptr);
}

struct CommandEvents : ::testing::Test {
    EngineState* state = nullptr;
    void SetUp() override {
        state = engine_create();
        ASSERT_NE(state, nullptr);
    }
    void TearDown() override { engine_release_memory(state); }
    bool stopped_set() { return engine_stopped_state(state) == 1; }
    // The engine's notices to its caller, counted with the stopped state each one found.
    struct Notices {
        int calls = 0;
        int calls_while_stopped = 0;
    } notices;
    void count_notices() {
        state->notifier.user_data = reinterpret_cast<u64>(&notices);
        state->notifier.callback = [](EngineState* s, u64 user) {
            Notices* n = reinterpret_cast<Notices*>(user);
            n->calls++;
            if (engine_stopped_state(s) == 1) n->calls_while_stopped++;
        };
    }
};

TEST_F(CommandEvents, EachEventMapsToItsCommand) {
    struct {
        u32 event;
        u32 command;
        bool stays_stopped;
    } cases[] = {
        {kHandshakeContinue, kCommandContinue, false},
        {kHandshakeEndRun, kCommandEndRun, false},
        {kHandshakeReevaluateWatches, kCommandReevaluateWatches, true},
        {kHandshakeThreadsChanged, kCommandThreadsChanged, true},
        {kHandshakeFrameSelected, kCommandFrameSelected, true},
        {kHandshakeRegisterContextSet, kCommandThreadsChanged, true},
        {kHandshakeCallStackOption, kCommandCallStackOption, true},
        {kHandshakeThreadNames, kCommandThreadNames, true},
    };
    for (auto& c : cases) {
        engine_post_command(state, c.event);
        u32 status = kEventNone;
        EXPECT_EQ(dbg_wait_for_command(state, &status), c.command) << c.event;
        EXPECT_EQ(stopped_set(), c.stays_stopped) << c.event;
        EXPECT_EQ(status, c.event == kHandshakeRegisterContextSet ? 0x10002u : 0u) << c.event;
    }
}

TEST_F(CommandEvents, ContinueWinsOverEndAndEndStaysPending) {
    engine_post_command(state, kHandshakeEndRun);
    engine_post_command(state, kHandshakeContinue);
    engine_post_command(state, kHandshakeCallStackOption);
    EXPECT_EQ(dbg_wait_for_command(state, nullptr), static_cast<u32>(kCommandContinue));
    EXPECT_EQ(dbg_wait_for_command(state, nullptr), static_cast<u32>(kCommandEndRun));
    EXPECT_EQ(dbg_wait_for_command(state, nullptr), static_cast<u32>(kCommandCallStackOption));
}

// The debug thread sleeps until a command comes from another thread; the other thread sees the
// stopped state while it waits, and a resume request counts as running at once.
TEST_F(CommandEvents, ACommandFromAnotherThreadWakesTheWaitingThread) {
    struct Asker {
        EngineState* state;
        bool saw_stopped;
        bool saw_running;
    } asker = {state, false, true};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* parameter) -> DWORD {
            Asker* a = static_cast<Asker*>(parameter);
            a->saw_stopped = engine_wait_until_stopped(a->state, 10000) == kResultOk;
            Sleep(50); // the waiting thread is asleep by now
            engine_post_command(a->state, kHandshakeThreadNames);
            Sleep(50);
            engine_request_resume(a->state);
            a->saw_running = engine_stopped_state(a->state) == 1;
            return 0;
        },
        &asker, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(dbg_wait_for_command(state, nullptr), static_cast<u32>(kCommandThreadNames));
    EXPECT_TRUE(stopped_set());
    EXPECT_EQ(dbg_wait_for_command(state, nullptr), static_cast<u32>(kCommandContinue));
    EXPECT_FALSE(stopped_set());
    EXPECT_EQ(WaitForSingleObject(thread, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(thread);
    EXPECT_TRUE(asker.saw_stopped);
    EXPECT_FALSE(asker.saw_running);
    // A wait for the stopped state with nothing to come ends at its bound.
    EXPECT_EQ(engine_wait_until_stopped(state, 50), static_cast<u32>(kResultTargetRunning));
}

// A command of the stop is being served when the UI resumes the stop (its continue clears the stopped word
// before the continue command comes): the debug thread's next wait takes the continue without showing the
// stop again, even for a moment. A break asked in such a moment was taken as answered by that stop and lost.
TEST_F(CommandEvents, AStopResumedWhileItsCommandIsServedIsNotShownAgain) {
    count_notices();
    engine_post_command(state, kHandshakeFrameSelected);
    EXPECT_EQ(dbg_wait_for_command(state, nullptr), static_cast<u32>(kCommandFrameSelected));
    EXPECT_TRUE(stopped_set());
    // Served as the stop's loop serves it: its answer is announced at the next wait.
    dbg_hold_notices(state);
    EngineEvent answer = {};
    answer.kind = kEventStopped;
    EXPECT_TRUE(dbg_post_event(state, &answer));
    engine_request_resume(state);
    EXPECT_FALSE(stopped_set());
    EXPECT_EQ(dbg_wait_for_command(state, nullptr), static_cast<u32>(kCommandContinue));
    EXPECT_FALSE(stopped_set());
    EXPECT_EQ(notices.calls, 1);
    EXPECT_EQ(notices.calls_while_stopped, 0) << "the stop was shown again after the UI had resumed it";
    // The next stop's first wait sets the word again.
    engine_post_command(state, kHandshakeThreadNames);
    EXPECT_EQ(dbg_wait_for_command(state, nullptr), static_cast<u32>(kCommandThreadNames));
    EXPECT_TRUE(stopped_set());
}

// A terminate that came while the debug thread was still entering a stop found the target running and
// asked for no continue: the debug thread lets the ended process go at once, so its exit event comes.
TEST_F(CommandEvents, AStopEnteredAfterATerminateLetsTheProcessGo) {
    state->terminate_requested = 1;
    struct Waiter {
        EngineState* state;
        u32 command;
    } waiter = {state, kCommandWaitFailed};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* parameter) -> DWORD {
            Waiter* w = static_cast<Waiter*>(parameter);
            w->command = dbg_wait_for_command(w->state, nullptr);
            return 0;
        },
        &waiter, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    DWORD waited = WaitForSingleObject(thread, 5000);
    if (waited != WAIT_OBJECT_0) engine_request_resume(state);  // free the thread that waits for good
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the stop waited for a continue nobody sends";
    EXPECT_EQ(waiter.command, static_cast<u32>(kCommandContinue));
    EXPECT_FALSE(stopped_set());
}

// Events posted while the notices are held are announced once, when the waiting begins, with the
// stopped state already set; a post from another thread meanwhile is announced at once.
TEST_F(CommandEvents, HeldNoticesGoOutOnceWithTheStop) {
    count_notices();
    EngineEvent event = {};
    event.kind = kEventStopped;
    dbg_hold_notices(state);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(dbg_post_event(state, &event));
    EXPECT_EQ(notices.calls, 0);
    HANDLE other = CreateThread(
        nullptr, 0,
        [](void* parameter) -> DWORD {
            EngineEvent e = {};
            e.kind = kEventOutputText;
            dbg_post_event(static_cast<EngineState*>(parameter), &e);
            return 0;
        },
        state, 0, nullptr);
    ASSERT_NE(other, nullptr);
    WaitForSingleObject(other, 10000);
    CloseHandle(other);
    EXPECT_EQ(notices.calls, 1);
    engine_post_command(state, kHandshakeContinue);
    EXPECT_EQ(dbg_wait_for_command(state, nullptr), static_cast<u32>(kCommandContinue));
    EXPECT_EQ(notices.calls, 2);
    EXPECT_EQ(notices.calls_while_stopped, 1);
    // Nothing held: once the UI has taken every event, the next post is announced.
    EngineEvent out;
    do engine_pop_event(state, &out);
    while (out.kind != kEventNone);
    EXPECT_TRUE(dbg_post_event(state, &event));
    EXPECT_EQ(notices.calls, 3);
    // A hold with nothing posted announces nothing.
    dbg_hold_notices(state);
    dbg_release_notices(state);
    EXPECT_EQ(notices.calls, 3);
    state->notifier = EngineNotifier{};
}
