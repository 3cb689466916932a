// Source files on disk: encodings, digests and the symbol file's checksum, opening at a line, paths
// that name the same file, refusals, the pool's limit and the reload after an edit.
#include <windows.h>

#include <string.h>

#include <string>

#include "foundation/cng_hash.h"
#include "foundation/fnv1a.h"
#include "foundation/utf8.h"
#include "hashing_session_test.h"
#include "temp_folder.h"
#include "ui/code/source_file_load.h"
#include "ui/text_view/text_view_model.h"

namespace {

// Two lowercase hex digits per byte, high nibble first: 0xAB gives "ab".
std::string Hex(const u8* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < size; i++) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::string ViewText(const SourceFile* file) {
    const char* begin = TextViewTextBegin(&file->view);
    // A view with no text gives an empty string rather than reading from null.
    return begin ? std::string(begin, file->view.text_length) : std::string();
}

class SourceFileTest : public HashingSessionTest {
protected:
    SourceFile* Load(const std::string& path) {
        // Holds the pool's lock for the length of the load.
        TicketLockGuard guard(&app->source_files.lock);
        return LoadSourceFile(app, path.c_str());
    }
    // Counts the open files by walking the open list.
    u32 OpenCount() const {
        u32 n = 0;
        for (SourceFile* f = app->source_files.open_list; f; f = f->next) n++;
        return n;
    }

    TempFolder folder;
};

TEST_F(SourceFileTest, EncodingsBecomeUtf8AndTheDigestsAreOfTheBytesAsStored) {
    // Each case gives the bytes on disk, the UTF-8 text expected in the view and how many leading
    // bytes the view skips; only the UTF-8 BOM counts as a prefix, the UTF-16 ones give 0.
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
        u32 prefix;
    } cases[] = {
        {"plain.c", "int a;\nint b;\n", "int a;\nint b;\n", 0},
        {"bom.c", "\xEF\xBB\xBFx = 1;\n", "x = 1;\n", 3},
        {"le.c", std::string("\xFF\xFE" "a\0\n\0\xE9\0", 8), "a\n\xC3\xA9", 0},
        {"be.c", std::string("\xFE\xFF\0a\0\n\0\xE9", 8), "a\n\xC3\xA9", 0},
        {"odd.c", std::string("\xFF\xFE" "a\0b\0c", 7), "ab", 0},      // the odd last byte is not a unit
        {"pair.c", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80", 0},  // a surrogate pair
        {"bomonly.c", std::string("\xFF\xFE", 2), "", 0},
        {"empty.c", "", "", 0},
        {"one.c", "x", "x", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SourceFile* file = Load(folder.Write(c.name, c.bytes));
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(c.text, ViewText(file));
        EXPECT_EQ(c.prefix, file->view.prefix_length);
        // Every load leaves recheck set to 1.
        EXPECT_EQ(1, file->recheck);
        u8 md5[16], sha1[20], sha256[32];
        const u8* raw = reinterpret_cast<const u8*>(c.bytes.data());
        // The digests are taken of the raw bytes, BOM included, not of the converted text.
        ASSERT_TRUE(cng_hash_buffer(providers.md5, raw, c.bytes.size(), md5, 16));
        ASSERT_TRUE(cng_hash_buffer(providers.sha1, raw, c.bytes.size(), sha1, 20));
        ASSERT_TRUE(cng_hash_buffer(providers.sha256, raw, c.bytes.size(), sha256, 32));
        EXPECT_EQ(Hex(md5, 16), Hex(file->md5, 16));
        EXPECT_EQ(Hex(sha1, 20), Hex(file->sha1, 20));
        EXPECT_EQ(Hex(sha256, 32), Hex(file->sha256, 32));
    }
    // Known digests of "abc".
    SourceFile* abc = Load(folder.Write("abc.txt", "abc"));
    ASSERT_NE(nullptr, abc);
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", Hex(abc->md5, 16));
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Hex(abc->sha1, 20));
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Hex(abc->sha256, 32));
}

