#include "engine/interface/run_interface.h"
#include "symbols/line_queries.h"
#include "symbols/source_files.h"

u64 engine_address_of_file_line(EngineState* state, const char* path, u32 line) {
    if (!state || !path) return 0;
    // The first module in load order whose line tables have the file and the line wins.
    for (ModuleRecord* m = state->module_head; m; m = m->next) {
        u32 names_offset = source_files_find(&module_symbols(m)->source_files, path);
        if (names_offset == 0xFFFFFFFFu) continue;
        LineRecord* record = lines_find_by_file_line(module_symbols(m), names_offset, line);
        if (!record) continue;
        if (record->section == 0 || record->section > static_cast<u32>(m->section_count)) continue;
        return m->base + m->sections[record->section - 1].VirtualAddress + record->offset;
    }
    return 0;
}

u32 engine_set_next_statement_at_file_line(EngineState* state, const char* path, u32 line) {
    if (!state || !path) return kResultBadArgument;
    if (engine_stopped_state(state) != 1) return kResultTargetRunning;
    if (!state->current_thread) return kResultNoCurrentThread;
    u64 address = engine_address_of_file_line(state, path, line);
    if (address == 0) return kResultFileLineNotFound;
    return engine_set_instruction_pointer(state, address);
}
