/*
 * Fixture and helpers for tests that drive real debuggees through the session. SetUp points the
 * hooks' wake callback at a headless loop, and every wait here pumps that loop until a condition
 * on the app state holds or the time runs out. Configure adds a configuration and makes it
 * current, which DebugStart and run-to-without-a-target then use. TearDown stops any target a test
 * left behind before it frees the loop. OutsideProcess starts a separate program without a console
 * and ends it when destroyed.
 */
#include "controller_run_support.h"

#include "session/controller/debug_reason_text.h"
#include "session/model/session_text.h"
#include "symbols/line_queries.h"
#include "engine/modules/module_lookup.h"
#include "engine/state/engine_state.h"

// Adapts the hooks' plain function-pointer callback to the loop, which travels through wake_user.
static void WakeLoop(void* user) { HeadlessLoopWake(static_cast<HeadlessLoop*>(user)); }

void ControllerRunTest::SetUp() {
    SessionTest::SetUp();
    ASSERT_TRUE(HeadlessLoopInit(&loop));
    hooks.on_wake = WakeLoop;
    hooks.wake_user = &loop;
}

// What the session and the engine were at when a run did not end: enough to tell a lost request from a slow one.
std::string ControllerRunTest::RunStateText() {
    std::string text = "target state " + std::to_string(app->target_state) + ", pending stop action " +
                       std::to_string(app->pending_stop_action) + ", stop work due " + std::to_string(app->stop_work_due);
    if (EngineState* engine = app->engine) {
        // A zero timeout only polls. WAIT_OBJECT_0 means the handle is signalled (ended) and
        // WAIT_TIMEOUT means alive. A null handle is given WAIT_FAILED, which prints as "unknown".
        DWORD process_wait = engine->process ? WaitForSingleObject(engine->process, 0) : WAIT_FAILED;
        DWORD thread_wait = engine->debug_thread ? WaitForSingleObject(engine->debug_thread, 0) : WAIT_FAILED;
        text += "; engine: stopped " + std::to_string(engine->stopped.load()) + ", commands " +
                std::to_string(engine->commands.load()) + ", handling event " +
                std::to_string(engine->handling_event.load()) + ", ending " + std::to_string(engine->ending) +
                ", terminate requested " + std::to_string(engine->terminate_requested) + ", process " +
                (process_wait == WAIT_OBJECT_0 ? "ended" : process_wait == WAIT_TIMEOUT ? "alive" : "unknown") +
                ", debug thread " +
                (thread_wait == WAIT_OBJECT_0 ? "ended" : thread_wait == WAIT_TIMEOUT ? "alive" : "unknown");
    }
    text += "; events:";
    // Output events are left out, so only the other event codes are listed.
    for (u16 code : EventCodesBesidesOutput()) text += " " + std::to_string(code);
    return text;
}

void ControllerRunTest::TearDown() {
    // A test that failed half-way still ends its target.
    if (app->target_state != kTargetNone) EXPECT_TRUE(DebugStopAndWait(app)) << RunStateText();
    HeadlessLoopDestroy(&loop);
    SessionTest::TearDown();
}

// Each call adds a new configuration rather than changing one. current_config becomes config_count
// - 1, the one just added. So after two calls, the second is the one a start or a run to a line
// uses.
SessionConfig* ControllerRunTest::Configure(const char* exe_name, const char* arguments) {
    SessionConfig* config = SessionConfigAdd(app);
    std::string command = std::string(KESTRUNE_TARGETS_DIR) + "/" + exe_name;
    ReplaceString(&config->command, command.c_str());
    ReplaceString(&config->arguments, arguments);
    SessionConfigDeriveDir(config);
    app->current_config = app->config_count - 1;
    return config;
}

// Every '/' becomes '\\', including any in KESTRUNE_SOURCE_DIR. For example,
// "controller/ctl_program.c" ends in "\\tests\\targets\\controller\\ctl_program.c". The tests pass
// this backslash form to run-to and to fnv1a_path.
std::string ControllerRunTest::SourcePath(const char* area_and_file) {
    std::string path = std::string(KESTRUNE_SOURCE_DIR) + "/tests/targets/" + area_and_file;
    for (char& c : path) c = c == '/' ? '\\' : c;
    return path;
}