TEST_F(SourceFileTest, TheChecksumIsComparedOnlyForAKindWithItsOwnLength) {
    SourceFile* file = Load(folder.Write("sum.c", "abc"));
    ASSERT_NE(nullptr, file);
    struct Case {
        u32 kind;
        u8 length;
        const u8* bytes;
        bool flip;
        bool matches;
    };
    const Case cases[] = {
        {kChecksumNone, 0, nullptr, false, true},
        {kChecksumMd5, 16, file->md5, false, true},
        {kChecksumMd5, 16, file->md5, true, false},
        {kChecksumMd5, 15, file->md5, true, true},  // any other length counts as a match
        {kChecksumSha1, 20, file->sha1, false, true},
        {kChecksumSha1, 20, file->sha1, true, false},
        {kChecksumSha256, 32, file->sha256, false, true},
        {kChecksumSha256, 32, file->sha256, true, false},
        {kChecksumSha256, 20, file->sha1, true, true},
        {7, 16, file->md5, true, true},
    };
    for (const Case& c : cases) {
        file->checksum_kind = c.kind;
        file->checksum_length = c.length;
        // The checksum is cleared, the first `length` bytes are copied in, and a flip toggles the
        // low bit of the last of them, or of byte 0 when the length is 0.
        memset(file->checksum, 0, sizeof(file->checksum));
        if (c.bytes) memcpy(file->checksum, c.bytes, c.length);
        if (c.flip) file->checksum[c.length ? c.length - 1 : 0] ^= 1;
        EXPECT_EQ(c.matches, SourceFileChecksumMatches(file)) << c.kind << "/" << int(c.length) << " " << c.flip;
    }
}

TEST_F(SourceFileTest, OpeningAtALineFindsOrLoadsAndSendsTheEventOnlyForALineInside) {
    std::string path = folder.Write("lines.c", "a\nb\nc\n");
    SourceFile* file = OpenSourceFileAtLine(app, path.c_str(), 2, kShownByGotoFileCommand);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(1, file->pending_line);
    EXPECT_EQ(1, app->modified);
    ASSERT_EQ(1u, hooks.events.size());
    EXPECT_EQ(kSessionEventSourceShown, hooks.events[0].code);
    // Payload: u16 length, the path, u32 line, u16 reason.
    std::vector<u8> expected(2 + path.size() + 6);
    u16 length = static_cast<u16>(path.size());
    // Each field is copied in native byte order at its fixed offset.
    memcpy(expected.data(), &length, 2);
    memcpy(expected.data() + 2, path.data(), path.size());
    u32 line = 2;
    u16 reason = kShownByGotoFileCommand;
    memcpy(expected.data() + 2 + path.size(), &line, 4);
    memcpy(expected.data() + 6 + path.size(), &reason, 2);
    EXPECT_EQ(expected, hooks.events[0].payload);

    // Line 0 and a line past the end: null, the file stays open, no event, no new record.
    app->modified = 0;
    // The file has three lines, so 0 and 4 both fall outside it.
    EXPECT_EQ(nullptr, OpenSourceFileAtLine(app, path.c_str(), 0, kShownByGotoFileCommand));
    EXPECT_EQ(nullptr, OpenSourceFileAtLine(app, path.c_str(), 4, kShownByGotoFileCommand));
    EXPECT_EQ(1u, hooks.events.size());
    EXPECT_EQ(1u, OpenCount());
    EXPECT_EQ(0, app->modified);
    EXPECT_EQ(1, file->pending_line);
    EXPECT_EQ(file, OpenSourceFileAtLine(app, path.c_str(), 3, kShownFrameSelected));
    EXPECT_EQ(2, file->pending_line);
    EXPECT_EQ(0, app->modified);  // found, not loaded
}

TEST_F(SourceFileTest, CaseAndSlashVariantsOfAPathGiveTheSameFile) {
    std::string path = folder.Write("Same.c", "x\n");
    SourceFile* file = OpenSourceFileAtLine(app, path.c_str(), 1, kShownByGotoFileCommand);
    ASSERT_NE(nullptr, file);
    std::string upper = path;
    // Every letter of the path upper-cased.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::string slashes = path;
    // Every backslash turned into a forward slash.
    for (char& c : slashes) if (c == '\\') c = '/';
    EXPECT_EQ(file, OpenSourceFileAtLine(app, upper.c_str(), 1, kShownByGotoFileCommand));
    EXPECT_EQ(file, OpenSourceFileAtLine(app, slashes.c_str(), 1, kShownByGotoFileCommand));
    EXPECT_EQ(file, FindOpenSourceFile(app, slashes.c_str()));
    EXPECT_EQ(1u, OpenCount());
}

TEST_F(SourceFileTest, AMissingFileWritesTheOutputLineAndOpensNothing) {
    std::string path = folder.path() + "missing.c";
    EXPECT_EQ(nullptr, OpenSourceFileAtLine(app, path.c_str(), 1, kShownByGotoFileCommand));
    ASSERT_EQ(1u, hooks.output.size());
    EXPECT_EQ("[stamp] Unable to open " + path + ". File not found.\n", hooks.output[0]);
    // A null path returns null as well, and neither call opens a record or sends an event.
    EXPECT_EQ(nullptr, OpenSourceFileAtLine(app, nullptr, 1, kShownByGotoFileCommand));
    EXPECT_EQ(0u, OpenCount());
    EXPECT_TRUE(hooks.events.empty());
}

