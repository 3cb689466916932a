// The session model's own operations: ids, configurations, strings, the window title and the way
// out to the Output window and the event clients.
#include <string.h>

#include <string>

#include "session/model/session_ids.h"
#include "session/model/session_text.h"
#include "session_fixture.h"

TEST(SessionIds, NeverZeroAndWrapToOne) {
    // Setting the counter to 0 makes the next id 1. The later case shows that after 0xFFFFFFFF the
    // sequence wraps to 1, skipping 0.
    SessionIdCounterSet(0);
    EXPECT_EQ(SessionNewId(), 1u);
    EXPECT_EQ(SessionNewId(), 2u);
    SessionIdCounterSet(0xFFFFFFFEu);
    EXPECT_EQ(SessionNewId(), 0xFFFFFFFFu);
    EXPECT_EQ(SessionNewId(), 1u);
    EXPECT_EQ(SessionNewId(), 2u);
}

using SessionConfigTest = SessionTest;

TEST_F(SessionConfigTest, AddFillsDefaultsAndLeavesTheCurrentIndex) {
    app->current_config = 0;
    SessionConfig* first = SessionConfigAdd(app);
    ASSERT_NE(first, nullptr);
    // The id is copied now because the next add may reallocate the array and leave first dangling.
    u32 first_id = first->id;
    SessionConfig* second = SessionConfigAdd(app);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(app->config_count, 2);
    EXPECT_EQ(app->current_config, 0);
    EXPECT_EQ(second, &app->configs[1]);
    EXPECT_EQ(second->name, nullptr);
    EXPECT_EQ(second->command, nullptr);
    EXPECT_EQ(second->arguments, nullptr);
    EXPECT_EQ(second->working_directory, nullptr);
    EXPECT_EQ(second->environment, nullptr);
    EXPECT_EQ(second->derived_directory, nullptr);
    EXPECT_EQ(second->inherit_environment, 0);
    // A new record has every string null, does not inherit the environment, and breaks at the
    // nominal entry.
    EXPECT_EQ(second->break_at_nominal_entry, 1);
    EXPECT_NE(second->id, 0u);
    EXPECT_NE(second->id, first_id);
    EXPECT_EQ(app->configs[0].id, first_id);  // the first record survived the reallocation
}

// Deleting the current configuration: what is left, which one is current, what is returned.
TEST_F(SessionConfigTest, DeleteCurrentTable) {
    // Each configuration is named by one letter in creation order, so left reads the remaining
    // names in array order.
    struct Case {
        i32 count;
        i32 current;
        const char* left;      // names left, in order
        i32 new_current;
        const char* returned;  // name of the returned record; null = null
    };
    // Deleting 'a' of "abc" with index 0 current shifts b and c down, so index 0 now holds b.
    // Deleting the last one leaves a null array and a null result.
    const Case cases[] = {
        {1, 0, "", 0, nullptr},
        {3, 2, "ab", 1, "b"},  // the last one while current: the new last one is current
        {3, 0, "bc", 0, "b"},
        {3, 1, "ac", 1, "c"},
        {2, 1, "a", 0, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " configurations, current " << c.current);
        // Freeing everything first keeps each case independent of the one before.
        SessionConfigFreeAll(app);
        for (i32 i = 0; i < c.count; i++) {
            SessionConfig* config = SessionConfigAdd(app);
            char name[2] = {static_cast<char>('a' + i), 0};
            ReplaceString(&config->name, name);
            ReplaceString(&config->command, "C:\\dir\\app.exe");
            // Each record is given a derived directory, so deletion meets records whose strings
            // are all set.
            SessionConfigDeriveDir(config);
        }
        app->current_config = c.current;
        SessionConfig* returned = SessionConfigDeleteCurrent(app);
        std::string left;
        for (i32 i = 0; i < app->config_count; i++) left += app->configs[i].name;
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(app->current_config, c.new_current);
        if (c.returned) {
            ASSERT_NE(returned, nullptr);
            EXPECT_STREQ(returned->name, c.returned);
            // The returned pointer is the element at the new current index.
            EXPECT_EQ(returned, &app->configs[app->current_config]);
        } else {
            EXPECT_EQ(returned, nullptr);
            EXPECT_EQ(app->configs, nullptr);
            EXPECT_EQ(app->config_count, 0);
        }
    }
    SessionConfigFreeAll(app);
    // Deleting with no configurations returns null and leaves the count at 0.
    EXPECT_EQ(SessionConfigDeleteCurrent(app), nullptr);
    EXPECT_EQ(app->config_count, 0);
}

