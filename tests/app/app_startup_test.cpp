// Start-up's decisions: the target named on the command line (a session file or a program, ".exe" tried after the name), and the program's arguments
// joined into one command line.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/app_main.h"
#include "app/app_options.h"
#include "session/files/session_file.h"
#include "tests/app/app_fixture.h"
#include "tests/app/test_folder.h"

namespace {

// The pointers point into the strings of args, so args is taken by reference and must outlive the
// vector this returns.
std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    return argv;
}

// Splits a command line as the target's runtime does.
std::vector<std::string> Split(const char* text) {
    // A program name goes first because CommandLineToArgvW parses its first token by other rules,
    // and index 0 is skipped below. Characters are widened byte by byte and narrowed back by
    // truncation, which is enough for these ASCII rows.
    std::wstring wide = L"prog.exe ";
    for (const char* p = text; *p; p++) wide += (wchar_t)(unsigned char)*p;
    int count = 0;
    wchar_t** parts = CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::string> out;
    for (int i = 1; i < count; i++) {
        std::string s;
        for (const wchar_t* p = parts[i]; *p; p++) s += (char)*p;
        out.push_back(s);
    }
    // CommandLineToArgvW's array is freed with LocalFree.
    LocalFree(parts);
    return out;
}

// Each row must join to exactly the text shown and split back into the same arguments. For
// example, "b c" and "" are quoted, and x"y becomes x\"y.
TEST(JoinArguments, TheTargetGetsBackTheArgumentsItWasGiven) {
    struct {
        std::vector<std::string> args;
        const char* joined;
    } table[] = {
        {{"a", "b c", "", "x\"y"}, "a \"b c\" \"\" x\\\"y"},
        {{"C:\\my dir\\"}, "\"C:\\my dir\\\\\""},  // a trailing backslash inside quotes is doubled
        {{"a\\\"b"}, "a\\\\\\\"b"},                // backslashes before a quote are doubled
        {{"tab\there"}, "\"tab\there\""},
        {{"a\"\"b"}, "a\\\"\\\"b"},
        {{"C:\\dir\\file"}, "C:\\dir\\file"},  // backslashes elsewhere stay as they are
    };
    for (auto& row : table) {
        std::vector<char*> argv = Argv(row.args);
        char* joined = AppJoinArguments((int)argv.size(), argv.data());
        ASSERT_NE(joined, nullptr);
        EXPECT_STREQ(joined, row.joined);
        EXPECT_EQ(Split(joined), row.args) << joined;
        free(joined);
    }
    // With no arguments there is no text at all: the result is nullptr.
    EXPECT_EQ(AppJoinArguments(0, nullptr), nullptr);
}

using CommandLineTarget = AppTest;

// A failed ASSERT_NE returns from this void helper before it writes.
void WriteFile(const std::string& path, const void* bytes, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes, 1, size, f);
    fclose(f);
}

TEST_F(CommandLineTarget, AProgramBecomesAConfigurationWithItsArguments) {
    TestFolder folder;
    WriteFile(folder.file("app.exe"), "MZ\x90\x00", 4);
    std::vector<std::string> args = {"kestrune.exe", "-g", folder.file("app"), "a", "b c", "", "x\"y"};
    std::vector<char*> argv = Argv(args);
    ASSERT_EQ(AppOpenTarget(app, (int)argv.size(), argv.data(), 2), kOpenedProgram);
    ASSERT_EQ(app->config_count, 1);
    SessionConfig* c = &app->configs[0];
    EXPECT_STREQ(c->command, folder.file("app.exe").c_str());
    EXPECT_STREQ(c->arguments, "a \"b c\" \"\" x\\\"y");
    EXPECT_STREQ(c->derived_directory, folder.path.c_str());
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_STREQ(c->working_directory, current);
    // Without arguments there is no arguments text.
    std::vector<std::string> bare = {"kestrune.exe", folder.file("app.exe")};
    std::vector<char*> bare_argv = Argv(bare);
    // A second call adds configs[1] beside the first rather than replacing it.
    ASSERT_EQ(AppOpenTarget(app, 2, bare_argv.data(), 1), kOpenedProgram);
    EXPECT_EQ(app->configs[1].arguments, nullptr);
}

