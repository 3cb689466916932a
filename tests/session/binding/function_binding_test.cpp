// Function breakpoints on a real debuggee with three overloads of one name: a record for every
// overload becomes three records, each stops its overload, and a second run keeps exactly three.
#include <algorithm>

#include "session/breakpoints/breakpoint_operations.h"
#include "session_run.h"

namespace {

using Events = std::vector<std::pair<u16, u32>>;
using FunctionBindingTest = SessionRunTest;

std::vector<u32> FunctionIds(AppState* app) {
    std::vector<u32> ids;
    for (i32 i = 0; i < app->breakpoints.count; i++) ids.push_back(app->breakpoints.data[i].id);
    return ids;
}

TEST_F(FunctionBindingTest, ThreeOverloadsGiveThreeRecordsInEveryRun) {
    // Made before the run: one record for every overload.
    u32 first = BreakpointAddAtFunction(app, "scale", 0, nullptr);
    ASSERT_NE(first, 0u);
    TakeEvents();

    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(testing::Message() << "run " << round + 1);
        ASSERT_TRUE(Launch("session_overloads.exe"));
        ASSERT_EQ(app->breakpoints.count, 3);
        std::vector<u32> ids = FunctionIds(app);
        EXPECT_EQ(ids[0], first);
        std::vector<u32> keys;
        for (i32 i = 0; i < 3; i++) {
            const Breakpoint* b = &app->breakpoints.data[i];
            EXPECT_STREQ(b->function.name, "scale");
            EXPECT_EQ(b->resolution, kResolutionBound);
            EXPECT_NE(b->function.overload_id, 0u);
            keys.push_back(b->function.overload_id);
        }
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end());  // one record per overload
        Events expected;
        if (round == 0) {
            // The two new records are announced, then every record reports its binding.
            expected = {{kSessionEventBreakpointAdded, ids[1]},
                        {kSessionEventBreakpointAdded, ids[2]},
                        {kSessionEventBreakpointResolved, ids[0]},
                        {kSessionEventBreakpointResolved, ids[1]},
                        {kSessionEventBreakpointResolved, ids[2]}};
        } else {
            expected = {{kSessionEventBreakpointResolved, ids[0]},
                        {kSessionEventBreakpointResolved, ids[1]},
                        {kSessionEventBreakpointResolved, ids[2]}};
        }
        EXPECT_EQ(TakeEvents(), expected);

        // main calls each overload once: three stops, one per record.
        std::vector<u32> hits;
        u32 hit = 0;
        while (ContinueToHit(&hit)) hits.push_back(hit);
        std::sort(hits.begin(), hits.end());
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(hits, ids);
        EXPECT_EQ(exit_code, 0u);
        EXPECT_EQ(app->breakpoints.count, 3);
        EndRun();
    }
}

TEST_F(FunctionBindingTest, AddingAtARunningTargetFindsTheRecordsItMade) {
    ASSERT_TRUE(Launch("session_overloads.exe"));
    u32 first = BreakpointAddAtFunction(app, "scale", 0, "value > 0");
    ASSERT_EQ(app->breakpoints.count, 3);
    for (i32 i = 0; i < 3; i++) {
        EXPECT_STREQ(app->breakpoints.data[i].condition, "value > 0");
        EXPECT_EQ(app->breakpoints.data[i].condition_result, 0u);
    }
    u32 key = Find(first)->function.overload_id;
    TakeEvents();
    // The same overload again: the enabled record as it is; disabled, it is enabled and bound.
    EXPECT_EQ(BreakpointAddAtFunction(app, "scale", key, nullptr), first);
    EXPECT_TRUE(TakeEvents().empty());
    BreakpointToggleEnabled(app, first);
    EXPECT_EQ(Find(first)->resolution, kResolutionNotBound);
    TakeEvents();
    EXPECT_EQ(BreakpointAddAtFunction(app, "scale", key, nullptr), first);
    EXPECT_EQ(Find(first)->resolution, kResolutionBound);
    EXPECT_STREQ(Find(first)->condition, "value > 0");
    EXPECT_EQ(TakeEvents(), (Events{{kSessionEventBreakpointChanged, first}, {kSessionEventBreakpointResolved, first}}));
    EXPECT_EQ(app->breakpoints.count, 3);
}

}  // namespace
