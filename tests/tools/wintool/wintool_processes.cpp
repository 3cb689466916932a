/*
 * Finds processes by executable name through a Toolhelp snapshot. each_process walks one snapshot
 * and hands every entry to a visitor, and named compares an entry's executable with a UTF-8 name,
 * ignoring case. wintool_list_processes prints every match. wintool_end_parent_of polls fresh
 * snapshots until a child's parent is among the parents it has already opened, then terminates
 * that parent. Handles to parents are opened the first time they are seen and kept across polls,
 * and the held handles are closed on both ways out.
 */
#include "wintool_processes.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <tlhelp32.h>

namespace {

// The processes of the system as one snapshot; `visit` is called with each entry until it returns false.
template <typename Visit>
bool each_process(Visit visit) {
    // A false return means no snapshot could be taken; a visitor that stops early still gives
    // true.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    // The loop body is empty because the visitor runs in the condition; the walk ends at the last
    // entry or as soon as the visitor returns false. dwSize must be set before Process32FirstW
    // reads the entry.
    for (BOOL more = Process32FirstW(snapshot, &entry); more && visit(entry); more = Process32NextW(snapshot, &entry)) {
    }
    CloseHandle(snapshot);
    return true;
}

// An executable's name as the snapshot has it.
bool named(const PROCESSENTRY32W& entry, const char* exe) {
    wchar_t wide[MAX_PATH];
    // A name that does not fit in MAX_PATH wide characters fails to convert, gives 0, and so
    // matches nothing.
    return MultiByteToWideChar(CP_UTF8, 0, exe, -1, wide, MAX_PATH) && !_wcsicmp(entry.szExeFile, wide);
}

} // namespace

int wintool_list_processes(const char* exe) {
    // Returns 0 even when the snapshot fails or no process matches.
    each_process([&](const PROCESSENTRY32W& entry) {
        if (named(entry, exe)) printf("pid=%lu parent=%lu\n", entry.th32ProcessID, entry.th32ParentProcessID);
        return true;
    });
    return 0;
}

int wintool_end_parent_of(const char* parent, const char* child, DWORD delay_ms, DWORD timeout_ms) {
    printf("waiting\n");
    // Flushed at once so that a reader on a pipe sees the line before any result is printed.
    fflush(stdout);
    // The parents seen so far, each with a handle opened at once: the child may appear while its parent is
    // still inside the call that makes it.
    struct Held {
        DWORD pid;
        HANDLE handle;
    } held[64];
    int held_count = 0;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeout_ms) {
        DWORD child_pid = 0, child_parent = 0;
        each_process([&](const PROCESSENTRY32W& entry) {
            if (named(entry, parent)) {
                bool known = false;
                // Checks every held entry so that a parent seen in an earlier snapshot is not
                // opened twice; once 64 are held, no further parent is opened.
                for (int i = 0; i < held_count; i++) known = known || held[i].pid == entry.th32ProcessID;
                HANDLE handle = known || held_count == 64
                                    ? nullptr
                                    : OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
                // If OpenProcess fails, the parent is not held, and a child of it can never be
                // matched.
                if (handle) held[held_count++] = {entry.th32ProcessID, handle};
            }
            if (named(entry, child)) {
                // When several processes have the child's name, the last one in the snapshot is
                // kept.
                child_pid = entry.th32ProcessID;
                child_parent = entry.th32ParentProcessID;
            }
            return true;
        });
        HANDLE target = nullptr;
        // Only a parent held from this or an earlier snapshot can be the target; child_pid 0 means
        // no child was seen in this pass.
        for (int i = 0; i < held_count && child_pid; i++)
            if (held[i].pid == child_parent) target = held[i].handle;
        if (target) {
            if (delay_ms) Sleep(delay_ms);
            // Success needs both the termination call and the process ending within 10 seconds.
            bool ended = TerminateProcess(target, 9) && WaitForSingleObject(target, 10000) == WAIT_OBJECT_0;
            printf("parent=%lu child=%lu\n", child_parent, child_pid);
            // Every held handle is closed, not only the target's, before returning.
            for (int i = 0; i < held_count; i++) CloseHandle(held[i].handle);
            return ended ? 0 : 1;
        }
    }
    for (int i = 0; i < held_count; i++) CloseHandle(held[i].handle);
    fprintf(stderr, "wintool: no %s of a %s within %lu ms\n", child, parent, timeout_ms);
    return 1;
}
