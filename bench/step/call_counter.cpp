/*
 * Counts calls by rewriting the running program's import address table. For each named import
 * listed in kWrappers, the slot's current address is saved in the matching g_ pointer and the slot
 * is pointed at a counted_ wrapper, which adds one to a counter and calls through the saved
 * pointer. Functions fetched by name at run time are caught instead by the GetProcAddress wrapper,
 * which saves the real address and hands back a counting wrapper. Counters live in g_calls,
 * indexed by CountedCall, and are raised with interlocked adds, so any thread may count.
 * call_counter_read copies them out and call_counter_name labels them for the report.
 */
#include "call_counter.h"

#include <string.h>
#include <windows.h>

namespace {

// One 64-bit count per kind, both hand-off kinds included; InterlockedIncrement64 keeps concurrent
// adds from the engine's threads from being lost.
volatile LONG64 g_calls[kCountedKindsWithHandOffs];

DWORD g_installer; // the thread whose hand-offs are counted apart

void count(CountedCall kind) { InterlockedIncrement64(&g_calls[kind]); }
// A hand-off on the installing thread goes to kCallHandOffCaller and one on any other thread to
// kCallHandOff, so the two totals split the same seven wrapped functions by thread.
void count_hand_off() { count(GetCurrentThreadId() != g_installer ? kCallHandOff : kCallHandOffCaller); }

// The system's functions, taken from the import entries before the wrappers replace them (the
// wrappers' own calls go through the same entries).
decltype(&ReadProcessMemory) g_read;
decltype(&WriteProcessMemory) g_write_memory;
decltype(&VirtualQueryEx) g_query;
decltype(&GetThreadContext) g_get_context;
decltype(&SetThreadContext) g_set_context;
decltype(&WaitForDebugEvent) g_wait_imported;
decltype(&ContinueDebugEvent) g_continue;
decltype(&SuspendThread) g_suspend;
decltype(&ResumeThread) g_resume;
decltype(&GetThreadPriority) g_priority;
decltype(&GetProcAddress) g_get_proc_address;
decltype(&SetEvent) g_set_event;
decltype(&ResetEvent) g_reset_event;
decltype(&WaitForSingleObject) g_wait_one;
decltype(&WaitForMultipleObjects) g_wait_many;
decltype(&DuplicateHandle) g_duplicate;
decltype(&CloseHandle) g_close;
decltype(&SignalObjectAndWait) g_signal_and_wait;

// Targets found through GetProcAddress rather than the import table; each is set by
// counted_get_proc_address just before its wrapper is handed out, so the wrapper never sees it
// unset.
typedef BOOL(WINAPI* WaitForDebugEventFn)(DEBUG_EVENT*, DWORD);
typedef HRESULT(WINAPI* GetThreadDescriptionFn)(HANDLE, PWSTR*);
WaitForDebugEventFn g_wait, g_wait_ex;
GetThreadDescriptionFn g_description;

// Each wrapper counts first and then calls the saved system function with its arguments unchanged,
// returning its result as is.
BOOL WINAPI counted_read(HANDLE p, LPCVOID a, LPVOID b, SIZE_T n, SIZE_T* got) {
    count(kCallReadMemory);
    return g_read(p, a, b, n, got);
}
BOOL WINAPI counted_write(HANDLE p, LPVOID a, LPCVOID b, SIZE_T n, SIZE_T* done) {
    count(kCallWriteMemory);
    return g_write_memory(p, a, b, n, done);
}
SIZE_T WINAPI counted_query(HANDLE p, LPCVOID a, PMEMORY_BASIC_INFORMATION info, SIZE_T n) {
    count(kCallQueryRegion);
    return g_query(p, a, info, n);
}
BOOL WINAPI counted_get_context(HANDLE t, LPCONTEXT c) {
    count(kCallGetContext);
    return g_get_context(t, c);
}
BOOL WINAPI counted_set_context(HANDLE t, const CONTEXT* c) {
    count(kCallSetContext);
    return g_set_context(t, c);
}
BOOL WINAPI counted_wait(DEBUG_EVENT* e, DWORD ms) {
    count(kCallWaitEvent);
    return g_wait_imported(e, ms);
}
// Both this wrapper and counted_wait add to kCallWaitEvent, so waits through the import entry and
// through a looked-up address land in one total.
BOOL WINAPI counted_wait_resolved(DEBUG_EVENT* e, DWORD ms) {
    count(kCallWaitEvent);
    return g_wait(e, ms);
}
BOOL WINAPI counted_wait_ex_resolved(DEBUG_EVENT* e, DWORD ms) {
    count(kCallWaitEvent);
    return g_wait_ex(e, ms);
}
BOOL WINAPI counted_continue(DWORD p, DWORD t, DWORD status) {
    count(kCallContinueEvent);
    return g_continue(p, t, status);
}
DWORD WINAPI counted_suspend(HANDLE t) {
    count(kCallSuspendResume);
    return g_suspend(t);
}
DWORD WINAPI counted_resume(HANDLE t) {
    count(kCallSuspendResume);
    return g_resume(t);
}
int WINAPI counted_priority(HANDLE t) {
    count(kCallThreadPriority);
    return g_priority(t);
}
HRESULT WINAPI counted_description(HANDLE t, PWSTR* out) {
    count(kCallThreadDescription);
    return g_description(t, out);
}

// The synchronisation wrappers below all count as hand-offs, split by thread in count_hand_off.
BOOL WINAPI counted_set_event(HANDLE e) {
    count_hand_off();
    return g_set_event(e);
}
BOOL WINAPI counted_reset_event(HANDLE e) {
    count_hand_off();
    return g_reset_event(e);
}
DWORD WINAPI counted_wait_one(HANDLE h, DWORD ms) {
    count_hand_off();
    return g_wait_one(h, ms);
}
DWORD WINAPI counted_wait_many(DWORD n, const HANDLE* h, BOOL all, DWORD ms) {
    count_hand_off();
    return g_wait_many(n, h, all, ms);
}
BOOL WINAPI counted_duplicate(HANDLE sp, HANDLE s, HANDLE tp, LPHANDLE t, DWORD access, BOOL inherit, DWORD options) {
    count_hand_off();
    return g_duplicate(sp, s, tp, t, access, inherit, options);
}
DWORD WINAPI counted_signal_and_wait(HANDLE signal, HANDLE wait, DWORD ms, BOOL alertable) {
    count_hand_off();
    return g_signal_and_wait(signal, wait, ms, alertable);
}
BOOL WINAPI counted_close(HANDLE h) {
    count_hand_off();
    return g_close(h);
}

// Functions the engine looks up by name are wrapped at the lookup.
FARPROC WINAPI counted_get_proc_address(HMODULE module, LPCSTR name) {
    FARPROC found = g_get_proc_address(module, name);
    // A name whose pointer value is below 0x10000 is an ordinal, not a string; passing ordinal 5
    // gives 5 >> 16 == 0, so it returns unchanged before strcmp could read it as a pointer.
    if (!found || reinterpret_cast<ULONG_PTR>(name) >> 16 == 0) return found;
    if (strcmp(name, "WaitForDebugEvent") == 0) {
        g_wait = reinterpret_cast<WaitForDebugEventFn>(reinterpret_cast<void*>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(counted_wait_resolved));
    }
    if (strcmp(name, "WaitForDebugEventEx") == 0) {
        g_wait_ex = reinterpret_cast<WaitForDebugEventFn>(reinterpret_cast<void*>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(counted_wait_ex_resolved));
    }
    if (strcmp(name, "GetThreadDescription") == 0) {
        g_description = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void*>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(counted_description));
    }
    return found;
}

