#include <string.h>

#include "engine/breakpoints/breakpoints.h"
#include "engine/breakpoints/line_run.h"
#include "engine/modules/module_lookup.h"
#include "engine/run/debug_loop.h"
#include "engine/run/stop_hooks.h"
#include "foundation/fnv1a.h"
#include "symbols/codeview.h"
#include "symbols/line_queries.h"
#include "symbols/source_files.h"
#include "symbols/tpi.h"

bool bp_write_code_byte(EngineState* state, u64 address, u8 byte) {
    SIZE_T written = 0;
    if (!WriteProcessMemory(state->process, reinterpret_cast<void*>(address), &byte, 1, &written) || written != 1)
        return false;
    FlushInstructionCache(state->process, reinterpret_cast<void*>(address), 1);
    kept_pages_patch(state, address, &byte, 1);
    // A page cached before the write would go on showing the old byte until the next stop.
    memview_patch_cached(engine_current_view(state), address, &byte, 1);
    return true;
}

BreakpointLocation* bp_find_at_address(EngineState* state, u64 address) {
    TicketLockGuard guard(&state->lock);
    for (BreakpointLocation* l = state->breakpoints; l; l = l->next) {
        if (!l->pending && l->address == address) return l;
    }
    return nullptr;
}

bool bp_is_active(EngineState* state, const BreakpointLocation* location) {
    TicketLockGuard guard(&state->lock);
    for (BreakpointLocation* l = state->breakpoints; l; l = l->next) {
        if (l == location) return true;
    }
    return false;
}

// A zeroed record at the head of the active list; null when the pool is used up.
static BreakpointLocation* bp_take_record(EngineState* state) {
    TicketLockGuard guard(&state->lock);
    BreakpointLocation* l = record_pool_take_as<BreakpointLocation>(&state->breakpoint_records);
    if (!l) return nullptr;
    memset(static_cast<void*>(l), 0, sizeof(*l));
    l->next = state->breakpoints;
    if (state->breakpoints) state->breakpoints->previous = l;
    state->breakpoints = l;
    return l;
}

void bp_clear_step_state(EngineState* state) {
    // A line step's temporary breakpoints go with it.
    line_run_release(state);
    state->step_mode = 0;
    state->step_range_start = state->step_range_end = 0;
    state->stepping_over_call = state->last_instruction_was_call = 0;
    state->step_thread_id = 0;
}

bool bp_set_temp_breakpoint(EngineState* state, u64 address, u64 expected_stack_pointer) {
    // A location there breaks already; its byte may be put back for a thread's step over it just now,
    // and must not become the one-shot's saved byte, to be written back over the location's 0xCC.
    if (bp_find_at_address(state, address)) return false;
    MemoryView* view = engine_current_view(state);
    u8 byte = 0;
    if (!view->read(address, &byte, 1, nullptr, view->user) || byte == kBreakpointByte) return false;
    if (!bp_write_code_byte(state, address, kBreakpointByte)) return false;
    state->one_shot_address = address;
    state->one_shot_saved_byte = byte;
    state->one_shot_stack_pointer = expected_stack_pointer;
    state->rearm_one_shot = 0;
    return true;
}

void bp_release_one_shot(EngineState* state) {
    if (state->one_shot_address) {
        // A location planted on the same byte since keeps its 0xCC.
        if (!bp_find_at_address(state, state->one_shot_address)) {
            bp_write_code_byte(state, state->one_shot_address, state->one_shot_saved_byte);
            bp_note_released(state, state->one_shot_address);
        }
        state->one_shot_address = 0;
    }
    state->rearm_one_shot = 0;
}

void bp_clear_temp_breakpoint(EngineState* state) {
    bp_release_one_shot(state);
    bp_clear_step_state(state);
}