// A session with one configuration is written with SessionFileWrite, then cleared with
// SessionReset, so a count of 1 afterwards can only come from the file. The trailing "ignored"
// argument adds no arguments.
TEST_F(CommandLineTarget, ASessionFileIsLoadedAndItsArgumentsIgnored) {
    TestFolder folder;
    SessionConfig* c = SessionConfigAdd(app);
    c->command = strdup("Z:\\x\\prog.exe");
    SessionImage image = {};
    ASSERT_TRUE(SessionFileWrite(app, &image));
    WriteFile(folder.file("proj.kstr"), image.data, image.size);
    SessionImageFree(&image);
    SessionReset(app);
    std::vector<std::string> args = {"kestrune.exe", folder.file("proj.kstr"), "ignored"};
    std::vector<char*> argv = Argv(args);
    ASSERT_EQ(AppOpenTarget(app, 3, argv.data(), 1), kOpenedSession);
    EXPECT_STREQ(app->session_path, folder.file("proj.kstr").c_str());
    ASSERT_EQ(app->config_count, 1);
    EXPECT_STREQ(app->configs[0].command, "Z:\\x\\prog.exe");
    EXPECT_EQ(app->configs[0].arguments, nullptr);
}

// A missing program still gets a configuration with its full path and the quoted arguments. A
// session file that cannot be opened gets none. A name that exists but is not a program is
// accepted without any output.
TEST_F(CommandLineTarget, AMissingProgramIsKeptAsAskedAndSaidOnTheOutput) {
    TestFolder folder;
    WriteFile(folder.file("short.bin"), "KS", 2);
    struct {
        std::string name;
        bool session;  // a session file makes no configuration
        bool said;
    } rows[] = {
        {folder.file("missing"), false, true},
        {folder.file("sub\\gone.exe"), false, true},
        {folder.file("short.bin"), false, false},  // there, but no program: starting it says why
        {"-x", false, true},
        {folder.file("lost.kstr"), true, true},
    };
    for (auto& row : rows) {
        SessionReset(app);
        hooks.output.clear();
        std::vector<std::string> args = {"kestrune.exe", row.name, "arg one"};
        std::vector<char*> argv = Argv(args);
        // For example, short.bin has session false and said false, so kOpenedProgram is expected;
        // lost.kstr gives kOpenedSessionFailed.
        AppTarget expected = row.session ? kOpenedSessionFailed : row.said ? kOpenedProgramMissing : kOpenedProgram;
        EXPECT_EQ(AppOpenTarget(app, 3, argv.data(), 1), expected) << row.name;
        if (row.session) {
            EXPECT_EQ(app->config_count, 0);
            ASSERT_EQ(hooks.output.size(), 1u);
            EXPECT_NE(hooks.output[0].find("Unable to open the session file \"" + row.name + "\""), std::string::npos)
                << hooks.output[0];
            continue;
        }
        ASSERT_EQ(app->config_count, 1) << row.name;
        char full[MAX_PATH];
        // The expected command is the name resolved against the current directory with no ".exe"
        // added, even for "-x".
        GetFullPathNameA(row.name.c_str(), MAX_PATH, full, nullptr);
        EXPECT_STREQ(app->configs[0].command, full);
        EXPECT_STREQ(app->configs[0].arguments, "\"arg one\"");
        ASSERT_EQ(hooks.output.size(), row.said ? 1u : 0u) << row.name;
        if (row.said) {
            EXPECT_NE(hooks.output[0].find(std::string("The program \"") + full + "\" named on the command line does not exist"),
                      std::string::npos)
                << hooks.output[0];
        }
    }
}

// The file starts with "KSTR" but does not load, which gives a different message from a file that
// cannot be opened.
TEST_F(CommandLineTarget, ASessionFileThatDoesNotLoadIsSaid) {
    TestFolder folder;
    WriteFile(folder.file("bad.kstr"), "KSTR\xff\xff\xff\xff", 8);
    std::vector<std::string> args = {"kestrune.exe", folder.file("bad.kstr")};
    std::vector<char*> argv = Argv(args);
    EXPECT_EQ(AppOpenTarget(app, 2, argv.data(), 1), kOpenedSessionFailed);
    ASSERT_EQ(hooks.output.size(), 1u);
    EXPECT_NE(hooks.output[0].find("Unable to load the session file"), std::string::npos) << hooks.output[0];
}

}  // namespace
