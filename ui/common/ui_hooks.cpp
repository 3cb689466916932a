/*
 * Connects the session's hook table to the UI functions that serve it. Source opening and loading,
 * disassembly updates, the memory windows' stop and run-end handling, and watch result storage
 * then reach the UI through these pointers.
 */
#include "ui/common/ui_hooks.h"

#include "session/model/session_hooks.h"
#include "ui/code/disassembly.h"
#include "ui/code/source_file_load.h"
#include "ui/memory/memory_editor.h"
#include "ui/watch/watch_result_store.h"

void UiFillSessionHooks(SessionHooks* hooks) {
    hooks->open_source_file_at_line = OpenSourceFileAtLine;
    hooks->load_source_file = LoadSourceFile;
    hooks->update_function_disassembly = DebugUpdateFunctionDisassembly;
    hooks->memory_windows_reevaluate = MemoryWindowsReevaluate;
    hooks->run_ended = MemoryWindowsOnRunEnded;
    hooks->store_watch_result = WatchStoreSpecialViewResult;
}
