// The watch windows' requests on the UI thread while the target steps and the debug thread evaluates
// the watches at every stop: expressions changed, rows expanded and collapsed, watches added and
// removed and everything invalidated while the target runs, and every stop's rows still agreeing
// with their trees.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "engine/breakpoints/breakpoints.h"
#include "engine/breakpoints/stepping.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/watch_interface.h"
#include "tests/ui/watch_run_fixture.h"
#include "ui/watch/watch_list_ops.h"
#include "ui/watch/watch_row_tree.h"

namespace {

TEST_F(WatchRunTest, RequestsWhileTheTargetStepsKeepEveryWatchWhole) {
    Add("g_counter");
    Add("g_array");
    Add("g_derived");
    Add("g_list");
    Add("g_nodes[3]");
    Add("g_array, 10", 1);
    Add("i", 1);
    ASSERT_TRUE(Launch("40"));
    ASSERT_TRUE(NextStop(1));
    ASSERT_TRUE(Expand(1, 0));
    ASSERT_TRUE(Expand(3, 0));
    ASSERT_TRUE(Expand(3, 2));
    ASSERT_TRUE(NextStop(2));
    ASSERT_TRUE(NextStop(3));
    u8 no_run_to = 0;
    BreakpointLocation* location = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "churn", 0, &no_run_to, &location), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_GE(run.wait_stopped(), 0);
    app->target_state = kTargetStopped;
    ASSERT_EQ(engine_remove_breakpoint(run.state, location), 0u);

    i64 last_counter = 0;
    for (int step = 0; step < 400; step++) {
        ASSERT_EQ(engine_step_over_by_line(run.state), 0u);
        app->target_state = kTargetRunning;
        // The UI thread goes on with its requests while the debug thread runs the step.
        WatchWindow* second = Window(1);
        const char* text = step % 2 ? "g_array, 20" : "g_array, 10";
        WatchSetExpression(app, second, 0, text, static_cast<u32>(strlen(text)));
        Window(0)->tree_request = WatchTreeRequest{step % 3 ? kWatchTreeExpand : kWatchTreeCollapse,
                                                   Window(0)->entries.data[2].id, 0};
        WatchServiceTreeRequests(app);
        engine_invalidate_watches(run.state);
        WatchSetExpression(app, second, second->entries.count, "g_derived.own_value", 18);
        WatchSetExpression(app, second, second->entries.count - 1, "", 0);
        ASSERT_GE(run.wait_stopped(), 0) << step;
        app->target_state = kTargetStopped;
        for (u32 w = 0; w < 2; w++)
            for (i32 i = 0; i < Window(w)->entries.count; i++) Window(w)->entries.data[i].result_state = kWatchStateWaiting;
        ASSERT_TRUE(Settle()) << step;
        for (u32 w = 0; w < 2; w++) {
            for (i32 i = 0; i < Window(w)->entries.count; i++)
                ASSERT_TRUE(RowsMatchTree(WatchRows(static_cast<u32>(i), w), &Window(w)->entries.data[i])) << step;
        }
        i64 counter = strtoll(Find(0, "g_counter").value.c_str(), nullptr, 10);
        ASSERT_GE(counter, last_counter) << step;
        last_counter = counter;
        if (counter >= 3 + 40) break;
    }
    EXPECT_EQ(last_counter, 3 + 40) << "the steps went through every round";
    EXPECT_EQ(WatchRows(1).size(), 2049u) << "g_array stayed expanded through every stop";
    EXPECT_EQ(run.run_to_exit(), 0u) << "the target counted every round";
}

}  // namespace
