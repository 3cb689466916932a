/*
 * Loads one module of the live process. The record comes from the pool and goes to the tail of the
 * module list under state->lock, so the head is the run's first module. Every failure after the
 * record is taken goes through give_back, which unlinks it and returns it to the pool. The
 * record's unwind, export and section fields are filled before the memory view is told the image's
 * range. Only then is the PDB opened or taken from the preload, and the module-loaded event
 * posted.
 */
#include "engine/modules/module_loader.h"

#include <string.h>

#include "engine/memory/kept_pages_loading.h"
#include "engine/modules/module_lookup.h"
#include "engine/modules/program_preload.h"
#include "symbols/module_record.h"
#include "symbols/pe_image.h"

namespace {

ModuleRecord* take_record(EngineState* state) {
    TicketLockGuard guard(&state->lock);
    ModuleRecord* module = record_pool_take_as<ModuleRecord>(&state->module_records);
    if (!module) return nullptr;
    u16 old_handle = module->handle;
    // The record is zeroed whole, but the old handle is read first so that its generation survives
    // reuse.
    memset(static_cast<void*>(module), 0, sizeof(*module));
    u32 index = static_cast<u32>(module - state->module_pool);
    // The low 10 bits are the pool index and the top 6 bits a generation one past the old one,
    // wrapping from 63 to 0. For example, index 5 with old handle 3077 (generation 3) becomes 4101
    // (generation 4), so module_from_handle misses a stale handle.
    module->handle = static_cast<u16>((index & 0x3FF) | ((((old_handle >> 10) + 1) & 0x3F) << 10));
    // Appending keeps the list in load order.
    module->previous = state->module_tail;
    if (state->module_tail)
        state->module_tail->next = module;
    else
        state->module_head = module;
    state->module_tail = module;
    return module;
}

// Unlinks a record that failed to load and returns it to the pool; its handle keeps the generation.
void give_back(EngineState* state, ModuleRecord* module) {
    // The record's resources are released before the lock is taken; only the unlinking and the
    // pool return need it.
    module_release(module);
    TicketLockGuard guard(&state->lock);
    if (module->previous) module->previous->next = module->next;
    else state->module_head = module->next;
    if (module->next) module->next->previous = module->previous;
    else state->module_tail = module->previous;
    u16 handle = module->handle;
    memset(static_cast<void*>(module), 0, sizeof(*module));
    module->handle = handle;
    record_pool_give(&state->module_records, module);
}

} // namespace

u32 sym_load_module(EngineState* state, HANDLE file, u64 base, u64* out_entry_point) {
    PeImageHeaders headers;
    u32 result = pe_read_headers(file, &headers);
    if (result != kResultOk) return result;
    const IMAGE_OPTIONAL_HEADER64& optional = headers.optional;

    ModuleRecord* module = take_record(state);
    if (!module) return kResultOutOfMemory;
    {
        TicketLockGuard guard(&module->arena_lock);
        arena_init(&module->arena);
    }
    module->base = base;

    // A directory is read only when the header declares at least that many entries; otherwise the
    // fields stay zero from take_record.
    if (headers.directory_count > IMAGE_DIRECTORY_ENTRY_EXCEPTION) {
        const IMAGE_DATA_DIRECTORY& exceptions = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
        // Each RUNTIME_FUNCTION is 12 bytes, so a Size of 0x600 gives 128 entries.
        module->unwind_entry_count = exceptions.Size / sizeof(RUNTIME_FUNCTION);
        module->unwind_directory_address = base + exceptions.VirtualAddress;
    }

    module->image_size = optional.SizeOfImage;
    if (headers.directory_count > IMAGE_DIRECTORY_ENTRY_EXPORT) {
        module->export_directory_rva = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress;
        module->export_directory_size = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].Size;
    }

    RsdsRecord rsds = {};
    char pdb_path[kPdbPathBufferSize];
    pdb_path[0] = 0;
    if (headers.directory_count > IMAGE_DIRECTORY_ENTRY_DEBUG) {
        // The directory through the target's memory, each CodeView record from the file.
        const IMAGE_DATA_DIRECTORY& debug = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
        LoadedImage image = {state, base};
        // Any failure here frees the record and returns the reader's own result.
        result = pe_read_debug_directory(engine_read_loaded_image, &image, file, debug.VirtualAddress, debug.Size,
                                         optional.SizeOfImage, &rsds, pdb_path);
        if (result != kResultOk) {
            give_back(state, module);
            return result;
        }
    }

    u32 section_count = 0;
    // Any failure of the section table is reported as a read error.
    if (pe_read_section_table(file, &headers, module->sections, kMaxModuleSections, &section_count) != kResultOk) {
        give_back(state, module);
        return kResultReadError;
    }
    module->section_count = static_cast<i32>(section_count);
    // Every slot is reset, not only the first section_count.
    for (u32 i = 0; i < kMaxModuleSections; i++) module->sync_points[i].state = -1; // built on first use
    if (section_count) {
        const IMAGE_SECTION_HEADER& last = module->sections[section_count - 1];
        u32 end = last.VirtualAddress + last.Misc.VirtualSize;
        // The end is rounded up to a 4096-byte page. A last section at 0x5000 of size 0x1234 ends
        // at 0x6234, giving base + 0x7000.
        module->end = base + ((static_cast<u64>(end) + 4095) & ~4095ull);
    }
    // With no sections, end stays 0 from the memset, and one page from base is passed instead.
    kept_pages_module_loading(state, base, module->end > base ? module->end : base + 4096);

    module_set_image_path(module, file);
    module->table_damage_hook = engine_post_symbol_notice;
    module->table_damage_user = state;
    // The preload is asked first; only when it does not hand over its PDB does the module open
    // one.
    if (!engine_take_program_preload(state, module, &rsds, pdb_path)) module_load_pdb(module, &rsds, pdb_path);
    if (out_entry_point) *out_entry_point = base + optional.AddressOfEntryPoint;

    EngineEvent event = {};
    event.kind = kEventModuleLoaded;
    // The record pointer and the image path pointer travel as the event's argument and address.
    event.argument = reinterpret_cast<u64>(module);
    event.address = reinterpret_cast<u64>(module->image_path);
    event.module.pdb_path = module->pdb_path;
    event.module.pdb_status = module->pdb_status;
    event.module.image_base = module->base;
    event.module.image_end = module->end;
    dbg_post_event(state, &event);
    return kResultOk;
}
