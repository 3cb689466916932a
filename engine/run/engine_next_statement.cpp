#include <stdio.h>

#include "engine/interface/run_interface.h"
#include "engine/modules/module_lookup.h"
#include "engine/run/thread_record.h"
#include "symbols/line_queries.h"
#include "symbols/source_files.h"

u64 engine_address_of_file_line(EngineState* state, const char* path, u32 line) {
    if (!state || !path) return 0;
    // The first module in load order whose line tables have the file and the line wins.
    for (ModuleRecord* m = state->module_head; m; m = m->next) {
        const LineRecord* record = module_find_file_line(m, path, line);
        if (!record) continue;
        if (record->section == 0 || record->section > static_cast<u32>(m->section_count)) continue;
        return m->base + m->sections[record->section - 1].VirtualAddress + record->offset;
    }
    return 0;
}

// The procedure holding an address and its range; null when no procedure of a loaded module has it.
static ProcedureEntry* procedure_at(EngineState* state, u64 address, u64* start, u64* end) {
    ModuleRecord* module = address ? module_containing(state, address) : nullptr;
    return module ? module_procedure_range_at(module, address, start, end) : nullptr;
}

u32 engine_next_statement_allowed(EngineState* state, u64 address, char* function, u64 function_size) {
    if (function && function_size) function[0] = 0;
    if (!state) return kResultBadArgument;
    if (engine_stopped_state(state) != 1) return kResultTargetRunning;
    ThreadRecord* thread = state->current_thread;
    if (!thread) return kResultNoCurrentThread;
    // The thread's own instruction: its first frame, or its registers before a stack was built.
    u64 top = thread->frame_count ? thread->frames[0].instruction_pointer : 0;
    if (!top) {
        ContextSlot* slot = thread_get_context(thread);
        if (!slot->context) return kResultNoThreadContext;
        top = slot->context->Rip;
    }
    u32 selected = thread->selected_frame < thread->frame_count ? thread->selected_frame : 0;
    u64 current = selected ? thread->frames[selected].instruction_pointer : top;
    u64 start = 0, end = 0;
    ProcedureEntry* procedure = procedure_at(state, current, &start, &end);
    if (!procedure) return kResultOtherFailure;  // no function known: nothing to stay inside
    if (function && function_size) snprintf(function, function_size, "%s", sym_proc_name(procedure));
    // Only the thread's own instruction moves: a caller's frame selected names the function too, and
    // the move stays inside it only where the thread stands in that function itself (recursion).
    if (address < start || address >= end || top < start || top >= end) return kResultOtherFailure;
    return kResultOk;
}

u32 engine_set_next_statement_at(EngineState* state, u64 address) {
    u32 allowed = engine_next_statement_allowed(state, address, nullptr, 0);
    if (allowed != kResultOk) return allowed;
    return engine_set_instruction_pointer(state, address);
}

u32 engine_set_next_statement_at_file_line(EngineState* state, const char* path, u32 line) {
    if (!state || !path) return kResultBadArgument;
    if (engine_stopped_state(state) != 1) return kResultTargetRunning;
    if (!state->current_thread) return kResultNoCurrentThread;
    u64 address = engine_address_of_file_line(state, path, line);
    if (address == 0) return kResultFileLineNotFound;
    return engine_set_next_statement_at(state, address);
}
