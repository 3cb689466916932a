// The Output window's text as messages and the target's texts arrive: a time-stamped message starts a line
// of its own whatever came before it; the target's texts and plain messages are kept as they came.
#include <gtest/gtest.h>

#include <string.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/session/session_fixture.h"
#include "ui/tool_windows/output_window.h"

namespace {

// kRaw is the target's own text appended as is; the others go through OutputPrint or
// OutputHookPrint, with or without a time stamp.
enum PieceKind { kRaw, kStamped, kPlain, kHookStamped, kHookPlain };

struct Piece {
    PieceKind kind;
    const char* text;
};

struct OutputCase {
    const char* what;
    std::vector<Piece> pieces;
    // Stamps hold the current time, so cases compare against the text with each stamp replaced.
    const char* expected;  // the text with every time stamp written as "[stamp] "
};

class OutputTextTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // A test cannot go on without the window's text state, so a failed init stops it here.
        ASSERT_TRUE(OutputWindowInit(&settings->output_window));
    }
    void TearDown() override {
        // Torn down in the reverse order of SetUp: the output window first, then the session.
        OutputWindowDestroy(&settings->output_window);
        SessionTest::TearDown();
    }
    void Feed(const Piece& piece) {
        OutputWindowState* state = &settings->output_window;
        switch (piece.kind) {
        case kRaw: OutputAppend(state, piece.text, strlen(piece.text)); break;
        case kStamped: OutputPrint(state, true, piece.text); break;
        case kPlain: OutputPrint(state, false, piece.text); break;
        // The hook takes 1 for a stamped message and 0 for a plain one, matching the two
        // OutputPrint kinds above.
        case kHookStamped: OutputHookPrint(app, 1, piece.text); break;
        case kHookPlain: OutputHookPrint(app, 0, piece.text); break;
        }
    }
    // The text with every stamp ("[date time] ") written as "[stamp] ".
    std::string Text() {
        u64 length = 0;
        const char* text = OutputText(&settings->output_window, &length);
        // A stamp is "[", a run with no space, one space, a further run, then "] "; "[OK] Process
        // ID" has no space inside its brackets, so it is kept, as one case needs.
        return std::regex_replace(std::string(text, length), std::regex(R"(\[[^\] \n]+ [^\]\n]+\] )"), "[stamp] ");
    }
};

TEST_F(OutputTextTest, AStampedMessageStartsALineOfItsOwn) {
    const OutputCase cases[] = {
        {"the sample's debug text without a line feed, then the exit",
         {{kRaw, "hello from basic_c"}, {kHookStamped, "Process exited: with exit code 0 (0x0)\n"}},
         "hello from basic_c\n[stamp] Process exited: with exit code 0 (0x0)\n"},
        {"a text that ends its line is followed at once",
         {{kRaw, "line\n"}, {kStamped, "Module loaded: a.dll\n"}},
         "line\n[stamp] Module loaded: a.dll\n"},
        {"a stamp on an empty Output gets no empty line before it",
         {{kStamped, "Debugging new process..."}},
         "[stamp] Debugging new process..."},
        {"a stamped message left open is completed by a plain one on its line",
         {{kHookStamped, "Debugging new process..."}, {kHookPlain, "[OK] Process ID: 7\n"}},
         "[stamp] Debugging new process...[OK] Process ID: 7\n"},
        {"two stamped messages without line feeds each start a line",
         {{kStamped, "Attaching to process ID 9..."}, {kHookStamped, "Detached"}},
         "[stamp] Attaching to process ID 9...\n[stamp] Detached"},
        {"the target's texts join as they came, only the stamp breaks the line",
         {{kRaw, "part one, "}, {kRaw, "part two"}, {kStamped, "Thread exited\n"}, {kRaw, "after"}},
         "part one, part two\n[stamp] Thread exited\nafter"},
        {"a plain message after an open text is kept on that line",
         {{kRaw, "no line feed"}, {kPlain, " and more\n"}},
         "no line feed and more\n"},
        {"a carriage return alone does not end the line",
         {{kRaw, "progress 50%\r"}, {kStamped, "Process exited\n"}},
         "progress 50%\r\n[stamp] Process exited\n"},
    };
    for (const OutputCase& c : cases) {
        // The Output is cleared for each case, so no case sees the text of the one before it.
        OutputClear(&settings->output_window);
        for (const Piece& piece : c.pieces) Feed(piece);
        EXPECT_EQ(Text(), c.expected) << c.what;
    }
}

TEST_F(OutputTextTest, TheLineFeedRuleOnItsOwn) {
    struct {
        const char* text;
        bool needs;
    } cases[] = {{"", false}, {"a", true}, {"a\n", false}, {"\n", false}, {"a\r", true}, {"a\r\n", false}};
    // A line feed is needed exactly when the text is non-empty and its last character is not '\n':
    // "a" and "a\r" need one, while "", "\n" and "a\r\n" do not.
    for (const auto& c : cases) EXPECT_EQ(OutputStampNeedsLineFeed(c.text, strlen(c.text)), c.needs) << c.text;
}

}  // namespace