TEST(SessionConfigDeriveDir, FolderOfTheCommand) {
    struct Case {
        const char* command;
        const char* derived;  // null = none
    };
    // The folder is cut at the last '\' when there is one; only otherwise is '/' used. That is why
    // "C:/a\b/app.exe" gives "C:/a". A leading '\' gives an empty string, while no separator at
    // all gives null.
    const Case cases[] = {
        {"C:\\dir\\app.exe", "C:\\dir"},
        {"C:/dir/app.exe", "C:/dir"},
        {"app.exe", nullptr},
        {nullptr, nullptr},
        {"C:/a\\b/app.exe", "C:/a"},  // a '\' wins over a later '/'
        {"\\app.exe", ""},
        {"Z:\\work\\deep\\dir\\x.exe", "Z:\\work\\deep\\dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command ? c.command : "(null)");
        SessionConfig config{};
        // The stale value shows that derivation replaces, or clears to null, whatever was there
        // before.
        config.derived_directory = SessionCopyString("stale");
        ReplaceString(&config.command, c.command);
        SessionConfigDeriveDir(&config);
        if (c.derived) {
            ASSERT_NE(config.derived_directory, nullptr);
            EXPECT_STREQ(config.derived_directory, c.derived);
        } else {
            EXPECT_EQ(config.derived_directory, nullptr);
        }
        SessionConfigFreeStrings(&config);
    }
}

TEST(ReplaceString, TakesACopyEvenOfItsOwnText) {
    char* text = SessionCopyString("C:\\dir\\app.exe");
    // ReplaceString copies before freeing, so its own text or a tail of it can be passed. text + 7
    // skips the 7 characters of "C:\dir\".
    ReplaceString(&text, text);
    EXPECT_STREQ(text, "C:\\dir\\app.exe");
    ReplaceString(&text, text + 7);
    EXPECT_STREQ(text, "app.exe");
    ReplaceString(&text, nullptr);
    EXPECT_EQ(text, nullptr);
}

using WindowTitleTest = SessionTest;

TEST_F(WindowTitleTest, NameStarAndConfigurationName) {
    struct Case {
        const char* session_path;
        const char* command;  // of the one configuration; null = no configuration
        const char* name;
        u8 modified;
        const char* title;
    };
    // The name shown is the session path's part after its last '\'. When the path has no '\', the
    // command's part after its last '\' is used, and failing both the name is "Untitled". A '*'
    // marks modified, and " (name)" appears only for a non-empty name. A command with only '/'
    // therefore gives "Untitled".
    const Case cases[] = {
        {"", nullptr, nullptr, 0, "Untitled - Kestrune"},
        {"", nullptr, nullptr, 1, "Untitled* - Kestrune"},
        {"C:\\s\\proj.kstr", "C:\\x\\app.exe", "Release", 1, "proj.kstr* (Release) - Kestrune"},
        {"", "C:\\x\\app.exe", nullptr, 0, "app.exe - Kestrune"},
        {"", "C:\\x\\app.exe", "", 0, "app.exe - Kestrune"},
        {"", "app.exe", nullptr, 0, "Untitled - Kestrune"},          // a command without '\'
        {"proj.kstr", "C:\\x\\app.exe", nullptr, 0, "app.exe - Kestrune"},  // a path without '\'
        {"", "C:/x/app.exe", "Debug", 0, "Untitled (Debug) - Kestrune"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SessionConfigFreeAll(app);
        strcpy(app->session_path, c.session_path);
        app->modified = c.modified;
        if (c.command) {
            SessionConfig* config = SessionConfigAdd(app);
            ReplaceString(&config->command, c.command);
            ReplaceString(&config->name, c.name);
        }
        char title[4096];
        u32 length = AppFormatWindowTitle(app, title, sizeof(title));
        EXPECT_STREQ(title, c.title);
        // The returned length is the full title length, without the terminator.
        EXPECT_EQ(length, strlen(c.title));
    }
}

TEST_F(WindowTitleTest, ShortBufferIsCutNotOverrun) {
    strcpy(app->session_path, "C:\\s\\a-rather-long-session-name.kstr");
    char title[16];
    memset(title, 'x', sizeof(title));
    // Only 8 of the 16 bytes are offered. The title is cut to 7 characters plus the terminator,
    // while the return value stays the full length.
    u32 length = AppFormatWindowTitle(app, title, 8);
    EXPECT_EQ(length, strlen("a-rather-long-session-name.kstr - Kestrune"));
    EXPECT_STREQ(title, "a-rathe");
    // The untouched 'x' at index 8 shows nothing was written past the given size.
    EXPECT_EQ(title[8], 'x');
}

TEST_F(WindowTitleTest, CurrentIndexOutsideTheArrayReadsAsNoConfiguration) {
    SessionConfig* config = SessionConfigAdd(app);
    ReplaceString(&config->command, "C:\\x\\app.exe");
    ReplaceString(&config->name, "Release");
    // Index 5 with only one record: neither its command nor its name may reach the title.
    app->current_config = 5;
    char title[64];
    AppFormatWindowTitle(app, title, sizeof(title));
    EXPECT_STREQ(title, "Untitled - Kestrune");
}

using SessionOutputTest = SessionTest;

TEST_F(SessionOutputTest, LongMessagesArriveWhole) {
    std::string path(5000, 'p');
    // The 5000-character path checks that formatting delivers a long message whole. The nonzero
    // stamp flag appears as the recorder's prefix.
    SessionOutputPrintf(app, 1, "Unable to open %s\n", path.c_str());
    SessionOutputPrintf(app, 0, "[OK] Process ID: %u\n", 1234u);
    ASSERT_EQ(hooks.output.size(), 2u);
    EXPECT_EQ(hooks.output[0], "[stamp] Unable to open " + path + "\n");
    EXPECT_EQ(hooks.output[1], "[OK] Process ID: 1234\n");
}

using SessionEventTest = SessionTest;

static u32 ReadU32(const std::vector<u8>& bytes, size_t at) {
    u32 value = 0;
    // Reads in host byte order, which on little-endian Windows targets matches the payload's
    // little-endian fields.
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

static u16 ReadU16(const std::vector<u8>& bytes, size_t at) {
    u16 value = 0;
    memcpy(&value, bytes.data() + at, 2);
    return value;
}

TEST_F(SessionEventTest, PayloadsAreLittleEndianFields) {
    SessionSendEventU32(app, kSessionEventBreakpointAdded, 0x01020304u);
    SessionSendSourceShown(app, "Z:\\src\\main.c", 42, kShownStepOver);
    SessionSendDebugOutput(app, "hello\n", 6);
    ASSERT_EQ(hooks.events.size(), 3u);

    EXPECT_EQ(hooks.events[0].code, 602);
    // 0x01020304 arrives least significant byte first.
    EXPECT_EQ(hooks.events[0].payload, (std::vector<u8>{4, 3, 2, 1}));

    const std::vector<u8>& shown = hooks.events[1].payload;
    EXPECT_EQ(hooks.events[1].code, 200);
    // Layout: a u16 path length, the 13 path bytes without a terminator, a u32 line and a u16
    // reason code.
    ASSERT_EQ(shown.size(), 2u + 13 + 4 + 2);
    EXPECT_EQ(ReadU16(shown, 0), 13);
    EXPECT_EQ(std::string(shown.begin() + 2, shown.begin() + 15), "Z:\\src\\main.c");
    EXPECT_EQ(ReadU32(shown, 15), 42u);
    // kShownStepOver is expected to be written as 8.
    EXPECT_EQ(ReadU16(shown, 19), 8);

    EXPECT_EQ(hooks.events[2].code, 800);
    // Debug output is a u16 length followed by exactly that many bytes.
    EXPECT_EQ(hooks.events[2].payload, (std::vector<u8>{6, 0, 'h', 'e', 'l', 'l', 'o', '\n'}));
}

TEST_F(SessionEventTest, OverlongTextsAreCutToOneMessage) {
    std::string text(20000, 't');
    SessionSendDebugOutput(app, text.data(), text.size());
    SessionSendSourceShown(app, text.c_str(), 7, kShownBreakIn);
    ASSERT_EQ(hooks.events.size(), 2u);
    const std::vector<u8>& output = hooks.events[0].payload;
    ASSERT_EQ(output.size(), kSessionEventPayloadMax);
    // Output is capped at kSessionEventPayloadMax bytes in total, so the length field holds two
    // fewer.
    EXPECT_EQ(ReadU16(output, 0), kSessionEventPayloadMax - 2);
    const std::vector<u8>& shown = hooks.events[1].payload;
    ASSERT_EQ(shown.size(), kSessionEventPayloadMax);
    u16 length = ReadU16(shown, 0);
    // The path is cut so that its 2-byte length, the path and the 6 bytes of line and reason fill
    // one payload exactly. kShownBreakIn is expected as 12.
    EXPECT_EQ(2u + length + 6, kSessionEventPayloadMax);
    EXPECT_EQ(ReadU32(shown, 2 + length), 7u);  // the fields after the path are whole
    EXPECT_EQ(ReadU16(shown, 6 + length), 12);
}
