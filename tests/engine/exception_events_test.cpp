// Exceptions of a real debuggee, handled and unhandled: the events, their chances and the exit.
#include <gtest/gtest.h>

#include <string.h>

#include "engine/interface/memory_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine_test_support.h"
#include "symbols/module_record.h"

// The mode string is passed as the debuggee's command line and also becomes the test's name.
struct ExceptionCase {
    const char* mode;
    u32 code;            // exception code reported, 0 for none
    const char* chances; // first-chance flags of the exception events in order, e.g. "10"
    u32 exit_code;
};

// Handled faults give one first-chance event and exit 0, while unhandled ones add a second-chance
// event and exit with the exception code. Cases with an empty chances string expect no exception
// event at all, so their code is never compared.
static const ExceptionCase kExceptionCases[] = {
    {"av-handled", 0xC0000005, "1", 0},
    {"av-unhandled", 0xC0000005, "10", 0xC0000005},
    {"div0-handled", 0xC0000094, "1", 0},
    {"div0-unhandled", 0xC0000094, "10", 0xC0000094},
    // Codes the engine does not stop for pass to the program; unhandled, they are still reported.
    {"raise-handled", 0, "", 0},
    {"raise-unhandled", 0xE0001234, "0", 0xE0001234},
    {"cxx-handled", 0, "", 0},
    {"cxx-unhandled", 0, "", 3},
};

class EngineExceptions : public ::testing::TestWithParam<ExceptionCase> {};

// Runs the debuggee straight to its exit, then checks every exception event collected along the
// way against the case.
TEST_P(EngineExceptions, EventsAndExit) {
    const ExceptionCase& c = GetParam();
    // Wine 8 faults in its own unwinder (an endless access violation in ntdll) when a handled
    // throw of this runtime is debugged, by any debugger; the unhandled throw is unaffected.
    if (!strcmp(c.mode, "cxx-handled") && GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "Wine cannot unwind a handled throw of this runtime under a debugger";
    DebugRun run;
    std::string exe = debuggee_path("engine_exceptions.exe");
    ASSERT_EQ(run.launch(exe.c_str(), c.mode), 0u);
    // run_to_exit continues every stop; a run that never reports its exit gives ~0u and fails
    // here.
    EXPECT_EQ(run.run_to_exit(), c.exit_code);
    std::string chances;
    for (const CollectedEvent* e : run.of_kind(kEventException)) {
        EXPECT_EQ(e->event.argument, c.code);
        // The low byte of second_argument is the first-chance flag and the next byte the
        // continuable flag; an unhandled fault gives 1 then 0, making "10".
        chances += (e->event.second_argument & 0xFF) ? '1' : '0';
        EXPECT_EQ((e->event.second_argument >> 8) & 0xFF, 1u); // continuable
    }
    EXPECT_EQ(chances, c.chances);
}

INSTANTIATE_TEST_SUITE_P(Modes, EngineExceptions, ::testing::ValuesIn(kExceptionCases),
                         [](const ::testing::TestParamInfo<ExceptionCase>& info) {
                             std::string name = info.param.mode;
                             // Test names may not hold '-', so av-handled becomes av_handled.
                             for (char& ch : name) ch = ch == '-' ? '_' : ch;
                             return name;
                         });

TEST(EngineExceptionsDetail, AccessViolationCarriesAddressLineAndInformation) {
    DebugRun run;
    std::string exe = debuggee_path("engine_exceptions.exe");
    ASSERT_EQ(run.launch(exe.c_str(), "av-handled"), 0u);
    // The test continues the launched debuggee itself before waiting for the fault.
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    int at = run.wait_for(kEventException);
    ASSERT_GE(at, 0);
    // Also waits for the stopped state, so the current thread and its registers can be read below.
    ASSERT_GE(run.wait_stopped(), 0);
    const EngineEvent& e = run.events[at].event;
    EXPECT_EQ(e.extra[0], 0u); // a read
    EXPECT_EQ(e.extra[1], 0u); // of address 0
    ThreadRecord* thread = nullptr;
    ASSERT_EQ(engine_get_current_thread(run.state, &thread), 0u);
    RegisterAreas registers = {};
    ASSERT_EQ(engine_get_registers(run.state, thread, &registers), 0u);
    // The reported address is the faulting instruction, the same as the stopped thread's Rip.
    EXPECT_EQ(e.address, registers.context->Rip);
    ASSERT_NE(e.location.file_path, nullptr);
    EXPECT_NE(strstr(e.location.file_path, "engine_exceptions.cpp"), nullptr);
    EXPECT_GT(e.location.line, 0u);
    EXPECT_EQ(run.run_to_exit(), 0u);
}

// The texts of a run of the exceptions debuggee in one mode that ends with 0.
static std::vector<std::string> texts_of_clean_run(const char* mode) {
    DebugRun run;
    std::string exe = debuggee_path("engine_exceptions.exe");
    std::vector<std::string> texts;
    EXPECT_EQ(run.launch(exe.c_str(), mode), 0u);
    // After a failed launch there is nothing to run; the empty list makes the caller's size check
    // fail.
    if (!run.state) return texts;
    EXPECT_EQ(run.run_to_exit(), 0u);
    // A clean run reports no exception event, so a throw shows up only as output text.
    EXPECT_TRUE(run.of_kind(kEventException).empty());
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) texts.push_back(e->text);
    return texts;
}

