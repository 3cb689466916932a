// Attaching to a running process: by id, after asking to end the current target, and again by the
// name last chosen.
#include <windows.h>
#include <psapi.h>

#include "engine/interface/run_interface.h"
#include "foundation/result_codes.h"
#include "foundation/utf8.h"
#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/debug_controller.h"
#include "session/controller/debug_controller_internal.h"
#include "session/controller/debug_run_end.h"
#include "session/settings/settings.h"

constexpr u32 kMaxProcesses = 2048;
constexpr u32 kModuleNameChars = 260;

bool DebugRefuseAttachToSelf(AppState* app, u32 process_id) {
    if (process_id != GetCurrentProcessId()) return false;
    // Stopped by its own debugging, this window could never resume itself: refused before anything is
    // begun or ended, and said at once, not later from the debug thread.
    SessionOutputPrintf(app, 1, "Attaching to process ID %u...", process_id);
    DebugReportStartFailureText(app, kAttachToSelfText, process_id);
    return true;
}

u32 DebugAttachToProcessId(AppState* app, u32 process_id, u8 continue_after_attach) {
    // One run at a time: the engine's state is rebuilt for each run.
    if (app->target_state != kTargetNone || app->engine || app->starting.engine) return kResultOtherFailure;
    if (app->settings && app->settings->AutoClearOutputWindow) app->hooks->output_clear(app);
    if (DebugRefuseAttachToSelf(app, process_id)) return kResultAttachFailed;
    // The attach's result completes this line.
    SessionOutputPrintf(app, 1, "Attaching to process ID %u...", process_id);
    EngineNotifier notifier = DebugSessionNotifier(app);
    EngineState* engine = nullptr;
    // Cheap to ask, and the engine's attach could only fail on an id that names no running process (none, or
    // one that has ended): said as such at once.
    u32 result = engine_process_is_running(process_id) ? engine_begin_attach(process_id, &notifier, &engine) : kResultNoProcess;
    if (result != 0) {
        DebugReportStartFailure(app, result, true, process_id);
        return result;
    }
    // The debug thread attaches and reads the image's symbols; DebugFinishStart completes the attach.
    DebugRecordStart(app, engine, kRunAttach);
    app->starting.attach = 1;
    app->starting.continue_after_attach = continue_after_attach;
    app->starting.process_id = process_id;
    app->process_id = process_id;  // the status names the process while it is being attached
    // Already an attached run to whoever ends it: ending it detaches, and never ends the process.
    app->attached = 1;
    return 0;
}

u32 DebugAttachPrompted(AppState* app, u32 process_id, u8 continue_after_attach) {
    if (DebugRefuseAttachToSelf(app, process_id)) return kResultAttachFailed;
    if (app->target_state == kTargetNone) return DebugAttachToProcessId(app, process_id, continue_after_attach);
    if (app->hooks->ask_yes_no(app, "Do you want to stop debugging?") != kAnswerYes) return 0;
    // The attach follows the target's exit; a target that cannot be ended keeps running, and nothing
    // waits for its exit.
    if (DebugTerminate(app, "Attach") == 0)
        DebugSetPendingExitAction(app, kExitActionAttach, process_id, nullptr, continue_after_attach);
    return 0;
}

void DebugReattachByName(AppState* app) {
    if (!app->last_attached_name[0]) return;
    u32 skipped = 0;
    u32 process_id = DebugFindProcessIdByName(app->last_attached_name, &skipped);
    if (process_id == 0) {
        SessionOutputPrintf(app, 1, "Unable to reattach to process named \"%s\". Process not found%s.\n",
                            app->last_attached_name, skipped ? " (Kestrune itself is never attached to by name)" : "");
        return;
    }
    SessionOutputPrintf(app, 1, "Process named \"%s\" is process ID %u.\n", app->last_attached_name, process_id);
    DebugAttachPrompted(app, process_id, 0);
}

// The base name of a 64-bit process's first module, NUL-terminated; false for a 32-bit process or
// one whose modules cannot be listed.
static bool Process64BaseName(HANDLE process, wchar_t base_name[kModuleNameChars]) {
    BOOL wow64 = FALSE;
    if (!IsWow64Process(process, &wow64) || wow64) return false;
    HMODULE module = nullptr;
    DWORD needed = 0;
    if (!K32EnumProcessModules(process, &module, sizeof(module), &needed) || !module) return false;
    DWORD length = K32GetModuleBaseNameW(process, module, base_name, kModuleNameChars);
    if (length == 0 || length >= kModuleNameChars) return false;
    base_name[length] = 0;
    return true;
}

u32 DebugEnumerateProcesses64(DebugProcessVisitor visit, void* user) {
    DWORD ids[kMaxProcesses];
    DWORD bytes = 0;
    if (!K32EnumProcesses(ids, sizeof(ids), &bytes)) return 0;
    u32 count = bytes / sizeof(DWORD);
    u32 visited = 0;
    for (u32 i = 0; i < count; i++) {
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
        if (!process) continue;
        wchar_t base_name[kModuleNameChars];
        bool listed = Process64BaseName(process, base_name);
        CloseHandle(process);
        if (!listed) continue;
        visited++;
        if (!visit(user, ids[i], base_name)) break;
    }
    return visited;
}

struct NameSearch {
    const wchar_t* name;
    const wchar_t* own_name; // the debugger's image base name
    u32 process_id;
    u32 skipped;             // matching processes that were the debugger or another instance of it
};

static bool MatchName(void* user, u32 process_id, const wchar_t* base_name) {
    NameSearch* search = static_cast<NameSearch*>(user);
    if (lstrcmpiW(base_name, search->name) != 0) return true;
    // Attaching would stop a debugger (and the clients and targets it serves): never this one, nor another
    // instance picked by a name alone, nor a debugger's process maker (its launches would wait for it). An
    // attach by id can still pick another instance on purpose.
    if (process_id == GetCurrentProcessId() || lstrcmpiW(base_name, search->own_name) == 0 ||
        lstrcmpiW(base_name, kProcessMakerFileName) == 0) {
        search->skipped++;
        return true;
    }
    search->process_id = process_id;
    return false;
}

// The base name of the debugger's own image, or an empty text.
static void OwnBaseName(wchar_t out[kModuleNameChars]) {
    wchar_t path[MAX_PATH];
    out[0] = 0;
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const wchar_t* base = path;
    for (const wchar_t* p = path; *p; p++) {
        if (*p == L'\\' || *p == L'/') base = p + 1;
    }
    lstrcpynW(out, base, kModuleNameChars);
}

u32 DebugFindProcessIdByName(const char* name, u32* out_skipped) {
    if (out_skipped) *out_skipped = 0;
    if (!name || !name[0]) return 0;
    wchar_t wide_name[kModuleNameChars];
    if (wide_from_utf8(name, wide_name, kModuleNameChars) == 0) return 0;
    wchar_t own_name[kModuleNameChars];
    OwnBaseName(own_name);
    NameSearch search = {wide_name, own_name, 0, 0};
    DebugEnumerateProcesses64(MatchName, &search);
    if (out_skipped) *out_skipped = search.skipped;
    return search.process_id;
}
