// Positional reads of an open file: a read at a position reads there even while another handle of
// the same file object (one file pointer between them, as a debug event's image handle can share
// with the target's) moves the pointer; and the file's end.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "symbols/file_read.h"

namespace {

constexpr u32 kFileSize = 256 * 1024;

// The position / 251 term breaks the 256-byte period of the 7x term: byte_at(0) is 0 but
// byte_at(256) is 1, so a read from a shifted offset is caught.
u8 byte_at(u64 position) { return static_cast<u8>((position * 7 + position / 251) & 0xFF); }

struct PatternFile {
    std::string path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    PatternFile() {
        char folder[MAX_PATH], name[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        GetTempFileNameA(folder, "krd", 0, name);
        path = name;
        std::vector<u8> bytes(kFileSize);
        for (u32 i = 0; i < kFileSize; i++) bytes[i] = byte_at(i);
        HANDLE f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(f, bytes.data(), kFileSize, &written, nullptr);
        CloseHandle(f);
        // The write handle is closed first. The file is then reopened read-only, and this handle
        // is the one the tests read through.
        handle = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~PatternFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        DeleteFileA(path.c_str());
    }
};

struct Mover {
    HANDLE handle;
    std::atomic<bool> stop{false};
    std::atomic<u32> moves{0};
};

DWORD WINAPI move_pointer(void* user) {
    Mover* mover = static_cast<Mover*>(user);
    // A xorshift generator gives the positions the pointer is moved to.
    u64 x = 0x9E3779B97F4A7C15ull;
    while (!mover->stop.load()) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        LARGE_INTEGER to;
        // Past the end as well: a read from there finds nothing.
        to.QuadPart = static_cast<LONGLONG>(x % (2ull * kFileSize));
        SetFilePointerEx(mover->handle, to, nullptr, FILE_BEGIN);
        mover->moves++;
    }
    return 0;
}

TEST(FileRead, AReadAtAPositionIsNotMovedByAnotherHandleOfTheSameFile) {
    PatternFile file;
    ASSERT_NE(file.handle, INVALID_HANDLE_VALUE);
    Mover mover;
    // The duplicate refers to the same file object, so moving its pointer moves the pointer of
    // file.handle too.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), file.handle, GetCurrentProcess(), &mover.handle, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    HANDLE thread = CreateThread(nullptr, 0, move_pointer, &mover, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    while (mover.moves.load() < 100) Sleep(0);
    u32 wrong = 0, failed = 0;
    u8 buffer[64];
    for (u32 i = 0; i < 20000; i++) {
        // The modulus keeps each 64-byte read wholly inside the file.
        u64 position = (static_cast<u64>(i) * 2654435761u) % (kFileSize - sizeof(buffer));
        if (!file_read_at(file.handle, position, buffer, sizeof(buffer))) {
            failed++;
            continue;
        }
        for (u32 k = 0; k < sizeof(buffer); k++) {
            if (buffer[k] != byte_at(position + k)) {
                wrong++;
                // A read counts as wrong once, however many of its bytes differ.
                break;
            }
        }
    }
    mover.stop = true;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(mover.handle);
    // More than 1000 moves shows the pointer kept moving while the reads ran.
    EXPECT_GT(mover.moves.load(), 1000u);
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(wrong, 0u);
}

TEST(FileRead, TheFilesEndGivesFewerBytesOrNone) {
    PatternFile file;
    ASSERT_NE(file.handle, INVALID_HANDLE_VALUE);
    u8 buffer[32];
    u32 got = 99;
    struct Case {
        u64 position;
        u32 expected_got;
    } cases[] = {{kFileSize - 32, 32}, {kFileSize - 10, 10}, {kFileSize, 0}, {kFileSize + 4096, 0}};
    for (const Case& c : cases) {
        got = 99;
        ASSERT_TRUE(file_read_some_at(file.handle, c.position, buffer, sizeof(buffer), &got)) << c.position;
        EXPECT_EQ(got, c.expected_got) << c.position;
        for (u32 k = 0; k < got; k++) EXPECT_EQ(buffer[k], byte_at(c.position + k)) << c.position;
        // file_read_at succeeds only when all 32 bytes are read.
        EXPECT_EQ(file_read_at(file.handle, c.position, buffer, sizeof(buffer)), c.expected_got == sizeof(buffer))
            << c.position;
    }
    // A handle that cannot read is refused, not read as an empty file.
    EXPECT_FALSE(file_read_some_at(INVALID_HANDLE_VALUE, 0, buffer, sizeof(buffer), &got));
}

}  // namespace
