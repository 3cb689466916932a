/*
 * Tests the UTF-8 layer over the Windows wide-character API. It covers counting and converting
 * between UTF-8 and UTF-16, and file calls that take UTF-8 paths and pass them on as wide names.
 * Counts include the terminating NUL, and an output that is too small gets nothing usable and a
 * result of 0. The file test builds a folder and a file with non-ASCII names under the current
 * directory. It checks them through both the wrappers and the wide calls, then removes them.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/utf8.h"

namespace {

// "Grüße" folder with "日本.txt" inside: non-ASCII in both folder and file names.
const char* kFolder = "kestrune_utf8_Gr\xC3\xBC\xC3\x9F" "e";
const char* kFile = "\xE6\x97\xA5\xE6\x9C\xAC.txt";

TEST(Utf8, ConversionsRoundTripNonAscii) {
    const char* text = "a\xC3\xA4\xE6\x97\xA5\xF0\x9F\x98\x80"; // a, ä, 日, an emoji (surrogate pair)
    // Counts UTF-16 units including the NUL: the emoji takes two units, so 1 + 1 + 1 + 2 + 1 = 6.
    i32 wide_count = wide_length_of_utf8(text);
    EXPECT_EQ(wide_count, 1 + 1 + 1 + 2 + 1);
    wchar_t wide[16];
    ASSERT_EQ(wide_from_utf8(text, wide, 16), wide_count);
    EXPECT_EQ(wide[1], L'\u00E4');
    // Index 5 is the NUL included in the count.
    EXPECT_EQ(wide[5], 0);
    i32 bytes = utf8_length_of_wide(wide, wide_count);
    // The UTF-8 length also counts the NUL: 10 bytes of text plus 1.
    EXPECT_EQ(bytes, static_cast<i32>(strlen(text)) + 1);
    char back[32];
    ASSERT_EQ(utf8_from_wide(wide, wide_count, back, sizeof(back)), bytes);
    EXPECT_STREQ(back, text);
    // Too small an output writes nothing useful and reports 0.
    EXPECT_EQ(utf8_from_wide(wide, wide_count, back, 3), 0);
    // Two units cannot hold the six needed.
    EXPECT_EQ(wide_from_utf8(text, wide, 2), 0);
}

TEST(Utf8, FileWrappersHandleNonAsciiFolderAndFileNames) {
    char cwd[1024];
    ASSERT_GT(utf8_get_current_directory(sizeof(cwd), cwd), 0u);
    std::string folder = std::string(cwd) + "\\" + kFolder;
    std::string file = folder + "\\" + kFile;
    // Anything left from an earlier run is removed first, with failures ignored, so that creating
    // the folder can succeed. The relative wide name resolves against the same current directory.
    utf8_delete_file(file.c_str());
    RemoveDirectoryW(L"kestrune_utf8_Gr\u00FC\u00DFe");

    ASSERT_TRUE(utf8_create_directory(folder.c_str(), nullptr));
    DWORD attributes = utf8_get_file_attributes(folder.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    // The wide name is what Windows sees: the UTF-8 path was converted, not passed as ANSI.
    EXPECT_NE(GetFileAttributesW(L"kestrune_utf8_Gr\u00FC\u00DFe"), INVALID_FILE_ATTRIBUTES);

    HANDLE h = utf8_create_file(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, "hi", 2, &written, nullptr);
    CloseHandle(h);
    EXPECT_NE(utf8_get_file_attributes(file.c_str()), INVALID_FILE_ATTRIBUTES);

    // The change-notification wrapper converts its path too, and the handle is closed at once.
    HANDLE change = utf8_find_first_change_notification(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_NE(change, INVALID_HANDLE_VALUE);
    FindCloseChangeNotification(change);

    char full[1024];
    std::string relative = std::string(kFolder) + "\\" + kFile;
    u32 length = utf8_get_full_path_name(relative.c_str(), full, sizeof(full));
    EXPECT_GT(length, 0u);
    // A relative UTF-8 path resolves against the current directory to the same full name.
    EXPECT_STREQ(full, file.c_str());

    EXPECT_TRUE(utf8_delete_file(file.c_str()));
    EXPECT_EQ(utf8_get_file_attributes(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(utf8_delete_file(file.c_str()));
    // The folder is empty once the file is deleted, so it can be removed.
    EXPECT_TRUE(RemoveDirectoryW(L"kestrune_utf8_Gr\u00FC\u00DFe"));
}

TEST(Utf8, PathResultsThatDoNotFitWriteNothing) {
    char out[4] = {'X', 'X', 'X', 'X'};
    EXPECT_EQ(utf8_get_full_path_name("C:\\windows\\system32", out, 4), 0u);
    EXPECT_EQ(out[0], 'X');
    EXPECT_EQ(utf8_get_current_directory(4, out), 0u);
    EXPECT_EQ(out[0], 'X');
    // The cap counts the NUL: a result of exactly cap - 1 bytes fits.
    char full[64];
    u32 length = utf8_get_full_path_name("C:\\ab", full, sizeof(full));
    ASSERT_EQ(length, 5u);
    char exact[6];
    EXPECT_EQ(utf8_get_full_path_name("C:\\ab", exact, 6), 5u);
    EXPECT_STREQ(exact, "C:\\ab");
    // Five bytes of room leave no space for the NUL, so nothing fits.
    EXPECT_EQ(utf8_get_full_path_name("C:\\ab", exact, 5), 0u);
}

TEST(Utf8, MissingFilesReportTheWideFunctionsFailure) {
    EXPECT_EQ(utf8_get_file_attributes("C:\\no\\such\\kestrune\\file.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(utf8_create_file("C:\\no\\such\\kestrune\\file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                               nullptr),
              INVALID_HANDLE_VALUE);
    // After the failed calls, the error code from the failing call is still there and nonzero.
    EXPECT_NE(GetLastError(), 0u);
}

} // namespace
