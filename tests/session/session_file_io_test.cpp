// Session files on disk: saving whole or not at all, loading with its failures, the recent-sessions
// list, and the questions asked before a session is replaced.
#include <windows.h>

#include <ctype.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/breakpoints/breakpoint_operations.h"
#include "session/files/session_file.h"
#include "session/model/session_text.h"
#include "session_file_sample.h"
#include "session_fixture.h"

namespace {

std::vector<u8> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Removes a folder with the files and folders in it.
void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = folder + "\\" + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
            else DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

std::vector<std::string> RecentPaths(const Settings* settings) {
    std::vector<std::string> paths;
    for (const RecentSession* node = settings->recent_sessions; node; node = node->next) {
        paths.push_back(node->path);
        if (node->next) EXPECT_EQ(node->next->previous, node);
    }
    return paths;
}

class SessionDiskTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        hooks.loader_works = true;
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "kestrune_session_" + std::to_string(GetCurrentProcessId()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        RemoveTree(folder);
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        char full[MAX_PATH];
        ASSERT_NE(GetFullPathNameA(folder.c_str(), MAX_PATH, full, nullptr), 0u);
        folder = full;
    }
    void TearDown() override {
        RemoveTree(folder);
        SessionTest::TearDown();
    }
    void Name(const std::string& path) { snprintf(app->session_path, kSessionPathSize, "%s", path.c_str()); }

    std::string folder;
};

TEST_F(SessionDiskTest, SaveWritesTheWholeFileAndLoadReadsItBack) {
    FillSampleSession(app);
    const std::string path = folder + "\\project.kstr";
    Name(path);
    ASSERT_TRUE(SessionSave(app));
    EXPECT_EQ(ReadBytes(path), SampleSessionFile().bytes);
    EXPECT_EQ(app->modified, 0);
    EXPECT_EQ(RecentPaths(settings), (std::vector<std::string>{path}));
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"project.kstr"}));  // no temporary file left

    // Saved again over the old file.
    BreakpointNewAddress(app, 0x1000, nullptr);
    app->modified = 1;
    ASSERT_TRUE(SessionSave(app));
    std::vector<u8> second = ReadBytes(path);
    EXPECT_EQ(second, WriteSessionBytes(app));
    EXPECT_NE(second, SampleSessionFile().bytes);

    SessionReset(app);
    EXPECT_EQ(app->breakpoints.count, 0);
    // A relative path names the session by its full path.
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    bool loaded = SessionLoad(app, "project.kstr");
    SetCurrentDirectoryA(current);
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(app->session_path, path.c_str());
    EXPECT_EQ(app->modified, 0);
    EXPECT_EQ(app->breakpoints.count, 9);
    EXPECT_EQ(WriteSessionBytes(app), second);
    EXPECT_EQ(RecentPaths(settings), (std::vector<std::string>{path}));
}

// A save that fails leaves the old file as it was, reports the failure and keeps the session
// modified: whether the temporary file cannot be made or the old file cannot be replaced.
TEST_F(SessionDiskTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
    const std::string path = folder + "\\kept.kstr";
    const std::vector<u8> old = {'K', 'S', 'T', 'R', 'o', 'l', 'd'};
    FillSampleSession(app);

    app->session_path[0] = 0;
    EXPECT_FALSE(SessionSave(app));  // unnamed

    Name(folder + "\\missing\\kept.kstr");
    EXPECT_FALSE(SessionSave(app));
    EXPECT_EQ(app->modified, 1);
    ASSERT_EQ(hooks.output.size(), 1u);
    EXPECT_EQ(hooks.output[0], "[stamp] Unable to save the session to " + folder + "\\missing\\kept.kstr (error 3).\n");

    // The temporary file's name is taken by a folder.
    WriteBytes(path, old);
    Name(path);
    const std::string temporary = path + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
    ASSERT_TRUE(CreateDirectoryA(temporary.c_str(), nullptr));
    EXPECT_FALSE(SessionSave(app));
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(app->modified, 1);
    RemoveDirectoryA(temporary.c_str());

    // The old file is open in a program that lets nobody delete it: it cannot be replaced, and the
    // temporary file goes away.
    HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(SessionSave(app));
    CloseHandle(holder);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(app->modified, 1);
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"kept.kstr"}));
    EXPECT_TRUE(RecentPaths(settings).empty());
    EXPECT_EQ(hooks.output.size(), 3u);
}

