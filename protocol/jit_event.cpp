/*
 * Turns the number given after the just-in-time option into a handle. The text must be a plain
 * nonzero decimal number, and ntdll's NtQueryObject must name the object it refers to in this
 * process as type "Event".
 */
#include "protocol/jit_event.h"

#include <stdlib.h>
#include <wchar.h>
#include <winternl.h>

namespace {

typedef NTSTATUS(NTAPI* NtQueryObjectFn)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);

// ObjectTypeInformation starts with the type's name as a counted string.
struct ObjectTypeName {
    UNICODE_STRING name;
    u8 rest[512];
};

bool IsEventHandle(HANDLE handle) {
    // Looked up once and kept in a static; without this ntdll export every handle is refused.
    static NtQueryObjectFn query = reinterpret_cast<NtQueryObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    if (!query) return false;
    ObjectTypeName info;
    ULONG size = 0;
    if (query(handle, ObjectTypeInformation, &info, sizeof(info), &size) < 0) return false;
    // Length counts bytes without a terminator, so "Event" is 10 bytes, and the compare covers its
    // 5 wide characters.
    const wchar_t kEvent[] = L"Event";
    return info.name.Buffer && info.name.Length == (sizeof(kEvent) - sizeof(wchar_t)) &&
           wmemcmp(info.name.Buffer, kEvent, 5) == 0;
}

} // namespace

bool JitEventHandleParse(const char* text, HANDLE* out) {
    // The leading-digit test refuses signs and spaces, which strtoull would otherwise accept.
    if (!text || *text < '0' || *text > '9') return false;
    char* end;
    unsigned long long value = strtoull(text, &end, 10);
    if (*end || value == 0) return false;
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
    if (!IsEventHandle(handle)) return false;
    *out = handle;
    return true;
}
