/*
 * Carries a command line between instances through named kernel objects. A sender takes the send
 * mutex, creates a fresh named mapping holding its block, broadcasts the registered message, then
 * closes the mapping. A receiver handling that message opens the mapping by name and parses a
 * copy. The block therefore exists only while the sender still holds its handle, that is, until
 * the broadcast returns.
 */
#include "protocol/forward_transport.h"

#include <stdlib.h>
#include <string.h>

#include "protocol/owner_security.h"

namespace {

// After 5 seconds without the lock, nothing is sent.
constexpr DWORD kSendLockWaitMs = 5000;
// A block name still held by a receiver that is closing it: try again shortly.
constexpr u32 kCreateAttempts = 10;
// Ten attempts 50 ms apart wait about half a second for a held name to go away.
constexpr DWORD kCreateRetryMs = 50;

// Creates the shared block and fills it; null when the name is taken or the block cannot be made.
HANDLE PublishBlock(const u8* block, u32 size) {
    static OwnerOnlySecurity security;
    // Without the owner-only descriptor, the mapping gets default security.
    SECURITY_ATTRIBUTES* attributes = OwnerOnlySecurityBuild(&security) ? &security.attributes : nullptr;
    for (u32 attempt = 0; attempt < kCreateAttempts; attempt++) {
        HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, attributes, PAGE_READWRITE, 0, size,
                                            KSTR_COMMAND_BLOCK_NAME);
        if (!mapping) return nullptr;
        // This error means an existing section was opened rather than a new one created.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size);
            if (!view) {
                CloseHandle(mapping);
                return nullptr;
            }
            memcpy(view, block, size);
            UnmapViewOfFile(view);
            return mapping;
        }
        // Someone else's block of unknown size and content: never write into it.
        CloseHandle(mapping);
        Sleep(kCreateRetryMs);
    }
    return nullptr;
}

} // namespace

bool InstanceMutexCreate(HANDLE* out_mutex) {
    *out_mutex = CreateMutexA(nullptr, TRUE, KSTR_INSTANCE_MUTEX_NAME);
    // A failed create (null) counts as the first instance, so the program runs on its own instead
    // of forwarding.
    return !*out_mutex || GetLastError() != ERROR_ALREADY_EXISTS;
}

UINT ForwardMessageId() {
    static UINT id;
    // An id of 0 means registration failed; the next call tries again.
    if (!id) id = RegisterWindowMessageA(KSTR_COMMAND_MESSAGE_NAME);
    return id;
}

bool ForwardCommandLine(i32 argc, char* const* argv, u32 timeout_ms) {
    u8* block = static_cast<u8*>(malloc(kForwardBlockMax));
    if (!block) return false;
    u32 size = ForwardBlockBuild(argc, argv, block, kForwardBlockMax);
    bool sent = false;
    // A size of 0 skips the lock, leaving waited as WAIT_FAILED, so the call returns false.
    HANDLE lock = size ? CreateMutexA(nullptr, FALSE, KSTR_COMMAND_SEND_MUTEX_NAME) : nullptr;
    DWORD waited = lock ? WaitForSingleObject(lock, kSendLockWaitMs) : WAIT_FAILED;
    // WAIT_ABANDONED still grants ownership, after a sender exited while holding the lock.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        HANDLE mapping = PublishBlock(block, size);
        if (mapping) {
            DWORD_PTR result;
            // The result is ignored: sent becomes true once the block was published, whether or
            // not any window took it.
            SendMessageTimeoutA(HWND_BROADCAST, ForwardMessageId(), 0, 0, SMTO_BLOCK, timeout_ms, &result);
            CloseHandle(mapping);
            sent = true;
        }
        ReleaseMutex(lock);
    }
    if (lock) CloseHandle(lock);
    free(block);
    return sent;
}

bool ForwardReceive(ForwardedCommand* out) {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, KSTR_COMMAND_BLOCK_NAME);
    if (!mapping) return false;
    bool ok = false;
    // A size of 0 maps the whole section.
    const u8* view = static_cast<const u8*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    if (view) {
        // The view covers the whole section, rounded up to pages.
        MEMORY_BASIC_INFORMATION region;
        // A failed VirtualQuery gives size 0, which the parse rejects as shorter than the header.
        SIZE_T size = VirtualQuery(view, &region, sizeof(region)) ? region.RegionSize : 0;
        if (size > kForwardBlockMax) size = kForwardBlockMax;
        ok = ForwardBlockParse(view, static_cast<u32>(size), out);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return ok;
}