// A stop counts only if it is newer than the last one waited for: StopCount must pass the value
// saved in stops_waited, and the stop must be settled. Losing the target also ends the wait, but
// then the result is false, because the state is not kTargetStopped.
bool ControllerRunTest::WaitForStop(u32 timeout_ms) {
    size_t before = stops_waited;
    struct Context {
        ControllerRunTest* test;
        size_t before;
    } context = {this, before};
    bool stopped = HeadlessLoopRunUntil(
        app, &loop,
        [](AppState* state, void* user) {
            Context* c = static_cast<Context*>(user);
            if (state->target_state == kTargetNone) return true;
            return c->test->StopCount() > c->before && HeadlessStopSettled(state);
        },
        &context, timeout_ms);
    // Saved even after a timeout, so the next wait needs a stop that comes after this point.
    stops_waited = StopCount();
    return stopped && app->target_state == kTargetStopped;
}

bool ControllerRunTest::WaitForNoTarget(u32 timeout_ms) {
    return HeadlessLoopRunUntil(
        app, &loop, [](AppState* state, void*) { return state->target_state == kTargetNone; }, nullptr, timeout_ms);
}

// Fails if any stop is counted between the continue and the target's end, and if the exit code
// differs.
void ControllerRunTest::ContinueToExitWithoutStop(i32 exit_code) {
    size_t stops = StopCount();
    EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
    ASSERT_TRUE(WaitForNoTarget());
    EXPECT_EQ(StopCount(), stops);
    EXPECT_EQ(app->exit_code, exit_code);
}

void ControllerRunTest::Pump(u32 milliseconds) {
    // The condition is never true, so the loop runs for the whole time given.
    HeadlessLoopRunUntil(app, &loop, [](AppState*, void*) { return false; }, nullptr, milliseconds);
}

std::string ControllerRunTest::FunctionAt(u64 address) {
    // Gives "" with no engine, no procedure at the address, or a procedure without a name. The
    // tests use "" for code that lies in no module.
    if (!app->engine) return "";
    ProcedureEntry* procedure = sym_proc_at_address(app->engine, address);
    const char* name = procedure ? sym_proc_name(procedure) : nullptr;
    return name ? name : "";
}

std::string ControllerRunTest::StopText() {
    // The reason and the run mode together choose the text. The same start-breakpoint reason reads
    // "at entry point" after a start but "run-to-cursor completed" after a run to a line.
    return DebugStopReasonText(static_cast<i32>(app->reason), app->run_mode);
}

std::vector<u16> ControllerRunTest::EventCodes() const {
    std::vector<u16> codes;
    for (const RecordedEvent& event : hooks.events) codes.push_back(event.code);
    return codes;
}

std::vector<u16> ControllerRunTest::EventCodesBesidesOutput() const {
    std::vector<u16> codes;
    for (const RecordedEvent& event : hooks.events)
        if (event.code != kSessionEventDebugOutput) codes.push_back(event.code);
    return codes;
}

// At most two attempts, the second 200 ms after the first. On success, info holds the process and
// thread handles that WaitExit and the destructor use.
bool OutsideProcess::Start(const std::string& command_line) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    // Without a console, as the engine's attach tests start theirs: with a console of its own, a program under
    // Wine was now and then ended with code 0 soon after an attach caught it starting, while many processes
    // started at once. Wine now and then refuses a process creation on a loaded machine: made once more.
    for (int attempt = 0; attempt < 2; attempt++) {
        if (attempt) Sleep(200);
        std::string copy = command_line; // the system may write into the command line
        if (CreateProcessA(nullptr, &copy[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                           &info))
            return true;
    }
    return false;
}

u32 OutsideProcess::WaitExit(u32 timeout_ms) {
    // ~0u stands for no process, a timeout, or a failed GetExitCodeProcess, since code starts as
    // ~0u.
    if (!info.hProcess || WaitForSingleObject(info.hProcess, timeout_ms) != WAIT_OBJECT_0) return ~0u;
    DWORD code = ~0u;
    GetExitCodeProcess(info.hProcess, &code);
    return code;
}

OutsideProcess::~OutsideProcess() {
    if (!info.hProcess) return;
    // A process still running is ended with code 99. The wait is then capped at 5 s before both
    // handles are closed.
    if (WaitForSingleObject(info.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 99);
    WaitForSingleObject(info.hProcess, 5000);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
}