// One import to replace: the name matched against the import table, the counting function written
// into the slot, and the address of the g_ pointer that receives the slot's old value.
struct Wrapper {
    const char* name;
    void* wrapper;
    void* original; // where the system's function goes
};

const Wrapper kWrappers[] = {
    {"ReadProcessMemory", reinterpret_cast<void*>(counted_read), &g_read},
    {"WriteProcessMemory", reinterpret_cast<void*>(counted_write), &g_write_memory},
    {"VirtualQueryEx", reinterpret_cast<void*>(counted_query), &g_query},
    {"GetThreadContext", reinterpret_cast<void*>(counted_get_context), &g_get_context},
    {"SetThreadContext", reinterpret_cast<void*>(counted_set_context), &g_set_context},
    {"WaitForDebugEvent", reinterpret_cast<void*>(counted_wait), &g_wait_imported},
    {"ContinueDebugEvent", reinterpret_cast<void*>(counted_continue), &g_continue},
    {"SuspendThread", reinterpret_cast<void*>(counted_suspend), &g_suspend},
    {"ResumeThread", reinterpret_cast<void*>(counted_resume), &g_resume},
    {"GetThreadPriority", reinterpret_cast<void*>(counted_priority), &g_priority},
    {"GetProcAddress", reinterpret_cast<void*>(counted_get_proc_address), &g_get_proc_address},
    {"SetEvent", reinterpret_cast<void*>(counted_set_event), &g_set_event},
    {"ResetEvent", reinterpret_cast<void*>(counted_reset_event), &g_reset_event},
    {"WaitForSingleObject", reinterpret_cast<void*>(counted_wait_one), &g_wait_one},
    {"WaitForMultipleObjects", reinterpret_cast<void*>(counted_wait_many), &g_wait_many},
    {"DuplicateHandle", reinterpret_cast<void*>(counted_duplicate), &g_duplicate},
    {"CloseHandle", reinterpret_cast<void*>(counted_close), &g_close},
    {"SignalObjectAndWait", reinterpret_cast<void*>(counted_signal_and_wait), &g_signal_and_wait},
};

} // namespace

