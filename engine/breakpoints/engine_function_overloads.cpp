/*
 * Lists the overloads of a function name as text for the breakpoint interface. The lookup runs
 * under the engine lock and uses only the first module, in module-list order, whose procedure
 * table has the name. Each entry's type record gives its return type and argument list, and
 * entries whose type is not a procedure are left out.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/interface/breakpoint_interface.h"
#include "expr/type_name_format.h"
#include "symbols/codeview.h"
#include "symbols/line_queries.h"
#include "symbols/tpi.h"

// One overload: "<return type> <name>(<arguments>)" for an LF_PROCEDURE type; false otherwise.
static bool engine_describe_overload(ModuleRecord* module, const ProcedureEntry* entry, const char* name,
                                     FunctionOverloadEntry* out) {
    const u8* type = tpi_record(module_types(module), cv_read_u32(entry->record + kProcType));
    // A missing record, another kind, or one too short to hold the return-type and argument fields
    // gives no entry.
    if (!type || cv_record_kind(type) != LF_PROCEDURE || cv_record_size(type) < kProcedureRecordSize) return false;
    out->argument_list = cv_read_u32(type + kProcedureArgumentList);
    // Both texts come from the thread's one type-name buffer: keep the first before the second.
    char return_type[kFunctionOverloadTextSize];
    u32 returned = cv_read_u32(type + kProcedureReturnType);
    snprintf(return_type, sizeof(return_type), "%s", cv_type_name_text(module_types(module), returned));
    const char* arguments = cv_type_name_text(module_types(module), out->argument_list);
    snprintf(out->text, sizeof(out->text), "%s %s%s", return_type, name, arguments);
    return true;
}

u32 engine_get_function_overloads(EngineState* state, void* reserved, const char* name, FunctionOverloadEntry* out,
                                  i32 max, u32* out_count) {
    (void)reserved;
    // Out may be null only when max is zero or less; a negative max counts as zero.
    if (!state || !name || !out_count || (max > 0 && !out)) return kResultBadArgument;
    *out_count = 0;
    TicketLockGuard guard(&state->lock);
    // The overloads of the first module that has the name, in the order of its procedure table.
    ModuleRecord* module = nullptr;
    const ProcedureEntry** entries = nullptr;
    u32 found = 0;
    // A probe pass needs a one-entry array even when max asks for nothing.
    u32 room = max > 0 ? static_cast<u32>(max) : 1;
    const ProcedureEntry* probe = nullptr;
    // Stops at the first module with at least one match, so overloads spread over several modules
    // are never merged.
    for (ModuleRecord* m = state->module_head; m && !found; m = m->next) {
        found = module_procedures_named(m, name, &probe, 1);
        if (found) module = m;
    }
    if (!found) return kResultFunctionNotFound;
    // With no room the call only tells whether the name exists: Ok with a count of 0.
    if (max <= 0) return kResultOk;
    entries = static_cast<const ProcedureEntry**>(malloc(sizeof(*entries) * room));
    if (!entries) return kResultOutOfMemory;
    // The second query on the chosen module fetches up to room entries.
    found = module_procedures_named(module, name, entries, room);
    u32 count = 0;
    // Count can be smaller than found, since entries that are not procedures are skipped and leave
    // no gap in out.
    for (u32 i = 0; i < found && i < room && count < room; i++)
        if (engine_describe_overload(module, entries[i], name, &out[count])) count++;
    free(entries);
    *out_count = count;
    return kResultOk;
}
