// Setting, changing and deleting a watch's expression as the source views' Add Watch does.
#include <string.h>

#include <string>

#include "../session/session_fixture.h"
#include "ui/watch/watch_list_ops.h"

namespace {

class WatchSetExpressionTest : public SessionTest {
protected:
    void Set(i32 index, const std::string& text) {
        WatchSetExpression(app, window(), index, text.c_str(), static_cast<u32>(text.size()));
    }
    WatchWindow* window() { return &app->watch_windows[0]; }
    std::string At(i32 index) { return window()->entries.data[index].expression; }
};

TEST_F(WatchSetExpressionTest, WithoutARunTextsAreStoredAppendedOrDeleted) {
    Set(0, "alpha");  // no entry: appended
    ASSERT_EQ(1, window()->entries.count);
    EXPECT_EQ("alpha", At(0));
    EXPECT_EQ(1, app->modified);
    Set(5, "beta");   // past the list: appended
    ASSERT_EQ(2, window()->entries.count);
    EXPECT_EQ("beta", At(1));
    Set(0, "gamma");  // replaced
    EXPECT_EQ("gamma", At(0));
    Set(0, "");       // deleted
    ASSERT_EQ(1, window()->entries.count);
    EXPECT_EQ("beta", At(0));
    app->modified = 0;
    Set(7, "");       // the empty row at the end: nothing, but the session is modified
    EXPECT_EQ(1, window()->entries.count);
    EXPECT_EQ(1, app->modified);
    // An entry with an empty expression takes a text; a length of 0 leaves it.
    window()->entries.data[0].expression[0] = 0;
    Set(0, "");
    EXPECT_EQ(1, window()->entries.count);
    Set(0, "delta");
    EXPECT_EQ("delta", At(0));
}

TEST_F(WatchSetExpressionTest, ATextTooLongForTheFieldIsRefused) {
    Set(0, "kept");
    Set(0, std::string(kWatchEntryTextSize, 'x'));
    EXPECT_EQ("kept", At(0));
    Set(1, std::string(kWatchEntryTextSize - 1, 'y'));  // 511 bytes fit
    ASSERT_EQ(2, window()->entries.count);
    EXPECT_EQ(kWatchEntryTextSize - 1, strlen(window()->entries.data[1].expression));
}

TEST_F(WatchSetExpressionTest, WithARunButNoEngineTheWatchIsKeptWithoutAnEngineWatch) {
    app->target_state = kTargetStopped;
    Set(0, "pair.first");
    ASSERT_EQ(1, window()->entries.count);
    EXPECT_EQ(nullptr, window()->entries.data[0].engine_watch);
    Set(0, "");  // without an engine watch a length of 0 changes nothing while a run lasts
    EXPECT_EQ(1, window()->entries.count);
}

}  // namespace
