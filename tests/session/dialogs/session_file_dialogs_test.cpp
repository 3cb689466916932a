// The save and open dialogs of session files under Wine: a helper thread waits for the dialog,
// reads its title and file type, then cancels it or types a name and confirms.
#include <windows.h>
#include <objbase.h>

#include <string>

#include "session/files/session_file_dialogs.h"
#include <gtest/gtest.h>

namespace {

constexpr int kFileNameField = 1152;  // the dialog's file-name edit field
constexpr int kFileTypeBox = 1136;    // its file-type combo box

struct Answer {
    std::string type;      // text to put into the file-name field; empty = cancel
    std::string title;     // what the dialog showed
    std::string file_type;
    bool seen = false;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[64];
    GetClassNameA(window, name, sizeof(name));
    if (process == GetCurrentProcessId() && std::string(name) == "#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI AnswerDialog(void* parameter) {
    Answer* answer = static_cast<Answer*>(parameter);
    HWND dialog = nullptr;
    for (int i = 0; i < 200 && !dialog; i++) {
        Sleep(50);
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&dialog));
    }
    if (!dialog) return 1;
    Sleep(200);  // let the dialog finish filling its fields
    char text[260];
    GetWindowTextA(dialog, text, sizeof(text));
    answer->title = text;
    GetWindowTextA(GetDlgItem(dialog, kFileTypeBox), text, sizeof(text));
    answer->file_type = text;
    answer->seen = true;
    if (answer->type.empty()) {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    } else {
        SendMessageA(GetDlgItem(dialog, kFileNameField), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(answer->type.c_str()));
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
    return 0;
}

class SessionDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program runs through wine-run-display, which always gives it one.
        ASSERT_NE(GetEnvironmentVariableA("DISPLAY", nullptr, 0), 0u) << "no display for the dialogs";
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "kestrune_dialogs_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    void TearDown() override {
        DeleteFileA((folder + "\\there.kstr").c_str());
        RemoveDirectoryA(folder.c_str());
        CoUninitialize();
    }
    // Starts the helper that answers the next dialog.
    HANDLE Answering(Answer* answer) { return CreateThread(nullptr, 0, AnswerDialog, answer, 0, nullptr); }
    void Finish(HANDLE helper) {
        EXPECT_EQ(WaitForSingleObject(helper, 15000), WAIT_OBJECT_0);
        CloseHandle(helper);
    }
    std::string folder;
};

TEST_F(SessionDialogTest, SaveDialogAddsTheExtensionOrIsCancelled) {
    Answer cancel;
    HANDLE helper = Answering(&cancel);
    char path[260] = "unchanged";
    EXPECT_FALSE(SessionShowSaveDialog(nullptr, path, sizeof(path)));
    Finish(helper);
    EXPECT_TRUE(cancel.seen);
    EXPECT_EQ(cancel.file_type, "Kestrune Session Files");
    EXPECT_STREQ(path, "unchanged");

    Answer name;
    name.type = folder + "\\chosen";
    helper = Answering(&name);
    EXPECT_TRUE(SessionShowSaveDialog(nullptr, path, sizeof(path)));
    Finish(helper);
    EXPECT_EQ(std::string(path), folder + "\\chosen.kstr");

    // A path that does not fit the caller's buffer is no choice.
    Answer small;
    small.type = folder + "\\chosen";
    helper = Answering(&small);
    char tiny[8] = "";
    EXPECT_FALSE(SessionShowSaveDialog(nullptr, tiny, sizeof(tiny)));
    Finish(helper);
}

TEST_F(SessionDialogTest, OpenDialogShowsItsTitleAndTypeAndGivesTheChosenFileOrFolder) {
    const std::string file = folder + "\\there.kstr";
    HANDLE created = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    CloseHandle(created);

    Answer open;
    open.type = file;
    HANDLE helper = Answering(&open);
    char path[260] = {};
    EXPECT_TRUE(ShowOpenFileDialog(nullptr, L"Open Session", 0, L"Kestrune Session Files", L"*.kstr", path,
                                   sizeof(path)));
    Finish(helper);
    EXPECT_EQ(open.title, "Open Session");
    EXPECT_EQ(open.file_type, "Kestrune Session Files");
    EXPECT_EQ(std::string(path), file);

    Answer pick;
    pick.type = folder;
    helper = Answering(&pick);
    EXPECT_TRUE(ShowOpenFileDialog(nullptr, L"Choose a Folder", 1, nullptr, nullptr, path, sizeof(path)));
    Finish(helper);
    EXPECT_EQ(pick.title, "Choose a Folder");
    EXPECT_EQ(std::string(path), folder);

    Answer cancel;
    helper = Answering(&cancel);
    EXPECT_FALSE(ShowOpenFileDialog(nullptr, L"Open Session", 0, L"Kestrune Session Files", L"*.kstr", path,
                                    sizeof(path)));
    Finish(helper);
    EXPECT_TRUE(cancel.seen);
}

}  // namespace