// Makes the file that size (sparse: the bytes past its text read as zeros).
static void SetFileSize(const std::string& path, u64 bytes) {
    HANDLE handle = utf8_create_file(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    LARGE_INTEGER size;
    size.QuadPart = static_cast<LONGLONG>(bytes);
    ASSERT_TRUE(SetFilePointerEx(handle, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(handle));
    CloseHandle(handle);
}

TEST_F(SourceFileTest, LongPathsAndHugeFilesAreRefusedWithoutTakingARecord) {
    // A path of 260 bytes or more does not fit the record.
    std::string long_path = folder.path() + std::string(300, 'x') + ".c";
    SourceFile* free_head = app->source_files.free_list;
    EXPECT_EQ(nullptr, Load(long_path));
    // The free list's head is unchanged, so no record was taken for the refused path.
    EXPECT_EQ(free_head, app->source_files.free_list);

    // A byte past the bound (64 MB): refused before it is read, and the Output says so.
    std::string huge = folder.Write("huge.c", "int x;\n");
    // One byte over the bound; the message below reports 65 MB, so the size in megabytes is
    // rounded up.
    SetFileSize(huge, kSourceFileMaxBytes + 1);
    EXPECT_EQ(nullptr, Load(huge));
    EXPECT_EQ(nullptr, OpenSourceFileAtLine(app, huge.c_str(), 1, kShownByGotoFileCommand));
    EXPECT_EQ(free_head, app->source_files.free_list);
    ASSERT_GE(hooks.output.size(), 2u);
    EXPECT_EQ("[stamp] Unable to open " + huge +
                  ". The file has 65 MB; source files of more than 64 MB are not opened.\n",
              hooks.output.back());
    // A file of the bound itself opens.
    std::string bound = folder.Write("bound.c", "int x;\n");
    SetFileSize(bound, kSourceFileMaxBytes);
    SourceFile* at_bound = Load(bound);
    ASSERT_NE(nullptr, at_bound);
    EXPECT_EQ(1, at_bound->view.line_count);

    // A file that grows past the bound while open keeps its text, and the Output says why.
    std::string grows = folder.Write("grows.c", "kept\n");
    SourceFile* file = Load(grows);
    ASSERT_NE(nullptr, file);
    SetFileSize(grows, 2 * kSourceFileMaxBytes);
    // Cleared first so the check below shows the failed read does not set it again.
    file->recheck = 0;
    LoadSourceFileText(app, file);
    EXPECT_EQ("kept\n", ViewText(file));
    EXPECT_EQ(0, file->recheck);
    EXPECT_EQ("[stamp] Unable to read " + grows +
                  ". The file has 128 MB; source files of more than 64 MB are not opened.\n",
              hooks.output.back());
    // Only the record at the bound is closed; the big files are deleted so they do not stay in the
    // folder.
    CloseSourceFile(app, at_bound);
    DeleteFileA(huge.c_str());
    DeleteFileA(bound.c_str());
    DeleteFileA(grows.c_str());
}

TEST_F(SourceFileTest, LabelsNameTheFileAndTheRecordAndTheLastRecordIsTheLimit) {
    SourceFile* file = Load(folder.Write("main.cpp", "x\n"));
    ASSERT_NE(nullptr, file);
    char expected[64];
    // The label is the file name, "###" and the record's pool index in three zero-padded digits.
    snprintf(expected, sizeof(expected), "main.cpp###%03u", SourceFilePoolIndex(&app->source_files, file));
    EXPECT_STREQ(expected, file->label);
    EXPECT_EQ(fnv1a_path(file->path, nullptr), file->path_hash);
    EXPECT_NE(0u, file->id);
    EXPECT_NE(INVALID_HANDLE_VALUE, file->change_handle);

    // A path without a folder: "unk", and no change notification.
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.path().c_str()));
    folder.Write("bare.c", "y\n");
    SourceFile* bare = Load("bare.c");
    SetCurrentDirectoryA(cwd);
    ASSERT_NE(nullptr, bare);
    snprintf(expected, sizeof(expected), "unk###%03u", SourceFilePoolIndex(&app->source_files, bare));
    EXPECT_STREQ(expected, bare->label);
    EXPECT_EQ(INVALID_HANDLE_VALUE, bare->change_handle);

    // Every record in use: nothing more is loaded.
    while (app->source_files.free_list) ASSERT_NE(nullptr, OpenFakeSourceFile("Z:\\fake.c", "f"));
    EXPECT_EQ(nullptr, Load(folder.Write("one_more.c", "z\n")));
}

