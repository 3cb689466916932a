// The debuggee writes tens of thousands of lines and two texts of about 64 KB while the UI side is
// slow to take them: every text arrives, in order and undamaged.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "engine_test_support.h"

static std::string long_text(unsigned int length, char salt) {
    std::string text(length, ' ');
    for (unsigned int i = 0; i < length; i++) text[i] = static_cast<char>('a' + (i * 7 + static_cast<unsigned>(salt)) % 26);
    return text;
}

// The texts of a run of win_output.exe with the given line count, when the UI waits `lag_ms` before
// it takes the first event.
static std::vector<std::string> output_of_run(int lines, DWORD lag_ms) {
    DebugRun run;
    std::string exe = debuggee_path("win_output.exe");
    std::string arguments = std::to_string(lines);
    std::vector<std::string> texts;
    if (run.launch(exe.c_str(), arguments.c_str()) != 0) return texts;
    if (engine_continue_execution(run.state) != 0) return texts;
    Sleep(lag_ms);  // the target fills the rings meanwhile and has to wait for the UI
    // Wine delivers about 250 debug events a second: 20,000 lines take more than a minute.
    if (run.wait_for(kEventProcessExited, 240000) < 0) return texts;
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) texts.push_back(e->text);
    return texts;
}

TEST(OutputFlow, EveryLineInOrderWhenTheUiLagsBehind) {
    const int kLines = 20000;
    std::vector<std::string> texts = output_of_run(kLines, 1500);
    ASSERT_EQ(texts.size(), static_cast<size_t>(kLines + 4));
    EXPECT_EQ(texts[0], "%s%s%n%x %p %% directives\n");
    char expected[32];
    int wrong = 0;
    for (int i = 0; i < kLines; i++) {
        snprintf(expected, sizeof(expected), "line %05d\n", i);
        if (texts[1 + i] != expected && wrong++ < 5) ADD_FAILURE() << "text " << 1 + i << ": " << texts[1 + i];
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(texts[kLines + 1], long_text(65000, 'x'));
    EXPECT_EQ(texts[kLines + 2], long_text(65534, 'y'));
    EXPECT_EQ(texts[kLines + 3], "%n%n%n%s end\n");
}

// Texts of a megabyte and more arrive whole up to the 4 MiB cap, in pieces the UI joins; a longer
// one is cut there and says so, with its whole length.
TEST(OutputFlow, LongTextsArriveWholeUpToTheCapAndACutOneSaysSo) {
    const unsigned int lengths[] = {1048575, 1500000, 4194303, 4194304, 5000000};
    DebugRun run;
    std::string arguments;
    for (unsigned int length : lengths) arguments += std::to_string(length) + " ";
    ASSERT_EQ(run.launch(debuggee_path("engine_long_output.exe").c_str(), arguments.c_str()), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_GE(run.wait_for(kEventProcessExited, 120000), 0);
    std::string all;
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) all += e->text;
    std::string expected;
    for (unsigned int length : lengths) {
        std::string text(length, ' ');
        for (unsigned int i = 0; i < length; i++) text[i] = static_cast<char>('a' + (i * 7 + 3) % 26);
        if (length > 4194304) text = text.substr(0, 4194304) + "... [cut: 4194304 of 5000000 characters shown]\n";
        expected += text + "|\n";
    }
    EXPECT_EQ(all.size(), expected.size());
    size_t differs = 0;
    while (differs < all.size() && differs < expected.size() && all[differs] == expected[differs]) differs++;
    EXPECT_EQ(differs, expected.size()) << "first difference at " << differs << ": "
                                        << all.substr(differs > 20 ? differs - 20 : 0, 80);
}
