// The Output window fed by a real debuggee and by the session's messages: every line in order, the
// long texts whole, printf directives in the target's texts shown as written, time stamps.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "ui/tool_windows/output_window.h"
#include "windows_run_fixture.h"

namespace {

class OutputRunTest : public WindowsRunTest {
protected:
    std::string Text() {
        u64 length = 0;
        const char* text = OutputText(&settings->output_window, &length);
        return std::string(text, length);
    }
};

std::string LongText(unsigned length, char salt) {
    std::string text(length, ' ');
    for (unsigned i = 0; i < length; i++) text[i] = static_cast<char>('a' + (i * 7 + static_cast<unsigned>(salt)) % 26);
    return text;
}

TEST_F(OutputRunTest, TheTargetsTextsArriveInOrderAndAsWritten) {
    ASSERT_TRUE(Launch("win_output.exe", "3000"));
    ASSERT_EQ(RunToExit(), 0u);
    std::string expected = "%s%s%n%x %p %% directives\n";
    char line[32];
    for (int i = 0; i < 3000; i++) {
        snprintf(line, sizeof(line), "line %05d\n", i);
        expected += line;
    }
    expected += LongText(65000, 'x');
    expected += LongText(65534, 'y');
    expected += "%n%n%n%s end\n";
    std::string text = Text();
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << "the first difference at " << std::mismatch(text.begin(), text.end(), expected.begin()).first - text.begin();
    EXPECT_EQ(settings->output_window.new_text, 1);
}

TEST_F(OutputRunTest, SessionMessagesWithStampsAndTheirArgumentsVerbatim) {
    SessionHooks table = *app->hooks;
    OutputInstallHooks(&table);
    app->hooks = &table;
    // A path with printf directives in it is an argument, never a format.
    SessionOutputPrintf(app, 1, "Module loaded: %s\n", "C:\\odd%s%n%x\\lib.dll");
    SessionOutputPrintf(app, 0, "Detached from process (%u)\n", 42u);
    app->hooks->output_append_raw(app, "%d raw\n", 7);
    std::string text = Text();
    std::regex stamped(R"(^\[[^ \]]+ [^\]]+\] Module loaded: C:\\odd%s%n%x\\lib\.dll\nDetached from process \(42\)\n%d raw\n$)");
    EXPECT_TRUE(std::regex_match(text, stamped)) << text;
    OutputPrint(&settings->output_window, false, "value=3\n");
    EXPECT_EQ(Text().substr(text.size()), "value=3\n");
    app->hooks->output_clear(app);
    EXPECT_EQ(Text(), "");
}

}  // namespace
