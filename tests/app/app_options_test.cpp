// Command-line options read by position, and the settings folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_options.h"
#include "tests/app/test_folder.h"

// A program name is prepended as argv[0], so a target_index counts the given arguments from 1. The
// argv pointers point into args, which lives until the parse is done.
static AppOptions parse(std::vector<std::string> args) {
    args.insert(args.begin(), "kestrune.exe");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    AppOptions options;
    AppParseOptions((int)argv.size(), argv.data(), &options);
    return options;
}

// A folder that does not exist yields an empty settings_folder. A --settings with no value leaves
// it empty and takes no target.
TEST(AppOptions, SettingsFolderMustExistAndLosesOneTrailingSeparator) {
    TestFolder folder;
    EXPECT_EQ(std::string(parse({"--settings", folder.path}).settings_folder), folder.path);
    EXPECT_EQ(std::string(parse({"--settings", folder.path + "\\"}).settings_folder), folder.path);
    EXPECT_EQ(std::string(parse({"--settings", folder.path + "/"}).settings_folder), folder.path);
    EXPECT_EQ(std::string(parse({"--settings", folder.path + "\\missing"}).settings_folder), "");
    AppOptions none = parse({"--settings"});
    EXPECT_EQ(none.settings_folder[0], 0);
    EXPECT_EQ(none.target_index, -1);
}

TEST(AppOptions, ServerNameOfAtMost64Characters) {
    EXPECT_EQ(std::string(parse({"--servername", std::string(64, 'n')}).server_name), std::string(64, 'n'));
    // A 65-character name is refused whole, not cut to 64.
    EXPECT_EQ(std::string(parse({"--servername", std::string(65, 'n')}).server_name), "");
    // Only in this order: --settings first, then --servername.
    TestFolder folder;
    // Positions: kestrune.exe 0, --settings 1, the folder 2, --servername 3, kst 4, -g 5, prog 6,
    // so the target is 6.
    AppOptions both = parse({"--settings", folder.path, "--servername", "kst", "-g", "prog"});
    EXPECT_EQ(std::string(both.server_name), "kst");
    EXPECT_EQ(both.target_index, 6);
    // Positions: --servername 1, kst 2, --settings 3. --servername is read here, but --settings is
    // no longer taken as an option, so it becomes the target at 3.
    AppOptions reversed = parse({"--servername", "kst", "--settings", folder.path});
    EXPECT_EQ(reversed.settings_folder[0], 0);
    EXPECT_EQ(reversed.target_index, 3);  // "--settings" is taken as the target
}

// -g and -q may repeat in any order. The first other argument is the target, and nothing after it
// is read as a flag: in {-x, -g} go stays 0.
TEST(AppOptions, FlagsThenTheTarget) {
    struct {
        std::vector<std::string> args;
        u8 go, quit;
        i32 target;
    } table[] = {
        {{"-g", "app"}, 1, 0, 2},
        {{"-q"}, 0, 1, -1},
        {{"-q", "-g", "-q", "app", "-g"}, 1, 1, 4},
        {{"-x", "-g"}, 0, 0, 1},  // not -g or -q: the target
        {{}, 0, 0, -1},
    };
    for (const auto& row : table) {
        AppOptions o = parse(row.args);
        EXPECT_EQ(o.go, row.go);
        EXPECT_EQ(o.quit, row.quit);
        EXPECT_EQ(o.target_index, row.target);
    }
}

// Without --settings, a folder ending in \kestrune is chosen and exists after the call, as
// GetFileAttributesA shows. The return value is the path's length.
TEST(AppOptions, SettingsFolderFallsBackToTheRoamingFolder) {
    TestFolder folder;
    AppOptions given = parse({"--settings", folder.path});
    char out[kOptionsFolderSize];
    EXPECT_EQ(AppChooseSettingsFolder(&given, out), folder.path.size());
    EXPECT_EQ(std::string(out), folder.path);
    AppOptions none = parse({});
    u32 n = AppChooseSettingsFolder(&none, out);
    ASSERT_GT(n, 0u);
    std::string roaming(out);
    EXPECT_EQ(roaming.substr(roaming.size() - 9), "\\kestrune");
    EXPECT_NE(GetFileAttributesA(out), INVALID_FILE_ATTRIBUTES);
}
