// A thread that cannot hand over its registers must not hold the debug thread: the question is
// bounded, a helper stuck in it is left behind, and the thread is not asked again until the next
// debug event. A stand-in for GetThreadContext that never answers for one thread plays that thread.
#include <gtest/gtest.h>

#include "engine/run/context_probe.h"
#include "engine/state/engine_state.h"

namespace {

HANDLE g_release;         // set at the end of a test: the stuck question returns then
DWORD g_silent_thread_id; // the thread that cannot answer
volatile LONG g_questions; // questions that reached the stand-in

BOOL WINAPI silent_for_one_thread(HANDLE thread, CONTEXT* context) {
    InterlockedIncrement(&g_questions);
    if (GetThreadId(thread) == g_silent_thread_id) WaitForSingleObject(g_release, INFINITE);
    return GetThreadContext(thread, context);
}

// A control-register question about the thread; the answer's stack pointer in *rsp.
ContextProbeAnswer ask(ContextProbe* probe, HANDLE thread, u64* rsp) {
    alignas(16) CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    ContextProbeAnswer answer = context_probe_fetch(probe, thread, GetThreadId(thread), &context, sizeof(context));
    *rsp = context.Rsp;
    return answer;
}

DWORD WINAPI idle_thread(void* stop) {
    WaitForSingleObject(static_cast<HANDLE>(stop), INFINITE);
    return 0;
}

struct Threads {
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE silent = CreateThread(nullptr, 0, idle_thread, stop, 0, nullptr);
    HANDLE talking = CreateThread(nullptr, 0, idle_thread, stop, 0, nullptr);
    Threads() {
        g_release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        g_silent_thread_id = GetThreadId(silent);
    }
    ~Threads() {
        SetEvent(g_release);
        SetEvent(stop);
        WaitForSingleObject(silent, 5000);
        WaitForSingleObject(talking, 5000);
        CloseHandle(silent);
        CloseHandle(talking);
        CloseHandle(stop);
        Sleep(100); // the helper left behind ends after its question returns
        CloseHandle(g_release);
    }
};

TEST(ContextProbe, AThreadThatCannotAnswerCostsOneBoundedWait) {
    Threads threads;
    ContextProbe probe;
    context_probe_init(&probe);
    probe.get = silent_for_one_thread;
    // A new helper thread may take a while to run on a loaded machine: the talking thread's
    // questions get a long bound, the silent thread's the short one whose wait is measured.
    probe.timeout_ms = 5000;
    u64 rsp = 0;
    // The answer carries the registers (the helper's copy comes back to the asker).
    EXPECT_EQ(ask(&probe, threads.talking, &rsp), kProbeFetched);
    EXPECT_NE(rsp, 0u);
    probe.timeout_ms = 300;
    DWORD began = GetTickCount();
    rsp = 0;
    EXPECT_EQ(ask(&probe, threads.silent, &rsp), kProbeSilent);
    DWORD waited = GetTickCount() - began;
    EXPECT_GE(waited, 250u);
    EXPECT_LT(waited, 3000u);
    EXPECT_EQ(rsp, 0u); // the stuck helper never writes the asker's context
    // The next question goes to a new helper and is answered.
    probe.timeout_ms = 5000;
    EXPECT_EQ(ask(&probe, threads.talking, &rsp), kProbeFetched);
    EXPECT_NE(rsp, 0u);
    context_probe_release(&probe);
}

// The engine's record of a thread, as its creation event makes it.
ThreadRecord* AddThread(EngineState* state, HANDLE thread) {
    DEBUG_EVENT event = {};
    event.dwDebugEventCode = CREATE_THREAD_DEBUG_EVENT;
    event.dwThreadId = GetThreadId(thread);
    event.u.CreateThread.hThread = thread;
    return thread_add(state, &event);
}

// Through the engine's thread records: the silent thread has no context at this event and costs
// nothing more when asked again; the other thread's registers come as usual.
TEST(ContextProbe, TheEngineLeavesTheSilentThreadWithoutContext) {
    Threads threads;
    EngineState* state = engine_create();
    ASSERT_NE(state, nullptr);
    state->context_probe.get = silent_for_one_thread;
    state->context_probe.timeout_ms = 300;
    ThreadRecord* silent = AddThread(state, threads.silent);
    ThreadRecord* talking = AddThread(state, threads.talking);
    ASSERT_NE(silent, nullptr);
    ASSERT_NE(talking, nullptr);

    DWORD began = GetTickCount();
    EXPECT_EQ(thread_get_context(silent)->context, nullptr);
    EXPECT_EQ(thread_get_context(silent)->context, nullptr);
    EXPECT_EQ(thread_get_context(silent)->context, nullptr);
    EXPECT_LT(GetTickCount() - began, 2000u); // one bounded wait, not three
    // The probe's answer is the context: the talking thread is asked once, and its registers
    // (with the extended state the stop wants) are there.
    g_questions = 0;
    ContextSlot* slot = thread_get_context(talking);
    ASSERT_NE(slot->context, nullptr);
    EXPECT_NE(slot->context->Rsp, 0u);
    EXPECT_NE(slot->context->Rip, 0u);
    EXPECT_NE(slot->sse, nullptr);
    EXPECT_EQ(g_questions, 1);
    thread_get_context(talking);
    EXPECT_EQ(g_questions, 1);
    engine_release_memory(state);
}

DWORD g_asking_thread; // the thread the last question ran on

BOOL WINAPI note_asking_thread(HANDLE thread, CONTEXT* context) {
    g_asking_thread = GetCurrentThreadId();
    return silent_for_one_thread(thread, context);
}

// The thread of the exception event has handed its registers to the system and is asked directly;
// every other thread still goes through the helper and its bound, even while an event is pending.
TEST(ContextProbe, TheEventThreadIsAskedDirectlyTheOthersThroughTheHelper) {
    Threads threads;
    EngineState* state = engine_create();
    ASSERT_NE(state, nullptr);
    state->context_probe.get = note_asking_thread;
    state->context_probe.timeout_ms = 300;
    ThreadRecord* talking = AddThread(state, threads.talking);
    ThreadRecord* silent = AddThread(state, threads.silent);
    ASSERT_NE(talking, nullptr);
    ASSERT_NE(silent, nullptr);

    state->event_thread_id = talking->id;
    g_asking_thread = 0;
    ContextSlot* slot = thread_get_context(talking);
    ASSERT_NE(slot->context, nullptr);
    EXPECT_NE(slot->context->Rsp, 0u);
    EXPECT_EQ(g_asking_thread, GetCurrentThreadId());
    DWORD began = GetTickCount();
    EXPECT_EQ(thread_get_context(silent)->context, nullptr);
    EXPECT_LT(GetTickCount() - began, 3000u);
    EXPECT_NE(g_asking_thread, GetCurrentThreadId());

    // Once the event is over the thread is asked through the helper again.
    state->event_thread_id = 0;
    talking->slots[talking->current_slot & 1].context = nullptr;
    state->context_probe.timeout_ms = 5000;
    g_asking_thread = 0;
    EXPECT_NE(thread_get_context(talking)->context, nullptr);
    EXPECT_NE(g_asking_thread, 0u);
    EXPECT_NE(g_asking_thread, GetCurrentThreadId());
    engine_release_memory(state);
}

} // namespace
