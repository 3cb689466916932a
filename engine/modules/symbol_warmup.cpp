#include "engine/modules/symbol_warmup.h"

#include "symbols/module_record.h"
#include "symbols/nearest_symbol.h"

static DWORD WINAPI build_tables(void* parameter) {
    ModuleRecord* module = static_cast<ModuleRecord*>(parameter);
    // The lazy tables take their own lock: a lookup from the debug or UI thread meanwhile waits for
    // the table it needs, or is answered from one compiland's.
    module_symbols(module);
    module_types(module);
    // The first stop names the start-up code around main (no procedure of the PDB) by its publics.
    module_build_publics(module);
    return 0;
}

void engine_begin_symbol_warmup(EngineState* state) {
    if (state->symbol_warmup) return;
    ModuleRecord* program = state->module_head;
    if (!program || program->pdb_status != kPdbStatusLoaded) return;
    state->symbol_warmup_module = program;
    state->symbol_warmup = CreateThread(nullptr, 0, build_tables, program, 0, nullptr);
    if (state->symbol_warmup) SetThreadPriority(state->symbol_warmup, THREAD_PRIORITY_BELOW_NORMAL);
}

void engine_end_symbol_warmup_of(EngineState* state, const ModuleRecord* module) {
    if (module == state->symbol_warmup_module) engine_end_symbol_warmup(state);
}

void engine_end_symbol_warmup(EngineState* state) {
    if (!state->symbol_warmup || state->symbol_warmup == INVALID_HANDLE_VALUE) return;
    WaitForSingleObject(state->symbol_warmup, INFINITE);
    CloseHandle(state->symbol_warmup);
    // A later run of the same record never starts one again: the handle stays marked.
    state->symbol_warmup = INVALID_HANDLE_VALUE;
}
