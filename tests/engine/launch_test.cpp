// Launching real debuggees: the first events, texts, environment, exit codes and refused starts.
#include <gtest/gtest.h>

#include "engine/interface/run_interface.h"
#include "engine/run/debug_thread.h"
#include "engine_test_support.h"
#include "foundation/scratch_arena.h"
#include "symbols/module_record.h"

// Gathers the text of each output-text event in the order collected, so the tests below can check
// them by position.
static std::vector<std::string> output_texts(const DebugRun& run) {
    std::vector<std::string> texts;
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) texts.push_back(e->text);
    return texts;
}

TEST(EngineLaunch, ReportsMainModuleBeforeReadyAndOutputInOrder) {
    DebugRun run;
    std::string exe = debuggee_path("engine_output.exe");
    ASSERT_EQ(run.launch(exe.c_str()), 0u);
    // Nothing was continued yet: the main module's event is already in the ring.
    EXPECT_TRUE(run.is_stopped());
    run.drain();
    ASSERT_FALSE(run.events.empty());
    const CollectedEvent& first = run.events[0];
    // The very first collected event is the main module's load, reported with its symbols already
    // found.
    EXPECT_EQ(first.event.kind, static_cast<u32>(kEventModuleLoaded));
    EXPECT_NE(first.text.find("engine_output.exe"), std::string::npos) << first.text;
    EXPECT_EQ(first.event.module.pdb_status, static_cast<u32>(kPdbStatusLoaded));
    EXPECT_NE(first.pdb_path.find("engine_output.pdb"), std::string::npos) << first.pdb_path;
    // A module-loaded event carries its ModuleRecord pointer in the argument, so the module's base
    // and end can bound the entry point the launch reported.
    ModuleRecord* main_module = reinterpret_cast<ModuleRecord*>(first.event.argument);
    // Strictly greater: the entry point cannot sit at the base itself.
    EXPECT_GT(run.entry_point, main_module->base);
    EXPECT_LT(run.entry_point, main_module->end);

    // run_to_exit continues to the end and gives the exit code; 7 is the code engine_output's run
    // ends with.
    EXPECT_EQ(run.run_to_exit(), 7u);
    std::vector<std::string> texts = output_texts(run);
    // At least seven texts, since the checks below index 0 through 6.
    ASSERT_GE(texts.size(), 7u);
    EXPECT_EQ(texts[0], "alpha text\n");
    // Wine hands a UTF-16 text over as 8-bit; on Windows it arrives as UTF-16 and is converted.
    EXPECT_EQ(texts[1].substr(0, 5), "beta ");
    EXPECT_EQ(texts[1].substr(texts[1].size() - 6), " text\n");
    // Announced lengths are obeyed and every text ends at its NUL within the ring.
    EXPECT_EQ(texts[2], "NONULEND");
    EXPECT_EQ(texts[3], "LONGER");
    EXPECT_EQ(texts[4], "omega text\n");
    // The debuggee reports the _NO_DEBUG_HEAP it sees; with no pair of the caller's it is the
    // engine's added 1.
    EXPECT_EQ(texts[5], "heap=1");
    EXPECT_EQ(texts[6], "console=own");
}

TEST(EngineLaunch, OwnDebugHeapVariableIsKept) {
    DebugRun run;
    std::string exe = debuggee_path("engine_output.exe");
    EnvironmentPair pair = {"_NO_DEBUG_HEAP", "0"};
    // One pair is given, so the environment block carries the caller's _NO_DEBUG_HEAP=0.
    ASSERT_EQ(run.launch(exe.c_str(), nullptr, &pair, 1, 1), 0u);
    EXPECT_EQ(run.run_to_exit(), 7u);
    std::vector<std::string> texts = output_texts(run);
    ASSERT_GE(texts.size(), 6u);
    // texts[5] shows the caller's 0: the engine's own _NO_DEBUG_HEAP=1 is not added over it.
    EXPECT_EQ(texts[5], "heap=0");
}

TEST(EngineLaunch, EnvironmentBlockOrder) {
    ScratchScope scope;
    EnvironmentPair pairs[2] = {{"KS_ONE", "1"}, {"KS_TWO", "two"}};
    // Without inheriting: the pairs, then the variable, then the final NUL.
    const wchar_t* block = dbg_build_environment(pairs, 2, 0);
    ASSERT_NE(block, nullptr);
    // sizeof of a wide literal counts its implicit terminating NUL, so the memcmp also checks the
    // second NUL that ends the block after the last pair's own.
    const wchar_t expected[] = L"KS_ONE=1\0KS_TWO=two\0_NO_DEBUG_HEAP=1\0";
    EXPECT_EQ(memcmp(block, expected, sizeof(expected)), 0);
    // A pair named _NO_DEBUG_HEAP suppresses the added variable.
    EnvironmentPair own = {"_NO_DEBUG_HEAP", "0"};
    block = dbg_build_environment(&own, 1, 0);
    ASSERT_NE(block, nullptr);
    // One pair only: its text, its NUL, then the block's closing NUL.
    const wchar_t expected_own[] = L"_NO_DEBUG_HEAP=0\0";
    EXPECT_EQ(memcmp(block, expected_own, sizeof(expected_own)), 0);
}

