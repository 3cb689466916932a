#pragma once
// An engine state without a debug thread or a process: its rings, pools and handshake words are
// real, so events posted into it are popped and applied by the real drain. Tests decide when the
// "engine" counts as stopped.
#include "opened_source.h"
#include "session_fixture.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/event_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine/interface/watch_interface.h"
#include "engine/run/debug_thread.h"

class SyntheticEngineTest : public SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Gives the session a new run on a fresh engine (also after the test ended one).
    void StartSyntheticRun();
    // A manual-reset event and a second handle to it that stays when the first is closed.
    static HANDLE ObservedEvent(HANDLE* observer);
    // Posts one event as the debug thread would.
    void Post(const EngineEvent& event);
    // Sets or resets the engine's stopped state.
    void SetEngineStopped(bool stopped);
    // True when a continue (or a step) was asked of the engine since the last call.
    bool ContinueRequested();
    // Passes of the drain, as the main loop makes them, until a continue is asked of the engine (true)
    // or the time runs out.
    bool PassUntilContinueRequested(u32 timeout_ms);
    // A module record of the engine's pool, as the module loader takes one.
    ModuleRecord* TakeModule();

    EngineState* engine = nullptr;
};

// A source location naming a file and a line (no checksum unless given).
SourceLocation SourceAt(const char* path, u32 line);
EngineEvent StopEvent(u32 stop_kind, u64 address, const SourceLocation& location, u32 frame_index = 0);
