// The application log: line format, the length limit, rotation and a failed rotation.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "app/app_log.h"
#include "tests/app/test_folder.h"

// Each test logs into its own temporary folder, and TearDown unsets the folder by passing nullptr.
struct LogFixture : ::testing::Test {
    TestFolder folder;
    void SetUp() override { AppLogSetFolder(folder.path.c_str()); }
    void TearDown() override { AppLogSetFolder(nullptr); }
};

TEST_F(LogFixture, EachLineHasTheTimeStampAndALineFeed) {
    // The regex must match the whole file: exactly two lines, each a bracketed date and time, a
    // space, the text and a line feed.
    AppLog("Starting Kestrune %d.%d.%d.%d.", 1, 2, 3, 4);
    AppLog("Client successfully disconnected.");
    std::string text = folder.read("app.log");
    EXPECT_TRUE(std::regex_match(text, std::regex("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] Starting Kestrune 1\\.2\\.3\\.4\\.\n"
                                                  "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] Client successfully disconnected\\.\n")))
        << text;
}

TEST_F(LogFixture, TooLongAndEmptyLinesAreDropped) {
    // 22 bytes of time stamp leave room for 2024 bytes of text, its line feed and the NUL.
    std::string fits(2024, 'a'), too_long(2025, 'b');
    AppLog("%s", fits.c_str());
    AppLog("%s", too_long.c_str());
    AppLog("%s", "");
    std::string text = folder.read("app.log");
    // The one line kept is 22 + 2024 + 1 = 2047 bytes, and with the NUL it fills 2048. The
    // 2025-byte line and the empty line add nothing.
    EXPECT_EQ(text.size(), 22u + 2024u + 1u);
    EXPECT_EQ(text.find('b'), std::string::npos);
}

// An empty folder string turns logging off: neither a line nor a rotation puts text into app.log.
TEST(AppLog, NothingIsWrittenWithoutASettingsFolder) {
    TestFolder folder;
    AppLogSetFolder("");
    AppLog("lost");
    AppLogRotate();
    EXPECT_EQ(folder.read("app.log"), "");
}

// Rotation moves app.log to app.old.log, and the next line starts a new app.log.
TEST_F(LogFixture, RotationKeepsThePreviousLog) {
    AppLog("first run");
    AppLogRotate();
    AppLog("second run");
    EXPECT_NE(folder.read("app.old.log").find("] first run\n"), std::string::npos);
    std::string now = folder.read("app.log");
    EXPECT_EQ(now.find("first run"), std::string::npos);
    EXPECT_NE(now.find("] second run\n"), std::string::npos);
    // A second rotation replaces the old log.
    AppLogRotate();
    EXPECT_NE(folder.read("app.old.log").find("second run"), std::string::npos);
}

// When the move fails, the old text is not kept anywhere. The new log holds one error line with
// the failure code in parentheses.
TEST_F(LogFixture, AFailedRotationTruncatesTheLogAndSaysWhy) {
    AppLog("kept nowhere");
    // A folder named app.old.log cannot be replaced by a file.
    ASSERT_TRUE(CreateDirectoryA(folder.file("app.old.log").c_str(), nullptr));
    AppLogRotate();
    std::string text = folder.read("app.log");
    EXPECT_EQ(text.find("kept nowhere"), std::string::npos);
    EXPECT_TRUE(std::regex_match(text, std::regex("\\[[^\\]]+\\] \\[ERROR\\] Unable to move app\\.log -> app\\.old\\.log "
                                                  "\\(\\d+\\)\\. Truncating app\\.log\\.\n")))
        << text;
}
