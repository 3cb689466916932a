// Start requests refused before any process is made: missing pointers and an executable that
// is a folder. (Missing files and folders as working directories: launch_test.cpp.)
#include <gtest/gtest.h>

#include "engine_test_support.h"

static void notify(EngineState*, u64) {}

TEST(EngineStartRequests, MissingPointersAndAFolderAsExecutable) {
    std::string exe = debuggee_path("kdrive_session.exe");
    std::string folder = exe.substr(0, exe.find_last_of('\\'));
    EngineNotifier notifier = {0, notify};
    EngineState* state = nullptr;
    u32 pid = 0;
    u64 entry = 0;
    LaunchParams params = {};
    params.executable = &exe[0];
    EXPECT_EQ(engine_create_process(nullptr, &notifier, &state, &pid, &entry), 1u);
    EXPECT_EQ(engine_create_process(&params, nullptr, &state, &pid, &entry), 1u);
    EXPECT_EQ(engine_create_process(&params, &notifier, nullptr, &pid, &entry), 1u);
    LaunchParams no_executable = {};
    EXPECT_EQ(engine_create_process(&no_executable, &notifier, &state, &pid, &entry), 1u);
    LaunchParams a_folder = {};
    a_folder.executable = &folder[0];
    EXPECT_EQ(engine_create_process(&a_folder, &notifier, &state, &pid, &entry), 5u);
    EXPECT_EQ(engine_attach_to_process(GetCurrentProcessId(), nullptr, &state), 1u);
    EXPECT_EQ(engine_attach_to_process(GetCurrentProcessId(), &notifier, nullptr), 1u);
    EXPECT_EQ(state, nullptr);
}