TEST(EngineLaunch, RefusedStartsGiveTheirCodes) {
    std::string missing = debuggee_path("no_such_program.exe");
    std::string exe = debuggee_path("engine_output.exe");
    // An existing file rather than a folder, so the working-directory check must look at what the
    // path is, not only whether it exists.
    std::string not_a_directory = exe; // a file is no working directory
    struct Case {
        const char* name;
        const char* exe;
        const char* directory;
        u32 expected;
    } cases[] = {
        {"missing executable", missing.c_str(), nullptr, 5},
        {"missing directory", exe.c_str(), "Z:\\no\\such\\folder", 6},
        {"file as directory", exe.c_str(), not_a_directory.c_str(), 6},
    };
    for (const Case& c : cases) {
        DebugRun run;
        EXPECT_EQ(run.launch(c.exe, nullptr, nullptr, 0, 1, c.directory), c.expected) << c.name;
        // A refused start leaves no session: state stays null in every case.
        EXPECT_EQ(run.state, nullptr) << c.name;
    }
}

TEST(EngineLaunch, SlashesInPathsAreAccepted) {
    DebugRun run;
    std::string exe = debuggee_path("engine_output.exe");
    // Every backslash becomes a forward slash, so the directory below is cut at the last '/'.
    for (char& c : exe) c = c == '\\' ? '/' : c;
    std::string dir = exe.substr(0, exe.find_last_of('/'));
    ASSERT_EQ(run.launch(exe.c_str(), nullptr, nullptr, 0, 1, dir.c_str()), 0u);
    EXPECT_EQ(run.run_to_exit(), 7u);
}

TEST(EngineLaunch, ThirtyTwoBitImageIsRefused) {
    DebugRun run;
    std::string exe = debuggee_path("engine_x86.exe");
    u32 result = run.launch(exe.c_str());
    // Result 10 is the 32-bit refusal, and engine_start_result_text maps it to the message checked
    // next.
    EXPECT_EQ(result, 10u);
    EXPECT_STREQ(engine_start_result_text(result, false), "32-bit processes are not supported");
    EXPECT_EQ(run.state, nullptr);
}

// Files that exist and are no x64 program are refused before a debug thread is made, each with its reason:
// the system would fail on them later, on the debug thread, with no reason to give.
TEST(EngineLaunch, FilesThatAreNoProgramAreRefusedWithTheirReason) {
    char folder[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
    // The process id in the names keeps test processes running at once from sharing files.
    std::string base = std::string(folder) + "kestrune_no_program_" + std::to_string(GetCurrentProcessId()) + "_";
    const struct {
        const char* name;
        std::string bytes;  // empty with copy_of: a copy of that file
        const char* copy_of;
        u32 result;
        const char* reason;
    } cases[] = {
        {"empty.exe", "", nullptr, kResultInvalidPeHeader, "not a valid Win32 application (the file is empty)"},
        {"mz.exe", "MZ", nullptr, kResultInvalidPeHeader,
         "not a valid Win32 application (the file is too short for a program: 2 bytes)"},
        {"text.exe", std::string(200, 'k'), nullptr, kResultInvalidPeHeader,
         "not a valid Win32 application (it does not begin with an MZ header)"},
        {"renamed_dll.exe", "", "exports_dll.dll", kResultNotAProgram,
         "not a valid Win32 application (it is a DLL, not a program)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = base + c.name;
        if (c.copy_of) {
            ASSERT_TRUE(CopyFileA(debuggee_path(c.copy_of).c_str(), path.c_str(), FALSE));
        } else {
            HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            DWORD written = 0;
            // An empty case writes nothing, leaving the zero-byte file that CREATE_ALWAYS made.
            if (!c.bytes.empty()) WriteFile(file, c.bytes.data(), static_cast<DWORD>(c.bytes.size()), &written, nullptr);
            CloseHandle(file);
        }
        LaunchParams params = {};
        params.executable = &path[0];
        params.inherit_environment = 1;
        // Filled beforehand so that matching the reason proves the engine wrote its own text over
        // it.
        char refusal[160] = "left over";
        params.refusal = refusal;
        params.refusal_size = sizeof(refusal);
        EngineNotifier notifier = {0, [](EngineState*, u64) {}};
        EngineState* state = nullptr;
        // engine_begin_process is expected to refuse here, with no session made.
        u32 result = engine_begin_process(&params, &notifier, &state);
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(refusal, c.reason);
        EXPECT_EQ(state, nullptr);
        // Only if a start was wrongly accepted: wait for it and release its memory before the next
        // case.
        if (state) {
            engine_wait_for_start(state, 30000);
            engine_release_session_memory(state);
        }
        // Each case's file is removed whatever its outcome.
        DeleteFileA(path.c_str());
    }
}