u32 bp_bind_location(EngineState* state, ModuleRecord* module, u32 section_index, u32 offset,
                     const SourceLocation* source, u32 overload_key, u8* run_to, BreakpointLocation** record,
                     BreakpointLocation** out_existing) {
    if (!module || section_index >= static_cast<u32>(module->section_count)) return kResultOk;
    u64 address = module->base + module->sections[section_index].VirtualAddress + offset;
    BreakpointLocation* existing = bp_find_at_address(state, address);
    if (existing) {
        if (out_existing) *out_existing = existing;
        return kResultBreakpointExists;
    }
    if (run_to && *run_to) {
        bp_set_temp_breakpoint(state, address, 0);
        return kResultOk;
    }
    u8 saved = 0;
    SavedByteRef engines = bp_saved_byte_at(state, address);
    if (engines.saved) {
        // An 0xCC of the engine is there (the one-shot breakpoint's, or the one after a repeated
        // string instruction that a thread runs): the location keeps the program's byte it saved.
        saved = *engines.saved;
        if (state->one_shot_address == address) {
            // The location's 0xCC takes the one-shot's place.
            state->one_shot_address = 0;
            state->rearm_one_shot = 0;
        }
    } else {
        MemoryView* view = engine_current_view(state);
        if (!view->read(address, &saved, 1, nullptr, view->user)) return kResultOk;
        // A thread stepping over a location that was here keeps the real byte in the target.
        for (ThreadRecord* t = state->thread_head; t; t = t->next) {
            if (t->rearm_address == address) bp_set_rearm_address(state, t, 0);
        }
    }
    BreakpointLocation* l = record ? *record : nullptr;
    bool filling_pending = l != nullptr;
    if (!l) {
        l = bp_take_record(state);
        if (!l) return kResultOk;
    }
    // A pending record that cannot be planted stays as it was.
    const u8 kept_saved_byte = l->saved_byte, kept_pending = l->pending;
    ModuleRecord* const kept_module = l->module;
    const SourceLocation kept_source = l->source;
    const u32 kept_overload_key = l->overload_key;
    const u64 kept_address = l->address;
    {
        // The location is whole before its 0xCC is: a thread that hits the byte at once (the target
        // runs while a breakpoint is set) finds its breakpoint, not a program's own.
        TicketLockGuard guard(&state->lock);
        l->saved_byte = saved;
        l->module = module;
        l->source = source ? *source : SourceLocation{};
        l->overload_key = overload_key;
        l->address = address;
        l->pending = 0;
    }
    if (!bp_write_code_byte(state, address, kBreakpointByte)) {
        if (filling_pending) {
            TicketLockGuard guard(&state->lock);
            l->saved_byte = kept_saved_byte;
            l->module = kept_module;
            l->source = kept_source;
            l->overload_key = kept_overload_key;
            l->address = kept_address;
            l->pending = kept_pending;
        } else {
            bp_delete_location_held(state, l);
        }
        return kResultOk;
    }
    if (filling_pending) {
        EngineEvent event = {};
        event.kind = kEventPendingBreakpointBound;
        event.argument = reinterpret_cast<u64>(l);
        event.address = address;
        event.location = l->source;
        event.second_argument = overload_key;
        dbg_post_event(state, &event);
    } else if (record) {
        *record = l;
    }
    return kResultOk;
}

u32 bp_resolve_address(EngineState* state, u64 address, u8* run_to, BreakpointLocation** record,
                       BreakpointLocation** out_existing) {
    ModuleRecord* module = module_containing(state, address);
    SectionOffset place = {};
    if (!module || image_address_to_section(module, address, &place) != 0 || place.section == 0)
        return kResultOutsideModules;
    SourceLocation source = {};
    module_source_location_at(&source, module, place);
    return bp_bind_location(state, module, place.section - 1, place.offset, &source, 0, run_to, record, out_existing);
}

// A record for a location that no loaded module provides yet; none for a run-to.
static void bp_make_pending(EngineState* state, u8* run_to, BreakpointLocation** record) {
    if ((run_to && *run_to) || !record || *record) return;
    BreakpointLocation* l = bp_take_record(state);
    if (!l) return;
    l->pending = 1;
    *record = l;
}

// The argument list of a procedure type, or 0 when the type is not an LF_PROCEDURE record.
static u32 bp_argument_list_of(ModuleRecord* module, u32 type_index) {
    const u8* record = tpi_record(module_types(module), type_index);
    if (!record || cv_record_kind(record) != LF_PROCEDURE || cv_record_size(record) < kProcedureRecordSize) return 0;
    return cv_read_u32(record + kProcedureArgumentList);
}