// The line of the source file that holds the marker text, counted from 1; 0 when not found.
static u32 line_of_marker(const char* path, const char* marker) {
    FILE* file = fopen(path, "r");
    if (!file) return 0;
    char line[512];
    u32 number = 0, found = 0;
    // Reading stops at the first line that holds the marker.
    while (!found && fgets(line, sizeof(line), file)) {
        number++;
        if (strstr(line, marker)) found = number;
    }
    fclose(file);
    return found;
}

TEST(EngineExceptionsDetail, CallThroughNullReportsTheCallersLine) {
    DebugRun run;
    std::string exe = debuggee_path("engine_exceptions.exe");
    ASSERT_EQ(run.launch(exe.c_str(), "call-null"), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    int at = run.wait_for(kEventException);
    ASSERT_GE(at, 0);
    const EngineEvent& e = run.events[at].event;
    EXPECT_EQ(e.argument, 0xC0000005u);
    EXPECT_EQ(e.address, 0u);
    EXPECT_EQ(e.extra[0], 8u); // an execution fault
    ASSERT_NE(e.location.file_path, nullptr);
    // The expected line is read from the file the engine reports, so the check holds wherever the
    // marker sits in the source.
    EXPECT_EQ(e.location.line, line_of_marker(e.location.file_path, "// CALL_NULL_SITE"));
    EXPECT_EQ(run.run_to_exit(), 0xC0000005u);
}

TEST(EngineExceptionsDetail, StackOverflowMarksTheThread) {
    DebugRun run;
    std::string exe = debuggee_path("engine_exceptions.exe");
    ASSERT_EQ(run.launch(exe.c_str(), "stack-overflow"), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    int at = run.wait_for(kEventException);
    ASSERT_GE(at, 0);
    ASSERT_GE(run.wait_stopped(), 0);
    EXPECT_EQ(run.events[at].event.argument, 0xC00000FDu);
    ThreadRecord* thread = nullptr;
    ASSERT_EQ(engine_get_current_thread(run.state, &thread), 0u);
    // The engine flags the thread whose stack overflowed.
    EXPECT_EQ(thread->stack_overflow, 1);
    // Ends the process with 9 rather than continuing the overflow; run_to_exit then reports that
    // code.
    engine_terminate_process(run.state, 9);
    EXPECT_EQ(run.run_to_exit(), 9u);
}

TEST(EngineExceptionsDetail, ForeignThrowIsDescribed) {
    std::vector<std::string> texts = texts_of_clean_run("msvc-throw");
    ASSERT_EQ(texts.size(), 1u);
    const std::string& text = texts[0];
    // rfind at position 0 checks that the text starts with the prefix.
    EXPECT_EQ(text.rfind("Exception thrown at ", 0), 0u) << text;
    EXPECT_NE(text.find(" in engine_exceptions.exe: Microsoft C++ exception: .?AVfake_error@@ at memory location "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST(EngineExceptionsDetail, LongThrownTypeNameIsCutToItsBuffer) {
    std::vector<std::string> texts = texts_of_clean_run("msvc-throw-long");
    ASSERT_EQ(texts.size(), 2u);
    // The decorated name is cut to its 1024-byte buffer and the text stays within its reservation.
    const std::string& text = texts[0];
    // 1280 leaves room for the fixed words around the cut name.
    EXPECT_LT(text.size(), 1280u);
    size_t name_at = text.find(".L");
    ASSERT_NE(name_at, std::string::npos);
    // The name starting at ".L" is cut to 1023 characters, so " at memory location " begins
    // exactly 1023 past its start.
    EXPECT_EQ(text.find(" at memory location ", name_at), name_at + 1023) << text.size();
    // The text that follows in the ring is intact.
    EXPECT_EQ(texts[1], "after long throw\n");
}

TEST(EngineExceptionsDetail, ProgramBreakpointsStopAtTheirInstruction) {
    DebugRun run;
    std::string exe = debuggee_path("engine_exceptions.exe");
    ASSERT_EQ(run.launch(exe.c_str(), "int3-loop"), 0u);
    ModuleRecord* main_module = nullptr;
    run.drain();
    // The first event drained after launch is taken as the main module's load, and its argument as
    // that module's ModuleRecord.
    main_module = reinterpret_cast<ModuleRecord*>(run.events[0].event.argument);
    u64 first_address = 0;
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        int at = run.wait_for(kEventStopped);
        ASSERT_GE(at, 0) << "stop " << i;
        ASSERT_GE(run.wait_stopped(), 0);
        const EngineEvent& e = run.events[at].event;
        EXPECT_EQ(e.argument, static_cast<u64>(kStopProgramBreakpoint));
        EXPECT_GE(e.address, main_module->base);
        EXPECT_LT(e.address, main_module->end);
        u8 byte = 0;
        // Finding 0xCC at the stop address shows that the reported address is the breakpoint
        // instruction itself, not the byte after it.
        ASSERT_EQ(engine_read_memory(run.state, e.address, &byte, 1, nullptr), 0u);
        EXPECT_EQ(byte, 0xCC);
        if (i == 0) first_address = e.address;
        // Every stop must match the first, so all three come from one site.
        EXPECT_EQ(e.address, first_address);
        ASSERT_NE(e.location.file_path, nullptr);
    }
    // After the three stops, run_to_exit continues to the end, which must give 3.
    EXPECT_EQ(run.run_to_exit(), 3u);
}
