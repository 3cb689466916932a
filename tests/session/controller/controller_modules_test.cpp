// Module rows and their Output lines on a real run: a program that loads a library, calls it and
// frees it, under each setting of the module lines.
#include <algorithm>
#include <string>

#include "controller_run_support.h"
#include "engine/breakpoints/breakpoints.h"
#include "session/settings/settings.h"

using ControllerModulesTest = ControllerRunTest;

// Counts the lines that begin with start and also contain part anywhere. A line shorter than start
// compares unequal, so it is not counted.
static size_t LinesWith(const std::vector<std::string>& lines, const std::string& start, const char* part) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.compare(0, start.size(), start) == 0 && line.find(part) != std::string::npos;
    }));
}

// Runs once with the module lines off and once with them on. Rows are kept either way; only the
// Output lines depend on the setting.
TEST_F(ControllerModulesTest, LibraryRowsAndLinesUnderEachSetting) {
    for (u8 show : {0, 1}) {
        SCOPED_TRACE(int(show));
        // Both settings take the same value, so the three counts checked at the end all change
        // together.
        settings->ShowModuleLoad = show;
        settings->ShowModuleUnload = show;
        hooks.output.clear();
        DebugStart(app, Configure("engine_dll_host.exe"), 1, nullptr, 0, kRunStartStepIntoKey);
        EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
        ASSERT_TRUE(WaitForStop());
        // The image is the first row, and the selected one.
        ASSERT_GT(app->modules.count, 0);
        EXPECT_STREQ(app->modules.data[0].file_name, "engine_dll_host.exe");
        EXPECT_EQ(app->modules.data[0].selected, 1);
        EXPECT_EQ(app->modules.data[0].symbol_status, 0u);
        for (i32 i = 1; i < app->modules.count; i++) EXPECT_EQ(app->modules.data[i].selected, 0);

        // The library is gone by the exit: its row went with its unload.
        struct Seen {
            bool loaded = false;
        } seen;
        BreakpointLocation* location = nullptr;
        // The library function is not loaded at the stop, and the test needs exactly 19 from this
        // call. The continue must still stop with the library's row present.
        ASSERT_EQ(engine_add_breakpoint_at_function(app->engine, nullptr, "engine_testdll_twice", 0, nullptr, &location),
                  19u);
        ASSERT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
        ASSERT_TRUE(WaitForStop());
        for (i32 i = 0; i < app->modules.count; i++) {
            const char* name = app->modules.data[i].file_name;
            if (name && strcmp(name, "engine_testdll.dll") == 0) seen.loaded = true;
        }
        EXPECT_TRUE(seen.loaded);
        i32 rows_with_library = app->modules.count;
        ASSERT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
        // The wait ends when the row count drops below the count seen with the library, or when
        // the target is gone, whichever comes first.
        HeadlessLoopRunUntil(
            app, &loop,
            [](AppState* state, void* user) {
                // Reads the count through user, which points at rows_with_library.
                return state->modules.count < *static_cast<i32*>(user) || state->target_state == kTargetNone;
            },
            &rows_with_library, kRunWaitMs);
        for (i32 i = 0; i < app->modules.count; i++) {
            const char* name = app->modules.data[i].file_name;
            EXPECT_FALSE(name && strcmp(name, "engine_testdll.dll") == 0);
        }
        ASSERT_TRUE(WaitForNoTarget());
        // Once the target has ended, no rows remain.
        EXPECT_EQ(app->modules.count, 0);

        // The match starts after a backslash, so only the file-name part of the path is fixed.
        // Each line is expected once with the setting on and never with it off.
        size_t loaded = LinesWith(hooks.output, "[stamp] Module loaded: ", "\\engine_testdll.dll (symbols loaded)\n");
        size_t unloaded = LinesWith(hooks.output, "[stamp] Module unloaded: ", "\\engine_testdll.dll\n");
        size_t image = LinesWith(hooks.output, "[stamp] Module loaded: ", "\\engine_dll_host.exe (symbols loaded)\n");
        EXPECT_EQ(loaded, show ? 1u : 0u);
        EXPECT_EQ(unloaded, show ? 1u : 0u);
        EXPECT_EQ(image, show ? 1u : 0u);
    }
}