// The procedure's record named name in the first module that has one (null when none), found without
// the module's whole procedure table when its PDB can say where the procedure lies.
static const u8* bp_first_procedure_named(EngineState* state, const char* name, ModuleRecord** out_module) {
    for (ModuleRecord* m = state->module_head; m; m = m->next) {
        if (const u8* procedure = module_find_procedure(m, name)) {
            *out_module = m;
            return procedure;
        }
    }
    return nullptr;
}

// Overloads of one name looked through when a breakpoint finds its own again.
constexpr u32 kMaxOverloadsBound = 256;

// The record of the procedure named name whose argument list is key, among the overloads of the first
// module that has the name (in the order of its procedure table); the last of them when none has that
// list. Null when no module has the name.
static const u8* bp_overload_named(EngineState* state, const char* name, u32 key, ModuleRecord** out_module) {
    for (ModuleRecord* m = state->module_head; m; m = m->next) {
        const ProcedureEntry* overloads[kMaxOverloadsBound];
        u32 count = module_procedures_named(m, name, overloads, kMaxOverloadsBound);
        if (count == 0) continue;
        if (count > kMaxOverloadsBound) count = kMaxOverloadsBound;
        *out_module = m;
        for (u32 i = 0; i < count; i++)
            if (bp_argument_list_of(m, cv_read_u32(overloads[i]->record + kProcType)) == key) return overloads[i]->record;
        return overloads[count - 1]->record;
    }
    return nullptr;
}

u32 bp_resolve_function(EngineState* state, const char* name, u32 overload_key, u8* run_to,
                        BreakpointLocation** record, BreakpointLocation** out_existing) {
    if (!name || !name[0]) return kResultLocationNotFound;
    ModuleRecord* module = nullptr;
    const u8* procedure = overload_key == 0 ? bp_first_procedure_named(state, name, &module)
                                            : bp_overload_named(state, name, overload_key, &module);
    u32 result = kResultLocationNotFound;
    u32 key = overload_key;
    if (!procedure) {
        bp_make_pending(state, run_to, record);
    } else {
        // A breakpoint keeps the argument list of the first procedure of the name to find it again among
        // overloads; a run-to is gone at its stop and needs none.
        if (key == 0 && !(run_to && *run_to)) key = bp_argument_list_of(module, cv_read_u32(procedure + kProcType));
        u32 offset = cv_read_u32(procedure + kProcOffset);
        u16 section = cv_read_u16(procedure + kProcSection);
        if (section == 0) return kResultOk;
        SourceLocation source = {};
        module_source_location_at(&source, module, SectionOffset{section, offset});
        result = bp_bind_location(state, module, section - 1u, offset, &source, key, run_to, record, out_existing);
    }
    if (record && *record && (*record)->pending) {
        BreakpointLocation* l = *record;
        l->line = 0;
        if (!l->function_name || strcmp(l->function_name, name) != 0) l->function_name = arena_strdup(&state->arena, name);
        l->overload_key = key;
    }
    return result;
}

u32 bp_resolve_file_line(EngineState* state, const char* path, u32 line, u8* run_to, BreakpointLocation** record,
                         BreakpointLocation** out_existing) {
    if (!path || !path[0]) return kResultLocationNotFound;
    u32 result = kResultLocationNotFound;
    bool bound = false;
    for (ModuleRecord* m = state->module_head; m && !bound; m = m->next) {
        const LineRecord* found = module_find_file_line(m, path, line);
        if (!found || found->section == 0) continue;
        SourceLocation source = {};
        sym_source_location_of(&source, &m->pdb.tables, found);
        result = bp_bind_location(state, m, found->section - 1, found->offset, &source, 0, run_to, record, out_existing);
        bound = true;
    }
    if (!bound) bp_make_pending(state, run_to, record);
    if (record && *record && (*record)->pending) {
        BreakpointLocation* l = *record;
        if (!l->file_path || strcmp(l->file_path, path) != 0) l->file_path = arena_strdup(&state->arena, path);
        l->line = line;
    }
    return result;
}