TEST_F(SessionDiskTest, LoadFailuresResetTheSession) {
    const std::string missing = folder + "\\missing.kstr";
    FillSampleSession(app);
    EXPECT_FALSE(SessionLoad(app, missing.c_str()));
    EXPECT_EQ(app->breakpoints.count, 0);
    EXPECT_EQ(app->config_count, 0);
    EXPECT_STREQ(app->session_path, "");
    EXPECT_TRUE(RecentPaths(settings).empty());

    // Another file's magic: refused, but it heads the recent list.
    const std::string other = folder + "\\other.kstr";
    WriteBytes(other, {'K', 'S', 'T', 'X', 0, 0, 0, 0});
    FillSampleSession(app);
    EXPECT_FALSE(SessionLoad(app, other.c_str()));
    EXPECT_EQ(app->breakpoints.count, 0);
    EXPECT_EQ(app->source_files.open_list, nullptr);
    EXPECT_EQ(RecentPaths(settings), (std::vector<std::string>{other}));

    // Damaged before anything could be loaded, or too large to hold: refused.
    const std::string stub = folder + "\\stub.kstr";
    WriteBytes(stub, {'K', 'S', 'T', 'R', 9});
    EXPECT_FALSE(SessionLoad(app, stub.c_str()));
    EXPECT_EQ(app->config_count, 0);
    const std::string huge = folder + "\\huge.kstr";
    HANDLE file = CreateFileA(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "KSTR", 4, &written, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(kSessionFileMaxSize) + 1;
    ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
    EXPECT_FALSE(SessionLoad(app, huge.c_str()));
    EXPECT_EQ(RecentPaths(settings), (std::vector<std::string>{other}));
}

// A damaged file loads what it can, stays modified and unnamed (no save can replace the file with less),
// stays on the recent list and says so.
TEST_F(SessionDiskTest, ADamagedFileLoadsItsWholeSectionsAndStaysModifiedAndUnnamed) {
    GoldenFile golden = SampleSessionFile();
    const std::string path = folder + "\\cut.kstr";
    WriteBytes(path, std::vector<u8>(golden.bytes.begin(), golden.bytes.begin() + golden.section_ends[6] + 3));
    ASSERT_TRUE(SessionLoad(app, path.c_str()));
    EXPECT_EQ(app->breakpoints.count, 8);
    EXPECT_STREQ(app->breakpoints.data[1].condition, "value > 1");
    EXPECT_EQ(app->configs[0].environment, nullptr);  // section 8 was cut
    EXPECT_EQ(app->modified, 1);
    EXPECT_STREQ(app->session_path, "");
    EXPECT_FALSE(SessionSave(app));
    EXPECT_EQ(ReadBytes(path), std::vector<u8>(golden.bytes.begin(), golden.bytes.begin() + golden.section_ends[6] + 3));
    EXPECT_EQ(RecentPaths(settings), (std::vector<std::string>{path}));
    ASSERT_GE(hooks.output.size(), 2u);
    EXPECT_EQ(hooks.output[hooks.output.size() - 2], "[stamp] The session file " + path +
                                                         " is damaged; only part of it was loaded (1 configurations, 8 "
                                                         "breakpoints, 2 watches).\n");
    EXPECT_EQ(hooks.output.back(),
              "[stamp] The damaged file is left as it is: the session is unnamed; save it under a new name to keep it.\n");
}

using RecentSessionsTest = SessionDiskTest;

TEST_F(RecentSessionsTest, TenEntriesMostRecentFirstIgnoringCase) {
    std::vector<std::string> paths;
    for (int i = 0; i < 11; i++) {
        paths.push_back(folder + "\\s" + std::to_string(i) + ".kstr");
        SessionRecentTouch(settings, paths.back().c_str());
    }
    std::vector<std::string> expected(paths.rbegin(), paths.rbegin() + 10);  // the oldest dropped
    EXPECT_EQ(RecentPaths(settings), expected);

    // Touching an entry again moves it to the head; touching the head changes nothing.
    SessionRecentTouch(settings, paths[4].c_str());
    expected.erase(expected.begin() + 6);
    expected.insert(expected.begin(), paths[4]);
    EXPECT_EQ(RecentPaths(settings), expected);
    SessionRecentTouch(settings, paths[4].c_str());
    EXPECT_EQ(RecentPaths(settings), expected);

    // The same file in other letters' case, also beyond ASCII, is the same entry.
    std::string upper = paths[7];
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    SessionRecentTouch(settings, upper.c_str());
    expected.erase(std::find(expected.begin(), expected.end(), paths[7]));
    expected.insert(expected.begin(), paths[7]);
    EXPECT_EQ(RecentPaths(settings), expected);
    const std::string accented = folder + "\\\xC3\xA9t\xC3\xA9.kstr";  // "été"
    SessionRecentTouch(settings, accented.c_str());
    SessionRecentTouch(settings, (folder + "\\\xC3\x89T\xC3\x89.KSTR").c_str());  // "ÉTÉ"
    EXPECT_EQ(RecentPaths(settings)[0], accented);
    EXPECT_EQ(RecentPaths(settings)[1], paths[7]);
    EXPECT_EQ(RecentPaths(settings).size(), 10u);
}

TEST_F(RecentSessionsTest, AListLoadedLongerThanTenIsCut) {
    // The settings file may bring any number of entries.
    RecentSession* tail = nullptr;
    std::vector<std::string> paths;
    for (int i = 0; i < 15; i++) {
        RecentSession* node = static_cast<RecentSession*>(calloc(1, sizeof(RecentSession)));
        paths.push_back(folder + "\\old" + std::to_string(i) + ".kstr");
        strcpy(node->path, paths.back().c_str());
        node->previous = tail;
        if (tail) tail->next = node;
        else settings->recent_sessions = node;
        tail = node;
    }
    SessionRecentTouch(settings, paths[12].c_str());
    std::vector<std::string> expected = {paths[12]};
    expected.insert(expected.end(), paths.begin(), paths.begin() + 9);
    EXPECT_EQ(RecentPaths(settings), expected);
    SessionRecentTouch(settings, (folder + "\\new.kstr").c_str());
    EXPECT_EQ(RecentPaths(settings).size(), 10u);
    EXPECT_EQ(RecentPaths(settings)[0], folder + "\\new.kstr");

    // A full path that does not fit an entry would be cut into another file's name: left out.
    std::string long_path = folder + "\\" + std::string(300, 'L') + ".kstr";
    SessionRecentTouch(settings, long_path.c_str());
    EXPECT_EQ(RecentPaths(settings)[0], folder + "\\new.kstr");
}

using SavePromptTest = SessionDiskTest;

// The save prompt: what is asked, what is saved, and whether the caller may go on.
TEST_F(SavePromptTest, DecisionTable) {
    struct Case {
        const char* what;
        bool named;
        bool save_works;          // the file can be written
        u8 auto_save;
        MessageBoxAnswer answer;
        const char* dialog;       // the save dialog's choice (unnamed), "" = cancelled
        bool abandon;             // the result
        bool saved;
        const char* question;     // "" = none asked
    };
    const Case cases[] = {
        {"auto save", true, true, 1, kAnswerCancel, "", false, true, ""},
        {"auto save failing", true, false, 1, kAnswerCancel, "", true, false, ""},
        {"named, yes", true, true, 0, kAnswerYes, "", false, true, "Do you want to save changes to the session a.kstr?"},
        {"named, yes, failing", true, false, 0, kAnswerYes, "", true, false,
         "Do you want to save changes to the session a.kstr?"},
        {"named, no", true, true, 0, kAnswerNo, "", false, false, "Do you want to save changes to the session a.kstr?"},
        {"named, cancel", true, true, 0, kAnswerCancel, "", true, false,
         "Do you want to save changes to the session a.kstr?"},
        {"unnamed, cancel", false, true, 0, kAnswerCancel, "", true, false,
         "Do you want to save changes to the unnamed session?"},
        {"unnamed, no", false, true, 0, kAnswerNo, "", false, false, "Do you want to save changes to the unnamed session?"},
        {"unnamed, yes, no file", false, true, 0, kAnswerYes, "", true, false,
         "Do you want to save changes to the unnamed session?"},
        {"unnamed, yes, a file", false, true, 0, kAnswerYes, "chosen.kstr", false, true,
         "Do you want to save changes to the unnamed session?"},
        {"unnamed, yes, a file that fails", false, false, 0, kAnswerYes, "chosen.kstr", true, false,
         "Do you want to save changes to the unnamed session?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionReset(app);
        hooks = HookRecorder{};
        HookRecorderInstall(&hooks, app);
        FillSampleSession(app);
        hooks.calls.clear();
        std::string place = folder + (c.save_works ? "" : "\\missing");
        std::string path = place + (c.named ? "\\a.kstr" : "\\chosen.kstr");
        DeleteFileA(path.c_str());
        if (c.named) Name(path);
        if (c.dialog[0]) hooks.save_dialog_choice = place + "\\" + c.dialog;
        settings->AutoSaveEnabled = c.auto_save;
        hooks.save_answer = c.answer;

        EXPECT_EQ(SessionPromptSaveChanges(app), c.abandon);
        EXPECT_EQ(hooks.calls.front(), "raise_main_window");
        EXPECT_EQ(GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES, c.saved);
        EXPECT_EQ(app->modified, c.saved ? 0 : 1);
        std::vector<std::string> questions;
        if (c.question[0]) questions.push_back(c.question);
        bool failed = c.answer != kAnswerCancel && c.answer != kAnswerNo && !c.saved &&
                      (c.named || c.dialog[0]);
        if (c.auto_save && !c.saved) failed = true;
        if (failed) questions.push_back("Unable to save the session to " + path + ".");
        EXPECT_EQ(hooks.questions, questions);
        EXPECT_EQ(HookCallCount(hooks, "show_failure"), failed ? 1u : 0u);
        // A session saved under a chosen name keeps it; one that could not be saved stays unnamed.
        if (!c.named) EXPECT_STREQ(app->session_path, c.saved ? path.c_str() : "");
        EXPECT_EQ(HookCallCount(hooks, "retitle_main_window") > 0, !c.named && c.dialog[0]);
    }
    settings->AutoSaveEnabled = 0;
}

TEST_F(SavePromptTest, OpenDialogAsksToSaveThenLoadsAndRetitles) {
    FillSampleSession(app);
    const std::string path = folder + "\\open.kstr";
    Name(path);
    ASSERT_TRUE(SessionSave(app));
    BreakpointNewAddress(app, 0x44, nullptr);
    app->modified = 1;

    // Cancelled at the save question: no dialog.
    hooks.save_answer = kAnswerCancel;
    SessionShowOpenDialog(app);
    EXPECT_EQ(HookCallCount(hooks, "show_open_file_dialog"), 0u);
    EXPECT_EQ(app->breakpoints.count, 9);

    // Not saved, no file chosen: nothing.
    hooks.save_answer = kAnswerNo;
    SessionShowOpenDialog(app);
    ASSERT_EQ(HookCallCount(hooks, "show_open_file_dialog"), 1u);
    EXPECT_EQ(hooks.questions.back(), "Open Session|Kestrune Session Files|*.kstr|260");
    EXPECT_EQ(app->breakpoints.count, 9);

    // A file chosen: loaded without the change and retitled.
    hooks.open_dialog_choice = path;
    hooks.calls.clear();
    SessionShowOpenDialog(app);
    EXPECT_EQ(app->breakpoints.count, 8);
    EXPECT_EQ(app->modified, 0);
    EXPECT_EQ(hooks.calls.back(), "retitle_main_window");

    // A file that does not load leaves the empty session, not retitled afterwards.
    hooks.open_dialog_choice = folder + "\\nothing.kstr";
    hooks.calls.clear();
    SessionShowOpenDialog(app);
    EXPECT_EQ(app->breakpoints.count, 0);
    EXPECT_EQ(HookCallCount(hooks, "retitle_main_window"), 1u);  // only the reset's

    // Without a target, opening by path is a load.
    EXPECT_TRUE(SessionOpenPrompted(app, path.c_str()));
    EXPECT_EQ(app->breakpoints.count, 8);
    EXPECT_FALSE(SessionOpenPrompted(app, (folder + "\\nothing.kstr").c_str()));
}

}  // namespace
