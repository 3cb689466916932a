// Modules and threads of real debuggees: load and unload events with PDB status, thread
// creation, naming and exit.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine/modules/module_lookup.h"
#include "engine_test_support.h"
#include "thread_list_reader.h"
#include "symbols/module_record.h"

static bool ends_with(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && _stricmp(s.c_str() + s.size() - n, tail) == 0;
}

TEST(EngineModules, DllLoadsWithItsPdbAndUnloads) {
    DebugRun run;
    std::string exe = debuggee_path("engine_dll_host.exe");
    ASSERT_EQ(run.launch(exe.c_str()), 0u);
    EXPECT_EQ(run.run_to_exit(), 42u);

    const CollectedEvent* dll = nullptr;
    const CollectedEvent* system_dll = nullptr;
    for (const CollectedEvent* e : run.of_kind(kEventModuleLoaded)) {
        if (ends_with(e->text, "\\engine_testdll.dll")) dll = e;
        if (ends_with(e->text, "\\kernel32.dll")) system_dll = e;
    }
    ASSERT_NE(dll, nullptr);
    EXPECT_EQ(dll->event.module.pdb_status, static_cast<u32>(kPdbStatusLoaded));
    EXPECT_TRUE(ends_with(dll->pdb_path, "engine_testdll.pdb")) << dll->pdb_path;
    ModuleRecord* record = reinterpret_cast<ModuleRecord*>(dll->event.argument);
    EXPECT_EQ(dll->event.module.image_base, record->base);
    EXPECT_GT(dll->event.module.image_end, record->base);
    EXPECT_STREQ(record->file_name, "engine_testdll.dll");
    EXPECT_GT(module_symbols(record)->procedure_range_count, 0u);

    // Wine's own DLLs carry no CodeView entry.
    ASSERT_NE(system_dll, nullptr);
    EXPECT_EQ(system_dll->event.module.pdb_status, static_cast<u32>(kPdbStatusNotNamed));
    EXPECT_TRUE(system_dll->pdb_path.empty());

    bool unloaded = false;
    for (const CollectedEvent* e : run.of_kind(kEventModuleUnloaded)) unloaded = unloaded || e->event.argument == dll->event.argument;
    EXPECT_TRUE(unloaded);
    // The text the program wrote between the load and the unload arrives between the two events.
    int loaded_at = -1, called_at = -1, unloaded_at = -1;
    for (size_t i = 0; i < run.events.size(); i++) {
        const CollectedEvent& e = run.events[i];
        if (&e == dll) loaded_at = static_cast<int>(i);
        if (e.event.kind == kEventOutputText && e.text == "dll called\n") called_at = static_cast<int>(i);
        if (e.event.kind == kEventModuleUnloaded && e.event.argument == dll->event.argument) unloaded_at = static_cast<int>(i);
    }
    EXPECT_LT(loaded_at, called_at);
    EXPECT_LT(called_at, unloaded_at);
}

TEST(EngineThreads, ThreadsAreNamedListedAndExitWithTheirCodes) {
    DebugRun run;
    std::string exe = debuggee_path("engine_threads.exe");
    ASSERT_EQ(run.launch(exe.c_str()), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    int stop = run.wait_for(kEventStopped);
    ASSERT_GE(stop, 0);
    EXPECT_EQ(run.events[stop].event.argument, static_cast<u64>(kStopProgramBreakpoint));
    ASSERT_TRUE(run.wait_stopped() >= 0);

    const CollectedEvent* snapshot = latest_thread_list(run);
    ASSERT_NE(snapshot, nullptr);
    u64 length = 0;
    memcpy(&length, &snapshot->event.location, 8);
    std::vector<ListedThread> rows = read_thread_list(*snapshot);
    EXPECT_GT(length, 4 + 51 * rows.size());  // the rows, then their texts
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Main Thread");
    // worker-a took its description after it started: the stop itself does not read descriptions
    // (a round trip per thread at every stop), so the list of the stop names its start procedure.
    EXPECT_EQ(rows[1].name, "engine_threads.exe!worker_a");
    EXPECT_EQ(rows[2].name, "worker-b");  // from the naming exception, seen as it was raised

    // Asking for the names (as the Threads window does when it draws) publishes the list again,
    // with the description; once per stop.
    run.drain();
    run.cursor = run.events.size(); // past the stop's own list
    EXPECT_EQ(engine_request_thread_names(run.state), 1u);
    EXPECT_EQ(engine_request_thread_names(run.state), 0u);
    snapshot = nullptr;
    for (int at; !snapshot && (at = run.wait_for(kEventSnapshotReady)) >= 0;) {
        if (run.events[at].event.argument == kSnapshotThreadList) snapshot = &run.events[at];
    }
    ASSERT_NE(snapshot, nullptr);
    rows = read_thread_list(*snapshot);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Main Thread");
    EXPECT_EQ(rows[1].name, "worker-a");  // from the thread's description
    EXPECT_EQ(rows[2].name, "worker-b");  // the naming exception's name stays
    // The thread that hit the breakpoint is current.
    ThreadRecord* current = nullptr;
    ASSERT_EQ(engine_get_current_thread(run.state, &current), 0u);
    EXPECT_EQ(current->id, rows[2].id);
    EXPECT_EQ(rows[2].current, 1);
    EXPECT_EQ(rows[0].current, 0);
    // The breaking thread's row names where it stands, as its innermost frame does.
    const EngineEvent& stopped = run.events[stop].event;
    EXPECT_EQ(rows[2].instruction_pointer, stopped.address);
    EXPECT_EQ(rows[2].module, "engine_threads.exe");
    EXPECT_EQ(rows[2].procedure, "worker_b");
    ASSERT_GE(current->frame_count, 1u);
    EXPECT_EQ(current->frames[0].instruction_pointer, stopped.address);
    EXPECT_EQ(current->frames[0].line, stopped.location.line);
    EXPECT_GT(stopped.location.line, 0u);
    // The waiting threads stand in a system DLL, which has no PDB: their function is its export,
    // exactly the offset below the instruction pointer, as the system's own loader places it.
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(rows[i].name);
        const std::string& text = rows[i].procedure;
        size_t bang = text.find('!'), plus = text.find("+0x");
        ASSERT_TRUE(bang != std::string::npos && plus != std::string::npos && plus > bang) << text;
        std::string dll = text.substr(0, bang) + ".dll";
        EXPECT_EQ(rows[i].module, dll);
        HMODULE system = GetModuleHandleA(dll.c_str());
        ASSERT_NE(system, nullptr) << dll;
        FARPROC exported = GetProcAddress(system, text.substr(bang + 1, plus - bang - 1).c_str());
        ASSERT_NE(exported, nullptr) << text;
        u64 offset = strtoull(text.c_str() + plus + 3, nullptr, 16);
        ModuleRecord* module = module_containing(run.state, rows[i].instruction_pointer);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->base + (reinterpret_cast<u64>(exported) - reinterpret_cast<u64>(system)) + offset,
                  rows[i].instruction_pointer);
    }

    EXPECT_EQ(run.run_to_exit(), 5u);
    std::vector<u64> exit_codes;
    for (const CollectedEvent* e : run.of_kind(kEventThreadExited)) exit_codes.push_back(e->event.address);
    EXPECT_NE(std::find(exit_codes.begin(), exit_codes.end(), 11u), exit_codes.end());
    EXPECT_NE(std::find(exit_codes.begin(), exit_codes.end(), 12u), exit_codes.end());
}
