/*
 * Builds the fixture's plumbing. SetUp puts three fake shell entries, which read and write the
 * global g_FakeShell, into the program's handler table. Send packs a Request, runs it through
 * ProtoDispatch against the headless app, and wraps the output bytes and the context's exit flag
 * in a Reply. The Reply readers then walk that output field by field after the two status bytes. A
 * per-test temporary folder is made on first use and removed in TearDown.
 */
#include "handler_fixture.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "protocol/dispatcher.h"

FakeShell g_FakeShell;

namespace {

// Counts every raise, so a test can see that the call happened even when the fake reports that the
// raise failed.
bool FakeForeground(AppState*) {
    g_FakeShell.raised++;
    return g_FakeShell.foreground;
}
void FakeSetPos(AppState*, i32 x, i32 y, i32 w, i32 h) { g_FakeShell.placement = {x, y, w, h, 0}; }
void FakeGetPos(AppState*, WindowPlacement* out) { *out = g_FakeShell.placement; }

// Removes a folder and the files in it (one level).
void RemoveFolder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // RemoveDirectoryA removes only an empty folder, so it comes after the files are deleted;
    // subfolders are not searched, and one would keep the folder in place.
    RemoveDirectoryA(folder.c_str());
}

} // namespace

// A short read yields 0 but still moves at forward, so done() is false from then on. With 4 bytes
// and at 2, u32_() finds 6 > 4, returns 0 and leaves at at 6.
template <typename T> static T Take(Reply* r) {
    T value = 0;
    if (r->has(sizeof(T))) memcpy(&value, &r->bytes[r->at], sizeof(T));
    r->at += sizeof(T);
    return value;
}

u8 Reply::u8_() { return Take<u8>(this); }
u16 Reply::u16_() { return Take<u16>(this); }
u32 Reply::u32_() { return Take<u32>(this); }
i32 Reply::i32_() { return Take<i32>(this); }
u64 Reply::u64_() { return Take<u64>(this); }
std::string Reply::str() {
    u16 length = u16_();
    if (!has(length)) {
        // Set past the end on purpose: every later has() then fails and done() stays false, so one
        // truncated string spoils all the reading after it.
        at = bytes.size() + 1;
        return "";
    }
    std::string text(reinterpret_cast<const char*>(&bytes[at]), length);
    at += length;
    return text;
}

void HandlerTest::SetUp() {
    SessionTest::SetUp();
    // Reset for each test, so a raised count or placement left by an earlier test does not carry
    // over.
    g_FakeShell = FakeShell();
    shell = ProtoShell{FakeForeground, FakeSetPos, FakeGetPos};
    ProtoInstallCommandHandlers(&table, &shell);
}

void HandlerTest::TearDown() {
    SessionTest::TearDown();
    if (!temp_folder.empty()) RemoveFolder(temp_folder);
}

Reply HandlerTest::Send(const Request& request) {
    std::vector<u8> buffer = request.buffer();
    u8 out[kProtoMessageMax];
    ProtoCommandContext context = {app, 0, nullptr};
    // request.size() bytes of the buffer are dispatched, and only the length returned is kept from
    // out.
    u32 length = ProtoDispatch(&table, &context, buffer.data(), request.size(), out);
    Reply reply;
    reply.bytes.assign(out, out + length);
    reply.exit_requested = context.exit_requested;
    return reply;
}

std::string HandlerTest::TempFolder() {
    if (temp_folder.empty()) {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        char name[MAX_PATH];
        snprintf(name, sizeof(name), "%skstr-handlers-%lu-%lu", base, GetCurrentProcessId(), GetTickCount());
        CreateDirectoryA(name, nullptr);
        char full[MAX_PATH];
        GetFullPathNameA(name, MAX_PATH, full, nullptr);
        temp_folder = full;
    }
    return temp_folder;
}

std::string HandlerTest::WriteFile(const char* name, const std::string& text) {
    std::string path = TempFolder() + "\\" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file) {
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
    return path;
}

std::vector<u16> HandlerTest::EventCodes() const {
    std::vector<u16> codes;
    for (const RecordedEvent& e : hooks.events) codes.push_back(e.code);
    return codes;
}

u32 HandlerTest::LastEventU32(u16 code) const {
    // Walks backwards so the newest matching event wins; payloads shorter than 4 bytes are
    // skipped, and no match gives 0.
    for (size_t i = hooks.events.size(); i-- > 0;) {
        const RecordedEvent& e = hooks.events[i];
        if (e.code == code && e.payload.size() >= 4) {
            u32 value;
            memcpy(&value, e.payload.data(), 4);
            return value;
        }
    }
    return 0;
}