// Polls the reload check for up to five seconds: Wine delivers folder notifications a little late.
bool ReloadWithin(AppState* app, SourceFile* file) {
    // 250 polls of 20 ms each make the five seconds.
    for (int i = 0; i < 250; i++) {
        if (SourceFileCheckReload(app, file)) return true;
        Sleep(20);
    }
    return false;
}

void SetWriteTime(const std::string& path, u64 time) {
    HANDLE handle = utf8_create_file(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    FILETIME ft;
    // The 64-bit time is split into its low and high 32-bit halves.
    ft.dwLowDateTime = static_cast<DWORD>(time);
    ft.dwHighDateTime = static_cast<DWORD>(time >> 32);
    ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &ft));
    CloseHandle(handle);
}

TEST_F(SourceFileTest, AnEditOnDiskIsReadAgainAndComparedAgain) {
    std::string path = folder.Write("edit.c", "old text\n");
    SourceFile* file = Load(path);
    ASSERT_NE(nullptr, file);
    u64 first_time = file->last_write_time;
    ASSERT_NE(0u, first_time);
    u8 old_md5[16];
    memcpy(old_md5, file->md5, 16);
    // Cleared first; nothing has changed on disk yet, so the check must not reload.
    file->recheck = 0;
    EXPECT_FALSE(SourceFileCheckReload(app, file));

    ASSERT_TRUE(WriteFileBytes(path, "new text\nsecond\n"));
    // The time is set explicitly so it differs from the loaded file's time by exactly 10,000,000
    // units.
    SetWriteTime(path, first_time + 10000000);  // a second later
    ASSERT_TRUE(ReloadWithin(app, file));
    EXPECT_EQ("new text\nsecond\n", ViewText(file));
    EXPECT_EQ(2, file->view.line_count);
    // The reload sets recheck again and replaces the digests, so the MD5 differs from the old one.
    EXPECT_EQ(1, file->recheck);
    EXPECT_NE(Hex(old_md5, 16), Hex(file->md5, 16));
    EXPECT_EQ(first_time + 10000000, file->last_write_time);

    // Another file changing in the folder does not read this one again.
    folder.Write("other.c", "o\n");
    // 25 polls of 20 ms: half a second in which a change to other.c must not reload this file.
    for (int i = 0; i < 25; i++) {
        EXPECT_FALSE(SourceFileCheckReload(app, file));
        Sleep(20);
    }
    // A reload request reads it whatever the time says.
    file->reload = 1;
    ASSERT_TRUE(WriteFileBytes(path, "third\n"));
    // The same time as already loaded, so only the reload flag can cause this read; the flag is
    // cleared afterwards.
    SetWriteTime(path, first_time + 10000000);
    EXPECT_TRUE(SourceFileCheckReload(app, file));
    EXPECT_EQ("third\n", ViewText(file));
    EXPECT_EQ(0, file->reload);
}

TEST_F(SourceFileTest, TheLastWriteTimeIsReadWhileAnotherProgramHoldsTheFileExclusively) {
    std::string path = folder.Write("held.c", "x\n");
    u64 expected = GetFileLastWriteTime(path.c_str());
    ASSERT_NE(0u, expected);
    // Share mode 0 opens the file exclusively, yet its last write time can still be read.
    HANDLE held = utf8_create_file(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(expected, GetFileLastWriteTime(path.c_str()));
    CloseHandle(held);
    // A missing file gives 0.
    EXPECT_EQ(0u, GetFileLastWriteTime((folder.path() + "absent.c").c_str()));
}

TEST_F(SourceFileTest, ClosingReturnsTheRecordAndTheNextLoadReusesIt) {
    SourceFile* a = Load(folder.Write("a.c", "a\n"));
    SourceFile* b = Load(folder.Write("b.c", "b\n"));
    ASSERT_TRUE(a && b);
    // The file loaded last sits at the head of the open list.
    EXPECT_EQ(b, app->source_files.open_list);
    app->source_files.current = b;
    // Closing the current file clears current, requests focus for the next one and empties the
    // view.
    CloseSourceFile(app, b);
    EXPECT_EQ(nullptr, app->source_files.current);
    EXPECT_EQ(1, app->source_files.focus_next_request);
    EXPECT_EQ(a, app->source_files.open_list);
    EXPECT_EQ(0, b->view.line_count);
    SourceFile* c = Load(folder.Write("c.c", "c\nc\n"));
    EXPECT_EQ(b, c);  // the freed record comes first
    // The reused record starts with no checksum kind.
    EXPECT_EQ(kChecksumNone, c->checksum_kind);
    EXPECT_EQ(2, c->view.line_count);
}

}  // namespace
