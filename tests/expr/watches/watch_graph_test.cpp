// Watches of data whose pointers form graphs (a ring, a ladder whose rungs point twice at the next,
// a tree), opened by a hook that expands every node: the serializer's walk ends when its stream is
// full, and a nesting limit keeps it to the levels a caller shows.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/interface/run_interface.h"
#include "engine/interface/watch_interface.h"
#include "expr/value_record.h"
#include "tests/engine/engine_test_support.h"
#include "tools/vrec_reader/vrec_reader.h"

namespace {

u32 g_hook_calls = 0;

bool expand_every_node(WatchExpression*, u32, u64, u64) {
    ++g_hook_calls;
    return true;
}

// Levels of the tree below a node (the node itself is level 0).
u32 tree_depth(const ReadNode& node) {
    u32 deepest = 0;
    for (const ReadNode& child : node.children) {
        u32 d = tree_depth(child) + 1;
        if (d > deepest) deepest = d;
    }
    return deepest;
}

class WatchGraph : public ::testing::Test {
protected:
    DebugRun run;

    void SetUp() override { vrec_set_expand_hook(expand_every_node); }
    void TearDown() override {
        vrec_set_expand_hook(nullptr);
        vrec_set_expand_nesting_limit(kVrecMaxNesting);
    }

    bool start() {
        if (run.launch(KESTRUNE_TARGETS_DIR "/graph_target.exe") != 0) return false;
        if (engine_continue_execution(run.state) != 0) return false;
        return run.wait_for(kEventStopped) >= 0 && run.wait_stopped() >= 0;
    }

    bool evaluate(const char* text, WatchExpression** watch, WatchResult* result) {
        size_t from = run.events.size();
        if (engine_add_watch(run.state, text, 0, watch) != 0) return false;
        for (int tries = 0; tries < 50; ++tries) {
            for (size_t i = from; i < run.events.size(); ++i) {
                const EngineEvent& e = run.events[i].event;
                if (e.kind != kEventWatchEvaluated || e.argument != reinterpret_cast<u64>(*watch)) continue;
                memcpy(result, &e.location, sizeof(*result));
                return result->kind == kWatchResultValue;
            }
            if (run.wait_for(kEventWatchEvaluated, 5000) < 0) return false;
        }
        return false;
    }

    // Emits the watch into a stream of the given capacity; the hook calls and the time it took.
    u64 emit(WatchExpression* watch, const WatchResult& result, std::vector<u8>* bytes, DWORD* elapsed_ms) {
        g_hook_calls = 0;
        DWORD began = GetTickCount();
        u64 n = vrec_emit_watch_item(run.state, watch, &result, bytes->data(), bytes->size());
        *elapsed_ms = GetTickCount() - began;
        return n;
    }
};

// Every node expanded to the serializer's own nesting bound would be 2^63 paths for the ladder and
// endless for the ring: a full stream ends the walk.
TEST_F(WatchGraph, AFullStreamEndsTheWalk) {
    ASSERT_TRUE(start());
    for (const char* text : {"g_ring[0]", "g_ladder[0]", "g_tree[0]", "&g_ladder[0]"}) {
        WatchExpression* watch = nullptr;
        WatchResult result = {};
        ASSERT_TRUE(evaluate(text, &watch, &result)) << text;
        std::vector<u8> bytes(64 * 1024);
        DWORD elapsed = 0;
        u64 n = emit(watch, result, &bytes, &elapsed);
        EXPECT_LE(n, bytes.size()) << text;
        EXPECT_LT(elapsed, 60000u) << text; // bounds a hang, however loaded the machine
        // The walk asks about each node once at most, and stops asking once nothing more fits.
        EXPECT_LT(g_hook_calls, 200000u) << text;
        ReadStream stream = vrec_read_stream(bytes.data(), n, true);
        ASSERT_FALSE(stream.roots.empty()) << text;
    }
}

// With a nesting limit the walk writes only the levels asked for, whatever lies below, and the
// stream is complete.
TEST_F(WatchGraph, TheNestingLimitBoundsTheLevelsWritten) {
    ASSERT_TRUE(start());
    struct Case {
        i32 limit;
        u32 levels; // levels of children the root gets
    };
    for (const char* text : {"g_tree[0]", "g_ladder[0]", "g_ring[0]"}) {
        WatchExpression* watch = nullptr;
        WatchResult result = {};
        ASSERT_TRUE(evaluate(text, &watch, &result)) << text;
        u64 previous = 0;
        for (Case c : {Case{1, 1}, Case{3, 3}, Case{5, 5}}) {
            vrec_set_expand_nesting_limit(c.limit);
            std::vector<u8> bytes(4 * 1024 * 1024);
            DWORD elapsed = 0;
            u64 n = emit(watch, result, &bytes, &elapsed);
            ReadStream stream = vrec_read_stream(bytes.data(), n, true);
            ASSERT_EQ(stream.error, "") << text << " " << c.limit;
            ASSERT_FALSE(stream.truncated) << text << " " << c.limit;
            ASSERT_EQ(stream.roots.size(), 1u) << text;
            // Each nesting is a level of the tree: a pointer, its target ("*"), the target's members.
            EXPECT_EQ(tree_depth(stream.roots[0]), c.levels) << text << " " << c.limit;
            EXPECT_GT(n, previous) << text << " " << c.limit;
            EXPECT_LT(n, 64u * 1024) << text << " " << c.limit;
            previous = n;
        }
    }
}

} // namespace
