#include "engine/modules/program_preload.h"

#include <stdlib.h>
#include <string.h>

#include "foundation/result_codes.h"
#include "foundation/utf8.h"
#include "symbols/module_record.h"
#include "symbols/pdb_lazy.h"
#include "symbols/pe_image.h"

struct ProgramPreload {
    HANDLE thread;
    char* executable;
    // What the image file names (named: an RSDS record was found) and what was read of it, in a
    // record of the preload's own until a module takes it.
    RsdsRecord rsds;
    char named_path[kPdbPathBufferSize];
    u8 named;
    ModuleRecord* read;
};

namespace {

DWORD WINAPI preload_program(void* parameter) {
    ProgramPreload* preload = static_cast<ProgramPreload*>(parameter);
    // Shared as the system's own loader shares it, so that making the process is never refused.
    HANDLE file = utf8_create_file(preload->executable, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    bool named = pe_read_named_pdb(file, &preload->rsds, preload->named_path) == kResultOk && preload->named_path[0];
    CloseHandle(file);
    if (!named) return 0;
    ModuleRecord* read = preload->read;
    arena_init(&read->arena);
    // The PDB beside the image stands in for a named one that does not exist.
    read->image_path = arena_strdup(&read->arena, preload->executable);
    char path[kPdbPathBufferSize];
    memcpy(path, preload->named_path, sizeof(path));
    module_load_pdb(read, &preload->rsds, path);
    if (read->pdb_status == kPdbStatusLoaded) {
        // What binding the start's stop at main reads: the global references, then main's compiland.
        const u8* record = nullptr;
        pdb_lazy_find_procedure(&read->pdb, "main", &record);
    }
    preload->named = 1;
    return 0;
}

void release_preload(EngineState* state) {
    ProgramPreload* preload = state->program_preload;
    state->program_preload = nullptr;
    if (preload->read) {
        module_release(preload->read);
        free(preload->read);
    }
    free(preload->executable);
    free(preload);
}

// Waits for the preload's thread; true when there is a preload.
bool join_preload(EngineState* state) {
    ProgramPreload* preload = state->program_preload;
    if (!preload) return false;
    if (preload->thread) {
        WaitForSingleObject(preload->thread, INFINITE);
        CloseHandle(preload->thread);
        preload->thread = nullptr;
    }
    return true;
}

} // namespace

void engine_begin_program_preload(EngineState* state, const char* executable) {
    if (state->program_preload || !executable) return;
    ProgramPreload* preload = static_cast<ProgramPreload*>(calloc(1, sizeof(ProgramPreload)));
    if (!preload) return;
    preload->executable = strdup(executable);
    preload->read = static_cast<ModuleRecord*>(calloc(1, sizeof(ModuleRecord)));
    state->program_preload = preload;
    if (preload->executable && preload->read)
        preload->thread = CreateThread(nullptr, 0, preload_program, preload, 0, nullptr);
    if (!preload->thread) release_preload(state);
}

bool engine_take_program_preload(EngineState* state, ModuleRecord* module, const RsdsRecord* rsds,
                                 const char* pdb_path) {
    if (!join_preload(state)) return false;
    ProgramPreload* preload = state->program_preload;
    ModuleRecord* read = preload->read;
    bool same = preload->named && pdb_path[0] && memcmp(&preload->rsds, rsds, sizeof(*rsds)) == 0 &&
                strcmp(preload->named_path, pdb_path) == 0;
    if (same) {
        // The open PDB moves with its arena; nothing points at the record it leaves.
        module->symbol_arena = read->symbol_arena;
        module->pdb = read->pdb;
        if (module->pdb.arena) pdb_lazy_moved(&module->pdb, &module->symbol_arena);
        module->rsds = read->rsds;
        module->pdb_status = read->pdb_status;
        TicketLockGuard guard(&module->arena_lock);
        module->pdb_path = read->pdb_path ? arena_strdup(&module->arena, read->pdb_path) : nullptr;
        memset(&read->pdb, 0, sizeof(read->pdb));
        memset(&read->symbol_arena, 0, sizeof(read->symbol_arena));
    }
    release_preload(state);
    return same;
}

void engine_end_program_preload(EngineState* state) {
    if (join_preload(state)) release_preload(state);
}