bool bp_any_pending(EngineState* state) {
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    for (BreakpointLocation* l = state->breakpoints; l; l = l->next) {
        if (l->pending) return true;
    }
    return false;
}

void bp_retry_pending(EngineState* state) {
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    for (BreakpointLocation* l = state->breakpoints; l; l = l->next) {
        if (!l->pending) continue;
        BreakpointLocation* slot = l;
        BreakpointLocation* existing = nullptr;
        u8 run_to = 0;
        if (l->function_name) bp_resolve_function(state, l->function_name, l->overload_key, &run_to, &slot, &existing);
        else if (l->file_path) bp_resolve_file_line(state, l->file_path, l->line, &run_to, &slot, &existing);
    }
}

// Puts the saved byte back only over the debugger's own 0xCC: a program that rewrote its code
// there keeps its new code (and a byte put back for a step over it is already the saved one).
static void bp_restore_code_byte(EngineState* state, u64 address, u8 saved) {
    u8 now = 0;
    SIZE_T got = 0;
    if (!ReadProcessMemory(state->process, reinterpret_cast<void*>(address), &now, 1, &got) || got != 1) return;
    if (now == kBreakpointByte) bp_write_code_byte(state, address, saved);
}

// A thread stopped on the breakpoint's instruction, with the trap flag set there for its step over
// the put-back byte, runs on without that step once the breakpoint is gone: the single step would be
// one more debug event for nothing, and every thread of the program waits through each one.
static void bp_drop_rearm_trap(EngineState* state, ThreadRecord* thread, u64 address) {
    if (!(state->stopped.load() & kStoppedWordStopped)) return; // a running thread's step is under way
    ContextSlot* slot = thread_current_slot(thread);
    if (!slot->context || slot->context->Rip != address || !(slot->context->EFlags & kEflagsTrap)) return;
    slot->context->EFlags &= ~kEflagsTrap;
    thread_defer_commit(thread);
}

void bp_delete_location_held(EngineState* state, BreakpointLocation* location) {
    LineRunPoint* step_point = location->pending ? nullptr : line_run_point_at(state, location->address);
    if (step_point) {
        // A line step's temporary breakpoint on the same byte keeps the 0xCC (and a thread's step over
        // the put-back byte writes it again).
        step_point->planted = 1;
    } else if (!location->pending && location->address) {
        bp_restore_code_byte(state, location->address, location->saved_byte);
        // A thread whose int3 here has fired but is not handled yet finds the byte on record.
        bp_note_released(state, location->address);
        // A thread stepping over it has nothing to put back any more, and holds no other thread for it.
        bool cancelled = false;
        for (ThreadRecord* t = state->thread_head; t; t = t->next) {
            if (t->rearm_address != location->address) continue;
            bp_set_rearm_address(state, t, 0);
            bp_drop_rearm_trap(state, t, location->address);
            cancelled = true;
            if (t->rearm_resume_address) {
                // Unless a location has taken that byte over since.
                if (!bp_find_at_address(state, t->rearm_resume_address)) {
                    bp_write_code_byte(state, t->rearm_resume_address, t->rearm_resume_byte);
                    bp_note_released(state, t->rearm_resume_address);
                }
                t->rearm_resume_address = 0;
            }
        }
        if (cancelled) bp_hand_hold_on(state);
    }
    {
        // Never under an evaluation of the tree at a hit, which holds the same lock.
        TicketLockGuard conditions(&state->watch_lock);
        if (location->condition) expr_free_tree(&state->expr_nodes, location->condition);
        location->condition = nullptr;
    }
    TicketLockGuard guard(&state->lock);
    if (location->previous) location->previous->next = location->next;
    if (state->breakpoints == location) state->breakpoints = location->next;
    if (location->next) location->next->previous = location->previous;
    location->previous = nullptr;
    location->pending = 0;
    location->address = 0;
    record_pool_give(&state->breakpoint_records, location);
}

void bp_delete_location(EngineState* state, BreakpointLocation* location) {
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    bp_delete_location_held(state, location);
}
