/*
 * Gives each test a fresh engine with a running target, so posted events go through the real
 * drain. Tests post events, set the stopped flag, run DebugProcessEngineEvents passes and poll the
 * handshake for a continue; TearDown releases any run the test left.
 */
#include "synthetic_engine.h"

#include "session/controller/event_drain.h"

void SyntheticEngineTest::SetUp() {
    SessionTest::SetUp();
    StartSyntheticRun();
}

void SyntheticEngineTest::StartSyntheticRun() {
    engine = engine_create();
    ASSERT_NE(engine, nullptr);
    // The drain reaches the engine through app, so this must be set before any pass.
    app->engine = engine;
    app->target_state = kTargetRunning;
    app->process_id = 77;
}

HANDLE SyntheticEngineTest::ObservedEvent(HANDLE* observer) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    *observer = nullptr;
    // The duplicate keeps the event alive when the code under test closes the first handle.
    DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), observer, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return event;
}

void SyntheticEngineTest::TearDown() {
    // A run that the test did not end gives its memory back here.
    if (app->engine) engine_release_session_memory(app->engine);
    app->engine = nullptr;
    SessionTest::TearDown();
}

void SyntheticEngineTest::Post(const EngineEvent& event) { ASSERT_TRUE(dbg_post_event(engine, &event)); }

void SyntheticEngineTest::SetEngineStopped(bool stopped) {
    dbg_set_stopped(engine, stopped);
}

bool SyntheticEngineTest::ContinueRequested() {
    return dbg_take_command(engine, kHandshakeContinue);
}

bool SyntheticEngineTest::PassUntilContinueRequested(u32 timeout_ms) {
    DWORD start = GetTickCount();
    for (;;) {
        DebugProcessEngineEvents(app);
        if (ContinueRequested()) return true;
        // Unsigned subtraction keeps the timeout right across a GetTickCount wraparound.
        if (GetTickCount() - start >= timeout_ms) return false;
        Sleep(10);
    }
}

ModuleRecord* SyntheticEngineTest::TakeModule() {
    return record_pool_take_as<ModuleRecord>(&engine->module_records);
}

SourceLocation SourceAt(const char* path, u32 line) {
    SourceLocation location = {};
    location.file_path = path;
    location.line = line;
    return location;
}

// The stop kind goes in argument and the frame index in second_argument.
EngineEvent StopEvent(u32 stop_kind, u64 address, const SourceLocation& location, u32 frame_index) {
    EngineEvent event = {};
    event.kind = kEventStopped;
    event.argument = stop_kind;
    event.address = address;
    event.location = location;
    event.second_argument = frame_index;
    return event;
}