// Records the calling thread as the installer, then walks every import descriptor of the main
// executable and replaces each slot whose name is in kWrappers. Returns false when there is no
// import table or a slot cannot be made writable, and also when nothing matched.
bool call_counter_install() {
    g_installer = GetCurrentThreadId();
    u8* base = reinterpret_cast<u8*>(GetModuleHandleA(nullptr));
    IMAGE_DOS_HEADER* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    IMAGE_NT_HEADERS64* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress) return false;
    u32 replaced = 0;
    for (IMAGE_IMPORT_DESCRIPTOR* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         d->Name; d++) {
        // Names are read from OriginalFirstThunk because FirstThunk holds the bound addresses once
        // the image is loaded; descriptors without it cannot be matched and are passed over.
        if (!d->OriginalFirstThunk) continue;
        IMAGE_THUNK_DATA64* names = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA64* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            // Imports by ordinal carry no name to compare, so they keep their system target.
            if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
            const char* name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            for (const Wrapper& w : kWrappers) {
                if (strcmp(name, w.name) != 0) continue;
                // The old address is saved before the slot is rewritten, so the wrapper already
                // has its target by the time any call can arrive through the slot.
                memcpy(w.original, &slots->u1.Function, sizeof(void*));
                DWORD old = 0;
                // Import slots are usually read-only after loading; the 8 bytes are the single
                // 64-bit slot, and its old protection is put back right after the write.
                if (!VirtualProtect(&slots->u1.Function, 8, PAGE_READWRITE, &old)) return false;
                slots->u1.Function = reinterpret_cast<ULONGLONG>(w.wrapper);
                VirtualProtect(&slots->u1.Function, 8, old, &old);
                replaced++;
            }
        }
    }
    return replaced > 0;
}

void call_counter_read(u64 out[kCountedKindsWithHandOffs]) {
    // Each count is read on its own, so while other threads run, counts of different kinds may
    // come from slightly different moments.
    for (u32 i = 0; i < kCountedKindsWithHandOffs; i++) out[i] = static_cast<u64>(g_calls[i]);
}

const char* call_counter_name(u32 kind) {
    static const char* const kNames[kCountedKindsWithHandOffs] = {
        "read", "write", "query", "get-context", "set-context", "wait", "continue", "suspend/resume", "priority",
        "description", "hand-off", "caller's hand-off"};
    // Kinds past the table give "?" rather than reading beyond it.
    return kind < kCountedKindsWithHandOffs ? kNames[kind] : "?";
}
