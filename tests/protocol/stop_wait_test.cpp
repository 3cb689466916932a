// The target commands of the pipe while the engine is still entering a stop that the session already shows
// (a synthetic engine whose stopped state the test sets): a command that may wait is held, with nothing asked
// of the engine and nothing answered, and served once the engine has entered the stop; one that may not wait
// answers 9 at once, also when the engine enters the stop a moment later. Nothing here waits on the engine.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/command_handlers.h"
#include "protocol/proto_shell.h"
#include "protocol/proto_status.h"
#include "request_builder.h"
#include "session/controller/event_drain.h"
#include "synthetic_engine.h"

namespace {

class StopWaitTest : public SyntheticEngineTest {
protected:
    void SetUp() override {
        SyntheticEngineTest::SetUp();
        ProtoInstallCommandHandlers(&table, &shell);
        // A stop the session has applied and the engine has not entered yet.
        Post(StopEvent(kStopBreakIn, 0x140001000ull, SourceLocation{}));
        DebugProcessEngineEvents(app);
        ASSERT_EQ(app->target_state, kTargetStopped);
        hooks.events.clear();
    }
    // The request dispatched as the pipe does, the handler allowed to wait; the reply (empty while it waits).
    std::vector<u8> First(const Request& request) {
        buffer = request.buffer();
        ProtoCommandContext context = {app, 0, nullptr, 1};
        u32 length = ProtoDispatchOrWait(&table, &context, buffer.data(), request.size(), reply, &waiting);
        return std::vector<u8>(reply, reply + length);
    }
    // The waiting request run again.
    std::vector<u8> Again(u8 may_wait = 1) {
        ProtoCommandContext context = {app, 0, nullptr, may_wait};
        u32 length = ProtoDispatchWaiting(&table, &context, &waiting, reply);
        return std::vector<u8>(reply, reply + length);
    }
    size_t Resumes() const {
        size_t n = 0;
        for (const RecordedEvent& e : hooks.events) n += e.code == kSessionEventTargetResumed;
        return n;
    }

    ProtoHandlerTable table = {};
    ProtoShell shell = {};
    std::vector<u8> buffer;
    ProtoWaitingRequest waiting = {};
    u8 reply[kProtoMessageMax];
};

TEST_F(StopWaitTest, AContinueWaitsForTheStopToBeEnteredThenRuns) {
    EXPECT_TRUE(First(Request(KSTR_COMMAND_CONTINUE_EXECUTION)).empty());
    EXPECT_TRUE(Again().empty());
    EXPECT_FALSE(ContinueRequested());
    EXPECT_EQ(app->target_state, kTargetStopped);
    EXPECT_EQ(Resumes(), 0u);
    SetEngineStopped(true);
    EXPECT_EQ(Again(), (std::vector<u8>{0x01, 0x00}));
    EXPECT_TRUE(ContinueRequested());
    EXPECT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(Resumes(), 1u);
}

// Whatever waits answers 9, and asks nothing of the engine, once it may not wait any more.
TEST_F(StopWaitTest, EveryStepAndContinueWaitsAndAnswers9OnceItsTimeIsUp) {
    const u16 commands[] = {KSTR_COMMAND_STEP_INTO_BY_LINE, KSTR_COMMAND_STEP_INTO_BY_INSTRUCTION,
                            KSTR_COMMAND_STEP_OVER_BY_LINE, KSTR_COMMAND_STEP_OVER_BY_INSTRUCTION, KSTR_COMMAND_STEP_OUT,
                            KSTR_COMMAND_CONTINUE_EXECUTION, KSTR_COMMAND_RUN_TO_FILE_AT_LINE};
    for (u16 id : commands) {
        SCOPED_TRACE(id);
        Request request(id);
        if (id == KSTR_COMMAND_RUN_TO_FILE_AT_LINE) {
            request.str("Z:\\src\\main.c");
            request.u32_(12);
        }
        EXPECT_TRUE(First(request).empty());
        EXPECT_EQ(Again(0), (std::vector<u8>{0x09, 0x00}));
        EXPECT_FALSE(ContinueRequested());
        EXPECT_EQ(app->target_state, kTargetStopped);
        EXPECT_EQ(Resumes(), 0u);
    }
}

// A command that may not wait (a dispatch of its own, not the pipe's) never waits for the engine: answered 9
// at once even though the engine enters the stop a moment later, which a wait would have seen.
TEST_F(StopWaitTest, ACommandThatMayNotWaitNeverWaits) {
    EngineState* state = engine;
    HANDLE later = CreateThread(
        nullptr, 0,
        [](void* user) -> DWORD {
            Sleep(2000);
            dbg_set_stopped(static_cast<EngineState*>(user), true);
            return 0;
        },
        state, 0, nullptr);
    ASSERT_NE(later, nullptr);
    std::vector<u8> buffer_now = Request(KSTR_COMMAND_CONTINUE_EXECUTION).buffer();
    ProtoCommandContext context = {app, 0, nullptr, 0};
    u32 length = ProtoDispatch(&table, &context, buffer_now.data(), 2, reply);
    EXPECT_EQ(std::vector<u8>(reply, reply + length), (std::vector<u8>{0x09, 0x00}));
    EXPECT_FALSE(ContinueRequested());
    WaitForSingleObject(later, INFINITE);
    CloseHandle(later);
}

} // namespace
