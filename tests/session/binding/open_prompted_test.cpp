// Opening a session while a target exists: the question, and on Yes the target's end with the load
// left for after its exit.
#include <stdlib.h>

#include "session/files/session_file.h"
#include "session_run.h"

namespace {

using OpenPromptedTest = SessionRunTest;

TEST_F(OpenPromptedTest, YesTerminatesTheTargetAndDefersTheLoad) {
    ASSERT_TRUE(Launch("session_lines.exe"));
    const char* path = "Z:\\sessions\\next.kstr";
    app->quit_on_clean_exit = 1;

    hooks.yes_no_answer = kAnswerNo;
    EXPECT_TRUE(SessionOpenPrompted(app, path));
    EXPECT_EQ(hooks.questions, (std::vector<std::string>{"Do you want to stop debugging?"}));
    EXPECT_EQ(app->pending_exit_action, static_cast<u32>(kExitActionNone));
    EXPECT_EQ(app->quit_on_clean_exit, 1);
    EXPECT_TRUE(run->is_stopped());

    hooks.yes_no_answer = kAnswerYes;
    EXPECT_TRUE(SessionOpenPrompted(app, path));
    EXPECT_EQ(app->pending_exit_action, static_cast<u32>(kExitActionLoadSession));
    ASSERT_NE(app->pending_exit_path, nullptr);
    EXPECT_NE(app->pending_exit_path, path);
    EXPECT_STREQ(app->pending_exit_path, path);
    EXPECT_EQ(app->quit_on_clean_exit, 0);
    int exited = run->wait_for(kEventProcessExited, 20000);
    ASSERT_GE(exited, 0);
    EXPECT_EQ(run->events[static_cast<size_t>(exited)].event.argument, 0u);
}

}  // namespace
