// Files written whole through a temporary file beside them: the temporary files that writers killed half-way
// left go at the file's next write when their process no longer runs, and no other file goes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/utf8.h"
#include "foundation/whole_files.h"

namespace {

// Processes of this test program, made suspended: while held their ids name running processes; once ended
// (and every handle closed) no process has them.
struct HeldProcesses {
    std::vector<PROCESS_INFORMATION> held;
    bool Start(size_t count) {
        wchar_t exe[MAX_PATH];
        if (!GetModuleFileNameW(nullptr, exe, MAX_PATH)) return false;
        for (size_t i = 0; i < count; i++) {
            STARTUPINFOW startup = {};
            startup.cb = sizeof(startup);
            std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_list_tests";
            PROCESS_INFORMATION info = {};
            if (!CreateProcessW(exe, &command[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                                &startup, &info))
                return false;
            held.push_back(info);
        }
        return true;
    }
    DWORD Id(size_t i) const { return held[i].dwProcessId; }
    void EndAll() {
        for (PROCESS_INFORMATION& info : held) {
            TerminateProcess(info.hProcess, 9);
            WaitForSingleObject(info.hProcess, 10000);
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
        }
        held.clear();
    }
    ~HeldProcesses() { EndAll(); }
};

bool ProcessRuns(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return false;
    bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

class LeftoverTemporariesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "kestrune_leftovers_" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(utf8_create_directory(folder.c_str(), nullptr));
    }
    void TearDown() override {
        for (const std::string& name : Names(folder)) {
            std::string path = folder + "\\" + name;
            if (!utf8_delete_file(path.c_str())) {
                for (const std::string& inner : Names(path)) utf8_delete_file((path + "\\" + inner).c_str());
                RemoveDirectoryW(Wide(path).c_str());
            }
        }
        RemoveDirectoryW(Wide(folder).c_str());
    }
    static std::wstring Wide(const std::string& text) {
        std::wstring wide(static_cast<size_t>(wide_length_of_utf8(text.c_str())), L'\0');
        wide_from_utf8(text.c_str(), &wide[0], static_cast<i32>(wide.size()));
        wide.resize(wide.size() - 1);
        return wide;
    }
    // The names in a folder (UTF-8, sorted), "." and ".." left out.
    static std::vector<std::string> Names(const std::string& in) {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((Wide(in) + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            char name[MAX_PATH * 3];
            utf8_from_wide(found.cFileName, static_cast<u32>(wcslen(found.cFileName)) + 1, name, sizeof(name));
            if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) names.push_back(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        std::sort(names.begin(), names.end());
        return names;
    }
    void Touch(const std::string& name) {
        std::string path = folder + "\\" + name;
        HANDLE file = utf8_create_file(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                       nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        DWORD written = 0;
        WriteFile(file, "half", 4, &written, nullptr);
        CloseHandle(file);
    }
    std::string folder;
};

// "Sitzung ü.kstr": a name outside ASCII, whose upper case is "SITZUNG Ü.KSTR".
const char kName[] = "Sitzung \xC3\xBC.kstr";
const char kUpperName[] = "SITZUNG \xC3\x9C.KSTR";

// Beside the file, the temporary files of writers that no longer run go (whatever the case of their names, as
// the file system compares names); a running writer's stays, and so does every name of another form, a folder
// of that form, and such a file of another file or in another folder.
TEST_F(LeftoverTemporariesTest, OnlyTheFilesOfEndedWritersGo) {
    HeldProcesses running, ended;
    ASSERT_TRUE(running.Start(1));
    ASSERT_TRUE(ended.Start(3));
    const std::string gone = std::to_string(ended.Id(0));
    const std::string gone_too = std::to_string(ended.Id(1));
    const std::string gone_folder = std::to_string(ended.Id(2));
    ended.EndAll();
    for (const std::string& id : {gone, gone_too, gone_folder})
        ASSERT_FALSE(ProcessRuns(static_cast<DWORD>(std::stoul(id)))) << id;
    const std::string runs = std::to_string(running.Id(0));
    ASSERT_TRUE(ProcessRuns(running.Id(0)));

    const std::string name = kName;
    const struct {
        std::string file;
        bool removed;
    } cases[] = {
        {name + "." + gone + ".tmp", true},
        {std::string(kUpperName) + "." + gone_too + ".TMP", true},
        {name + "." + runs + ".tmp", false},
        {name + ".0" + gone + ".tmp", false},
        {name + ".+" + gone + ".tmp", false},
        {name + ".-" + gone + ".tmp", false},
        {name + "." + gone + "1a.tmp", false},
        {name + ".4294967296.tmp", false},
        {name + ".99999999999.tmp", false},
        {name + ".tmp", false},
        {name + "..tmp", false},
        {name + "." + gone + ".tmp.old", false},
        {name + "." + gone + "." + gone + ".tmp", false},
        {"x" + name + "." + gone + ".tmp", false},
        {name + "x." + gone + ".tmp", false},
        {"other.kstr." + gone + ".tmp", false},
        {name, false},
    };
    std::vector<std::string> kept;
    for (const auto& row : cases) {
        Touch(row.file);
        if (!row.removed) kept.push_back(row.file);
    }
    std::string folder_of_the_form = name + "." + gone_folder + ".tmp";
    ASSERT_TRUE(utf8_create_directory((folder + "\\" + folder_of_the_form).c_str(), nullptr));
    kept.push_back(folder_of_the_form);
    std::string elsewhere = folder + "\\" + folder_of_the_form + "\\" + name + "." + gone + ".tmp";
    HANDLE file = utf8_create_file(elsewhere.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    std::sort(kept.begin(), kept.end());

    EXPECT_EQ(utf8_remove_leftover_temporaries((folder + "\\" + name).c_str()), 2u);
    EXPECT_EQ(Names(folder), kept);
    EXPECT_EQ(Names(folder + "\\" + folder_of_the_form), std::vector<std::string>{name + "." + gone + ".tmp"});
}

// A write of the file removes an ended writer's temporary file and keeps a running one's; it leaves no file
// of its own beside the new content. A path that names a folder, or none, removes nothing.
TEST_F(LeftoverTemporariesTest, AWriteRemovesWhatEndedWritersLeft) {
    HeldProcesses running, ended;
    ASSERT_TRUE(running.Start(1));
    ASSERT_TRUE(ended.Start(1));
    const std::string gone = std::to_string(ended.Id(0));
    ended.EndAll();
    const std::string runs = std::to_string(running.Id(0));
    const std::string name = kName;
    std::string path = folder + "\\" + name;
    ASSERT_EQ(utf8_write_file_replacing(path.c_str(), "old", 3), 0u);
    Touch(name + "." + gone + ".tmp");
    Touch(name + "." + runs + ".tmp");

    ASSERT_EQ(utf8_write_file_replacing(path.c_str(), "new", 3), 0u);
    EXPECT_EQ(Names(folder), (std::vector<std::string>{name, name + "." + runs + ".tmp"}));
    u8* data = nullptr;
    u64 size = 0;
    ASSERT_TRUE(utf8_read_whole_file(path.c_str(), 16, &data, &size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "new");
    free(data);

    Touch(name + "." + gone + ".tmp");
    EXPECT_EQ(utf8_remove_leftover_temporaries((folder + "\\").c_str()), 0u);
    EXPECT_EQ(utf8_remove_leftover_temporaries(""), 0u);
    EXPECT_EQ(utf8_remove_leftover_temporaries((folder + "\\*").c_str()), 0u);
    EXPECT_EQ(Names(folder).size(), 3u);
}

}  // namespace
