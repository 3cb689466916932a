// The Threads and Modules windows on real stops: thread names given by the program, priorities,
// the current thread and a switch to another one, and the module rows with their symbol states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interface/thread_interface.h"
#include "ui/tool_windows/threads_modules_window.h"
#include "windows_run_fixture.h"

namespace {

class ThreadsModulesRunTest : public WindowsRunTest {
protected:
    // Copies each row out of app->thread_snapshot, the buffer Apply fills from the latest
    // thread-list snapshot.
    std::vector<ThreadRow> Threads() {
        std::vector<ThreadRow> rows;
        i32 count = ThreadSnapshotRowCount(app->thread_snapshot.data, app->thread_snapshot.size);
        for (i32 i = 0; i < count; i++) rows.push_back(ThreadSnapshotRow(app->thread_snapshot.data, app->thread_snapshot.size, i));
        return rows;
    }
    // First row whose name matches exactly, skipping rows without a name; the pointer refers into
    // rows and stops being valid once that vector is replaced.
    static const ThreadRow* Named(const std::vector<ThreadRow>& rows, const char* name) {
        for (const ThreadRow& r : rows)
            if (r.name && std::string(r.name) == name) return &r;
        return nullptr;
    }
    // First row flagged as the current thread, or null.
    static const ThreadRow* Current(const std::vector<ThreadRow>& rows) {
        for (const ThreadRow& r : rows)
            if (r.current) return &r;
        return nullptr;
    }
};

TEST_F(ThreadsModulesRunTest, NamedThreadsPrioritiesAndASwitchOfThread) {
    ASSERT_TRUE(Launch("win_callstack.exe", "threads"));
    ASSERT_TRUE(ContinueToStop());
    // Names are only present once the thread list published after this request has been applied.
    ASSERT_TRUE(AskThreadNames());
    std::vector<ThreadRow> rows = Threads();
    // At least the main thread and the two named workers.
    ASSERT_GE(rows.size(), 3u);
    const ThreadRow* alpha = Named(rows, "worker-alpha");
    const ThreadRow* beta = Named(rows, "worker-beta");
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    EXPECT_STREQ(ThreadPriorityName(alpha->priority), "Highest");
    EXPECT_STREQ(ThreadPriorityName(beta->priority), "Lowest");
    const ThreadRow* current = Current(rows);
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(current->name, "Main Thread");
    EXPECT_STREQ(current->module, "win_callstack.exe");
    EXPECT_STREQ(current->function, "threads");
    // The id is kept because rows is replaced after the switch, which leaves alpha dangling.
    u32 alpha_id = alpha->id;

    // Making the worker current republishes the stop on its thread.
    ASSERT_EQ(engine_set_current_thread(app->engine, alpha_id), 0u);
    ASSERT_TRUE(AwaitRepublishedStop());
    rows = Threads();
    current = Current(rows);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->id, alpha_id);
    ThreadRecord* thread = nullptr;
    ASSERT_EQ(engine_get_current_thread(app->engine, &thread), 0u);
    EXPECT_EQ(thread->id, alpha_id);

    // Copy with only the ID column: one id per line.
    ThreadsWindowState columns = {};
    std::vector<u8> selected(rows.size(), 0);
    // After the switch the current row is alpha's own row, so both conditions select the same
    // single row and one line is expected.
    for (size_t i = 0; i < rows.size(); i++) selected[i] = rows[i].id == alpha_id || rows[i].current;
    char text[256];
    TextBuilder builder = TextBuilderOn(text, sizeof(text));
    // The 256-byte buffer holds the copied text; builder.length is how much was written.
    ThreadsCopyText(&builder, app->thread_snapshot.data, app->thread_snapshot.size, static_cast<i32>(rows.size()), selected.data(), &columns);
    EXPECT_EQ(std::string(text, builder.length), std::to_string(alpha_id) + "\n");

    // The name the program gives itself later shows at the next stop.
    ASSERT_TRUE(ContinueToStop());
    ASSERT_TRUE(AskThreadNames());
    rows = Threads();
    std::string names;
    // Built only for the failure message: each name, "<null>" for none, with "*" after the current
    // thread.
    for (const ThreadRow& r : rows) names += std::string(r.name ? r.name : "<null>") + (r.current ? "*" : "") + " ";
    EXPECT_NE(Named(rows, "main-renamed"), nullptr) << names;
}

// Checks the module rows after a stop in win_callstack.exe, then their copied text with the
// address and status columns.
TEST_F(ThreadsModulesRunTest, ModuleRowsWithPathsRangesAndSymbolStates) {
    ASSERT_TRUE(Launch("win_callstack.exe", "recurse"));
    ASSERT_TRUE(ContinueToStop());
    ModuleEntryArray* modules = &app->modules;
    ASSERT_GE(modules->count, 3);
    EXPECT_STREQ(modules->data[0].file_name, "win_callstack.exe");
    // The image itself must be the first row and start out selected.
    EXPECT_EQ(modules->data[0].selected, 1) << "the image is the first row, selected";
    const ModuleEntry* dll = nullptr;
    const ModuleEntry* system = nullptr;
    for (i32 i = 0; i < modules->count; i++) {
        std::string name = modules->data[i].file_name ? modules->data[i].file_name : "";
        if (name == "win_callstack_dll.dll") dll = &modules->data[i];
        // Either casing of the system DLL's file name is accepted.
        if (name == "kernel32.dll" || name == "KERNEL32.dll") system = &modules->data[i];
        // Each row's range must be non-empty, its base below its end.
        EXPECT_LT(modules->data[i].base, modules->data[i].end) << name;
    }
    ASSERT_NE(dll, nullptr);
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(ModuleStatusText(dll->symbol_status), "Symbols loaded");
    EXPECT_NE(std::string(dll->symbol_path ? dll->symbol_path : "").find("win_callstack_dll.pdb"), std::string::npos);
    EXPECT_STREQ(ModuleStatusText(system->symbol_status), "Cannot find or open PDB file") << "the system's DLLs have none";

    ModulesWindowState columns = {};
    // With both columns on, each copied line is expected as name, base, end and status, separated
    // by commas, with upper-case hex and no prefix.
    columns.ShowAddress = columns.ShowStatus = 1;
    // Selects exactly the DLL and the system DLL; every other row is unselected.
    for (i32 i = 0; i < modules->count; i++) modules->data[i].selected = &modules->data[i] == dll || &modules->data[i] == system;
    char text[512];
    TextBuilder builder = TextBuilderOn(text, sizeof(text));
    ModulesCopyText(&builder, modules->data, modules->count, &columns);
    std::string copied(text, builder.length);
    char expected[128];
    snprintf(expected, sizeof(expected), "win_callstack_dll.dll,%llX,%llX,PdbLoaded\n",
             static_cast<unsigned long long>(dll->base), static_cast<unsigned long long>(dll->end));
    EXPECT_NE(copied.find(expected), std::string::npos) << copied;
    // The system DLL's line may end in either of the two statuses for a missing PDB.
    EXPECT_TRUE(copied.find(",NoPdb\n") != std::string::npos || copied.find(",PdbFail\n") != std::string::npos) << copied;
}

}  // namespace
