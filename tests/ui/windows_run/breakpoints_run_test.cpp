// The Breakpoints window's records on a real run: the texts of each kind in each state, hit counts,
// and enabling every breakpoint while binding appends records (the overloads of a function) and
// grows the array under the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "session/breakpoints/breakpoint_operations.h"
#include "ui/tool_windows/breakpoints_window.h"
#include "windows_run_fixture.h"

namespace {

class BreakpointsRunTest : public WindowsRunTest {
protected:
    Breakpoint* Find(u32 id) { return BreakpointFindById(&app->breakpoints, id); }
    BreakpointTexts Texts(u32 id) {
        BreakpointTexts texts = {};
        BreakpointDescribe(&texts, Find(id));
        return texts;
    }
    // Continues to the next breakpoint hit; the hit record's id (0 when the run ended first).
    u32 ContinueToHit() {
        if (!ContinueToStop()) return 0;
        for (size_t i = applied; i-- > 0;) {
            const EngineEvent& e = run->events[i].event;
            if (e.kind != kEventBreakpointHit) continue;
            Breakpoint* hit = BreakpointFindByEngineHandle(&app->breakpoints, reinterpret_cast<void*>(e.argument));
            app->last_hit_breakpoint_id = hit ? hit->id : 0;
            return app->last_hit_breakpoint_id;
        }
        return 0;
    }
};

std::string Source(const char* file) {
    std::string path = std::string(KESTRUNE_SOURCE_DIR) + "/tests/targets/session/" + file;
    for (char& c : path) c = c == '/' ? '\\' : c;
    return path;
}

TEST_F(BreakpointsRunTest, EnableAllWhileBindingGrowsTheArray) {
    u32 scale = BreakpointAddAtFunction(app, "scale", 0, nullptr);
    BreakpointSetEnabled(app, Find(scale), 0);
    // Enough records that the overloads' two new ones make the array grow (and move) mid-walk.
    for (int i = 0; i < kBreakpointGrowStep - 2; i++) BreakpointSetEnabled(app, BreakpointNewAddress(app, 0x10 + i, nullptr), 0);
    ASSERT_EQ(app->breakpoints.count, kBreakpointGrowStep - 1);
    ASSERT_EQ(app->breakpoints.capacity, kBreakpointGrowStep);
    ASSERT_TRUE(Launch("session_overloads.exe"));
    BreakpointsEnableAll(app);
    ASSERT_EQ(app->breakpoints.count, kBreakpointGrowStep + 1) << "one record per overload";
    std::set<u32> ids;
    int bound = 0;
    for (i32 i = 0; i < app->breakpoints.count; i++) {
        const Breakpoint& b = app->breakpoints.data[i];
        EXPECT_EQ(b.enabled, 1) << i;
        ids.insert(b.id);
        if (b.kind == kBreakpointFunction) {
            EXPECT_EQ(b.resolution, kResolutionBound);
            bound++;
        } else {
            EXPECT_EQ(b.resolution, kResolutionFailed) << "no code at 0x10";
        }
    }
    EXPECT_EQ(bound, 3);
    EXPECT_EQ(ids.size(), static_cast<size_t>(app->breakpoints.count)) << "every record once";
    // Each overload stops once.
    std::multiset<u32> hits;
    for (u32 hit; (hit = ContinueToHit()) != 0;) hits.insert(hit);
    EXPECT_EQ(hits.size(), 3u);
    EXPECT_EQ(std::set<u32>(hits.begin(), hits.end()).size(), 3u);
}

TEST_F(BreakpointsRunTest, EveryKindWithItsStateHitsAndErrors) {
    u32 function = BreakpointAddAtFunction(app, "main", 0, nullptr);
    u32 condition = BreakpointAddAtFunction(app, "call_once", 0, "value ==");
    u32 pending = BreakpointNewSourceLine(app, Source("session_dll.c").c_str(), 5, nullptr, 0)->id;
    u32 address = BreakpointAddAtAddress(app, 0x10, nullptr);
    u32 processor = BreakpointAddProcessorChecked(app, "g_no_such_global", 4, kAccessWrite, nullptr);
    u32 disabled = BreakpointNewFunction(app, "call_twice", 0, nullptr)->id;
    BreakpointSetEnabled(app, Find(disabled), 0);
    ASSERT_TRUE(Launch("session_dll_host.exe"));
    BreakpointBind(app, processor, nullptr, 0);  // processor breakpoints do not carry over into a run

    BreakpointTexts t = Texts(function);
    EXPECT_STREQ(t.description, "at func: main");
    ASSERT_NE(t.resolution, nullptr);
    EXPECT_EQ(std::string(t.resolution).rfind(" (file: session_dll_host.c line: ", 0), 0u) << t.resolution;
    EXPECT_NE(std::string(t.resolution).find(" module: session_dll_host.exe)"), std::string::npos) << t.resolution;
    t = Texts(condition);
    EXPECT_EQ(Find(condition)->resolution, kResolutionBound);
    EXPECT_EQ(Find(condition)->condition_result, 24u);
    EXPECT_STREQ(t.description, "at func: call_once when: value ==");
    EXPECT_STREQ(t.error, "<-- Parse error");
    t = Texts(pending);
    EXPECT_EQ(Find(pending)->resolution, kResolutionPending) << "the DLL is not loaded yet";
    EXPECT_STREQ(t.description, "at file: session_dll.c line: 5");
    EXPECT_EQ(t.resolution, nullptr);
    t = Texts(address);
    EXPECT_EQ(Find(address)->resolution, kResolutionFailed);
    EXPECT_STREQ(t.description, "at addr: 0000000000000010");
    EXPECT_EQ(t.error, nullptr);
    t = Texts(processor);
    EXPECT_STREQ(t.description, "if: write addr: g_no_such_global bytes: 4");
    EXPECT_STREQ(t.error, "<-- Expression evaluation failed");
    EXPECT_EQ(Find(disabled)->enabled, 0);
    EXPECT_EQ(Find(disabled)->resolution, kResolutionNotBound);

    EXPECT_EQ(BreakpointHitCount(Find(function)), 0u);
    ASSERT_EQ(ContinueToHit(), function);
    EXPECT_EQ(BreakpointHitCount(Find(function)), 1u);
    // The parse error stops at every call; then the DLL loads and the pending line binds and stops.
    u32 hit = 0;
    for (int i = 0; i < 4 && hit != pending; i++) hit = ContinueToHit();
    EXPECT_EQ(hit, pending);
    EXPECT_EQ(Find(pending)->resolution, kResolutionBound);
    t = Texts(pending);
    ASSERT_NE(t.resolution, nullptr);
    EXPECT_EQ(std::string(t.resolution).rfind("(addr: ", 0), 0u);
    // Bound as the DLL loaded: the DLL is its module.
    EXPECT_NE(std::string(t.resolution).find(" module: session_dll.dll)"), std::string::npos) << t.resolution;
}

}  // namespace
