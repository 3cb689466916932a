#include "engine/run/exception_policy.h"

#include <stdio.h>
#include <string.h>

#include "engine/breakpoints/breakpoints.h"
#include "engine/breakpoints/hardware_breakpoints.h"
#include "engine/modules/module_lookup.h"
#include "engine/run/break_in_gate.h"
#include "engine/run/debug_loop.h"
#include "engine/run/event_log.h"
#include "engine/run/stop_hooks.h"
#include "symbols/global_symbols.h"

constexpr u32 kExceptionBreakpoint = 0x80000003;
constexpr u32 kExceptionSingleStep = 0x80000004;
constexpr u32 kExceptionThreadName = 0x406D1388;
constexpr u32 kExceptionCxxThrow = 0xE06D7363;
constexpr u32 kExceptionAccessViolation = 0xC0000005;
constexpr u32 kExceptionStackOverflow = 0xC00000FD;
constexpr u64 kThrowTextSize = 1280;
constexpr u64 kThrowTypeNameSize = 1024;

static bool dbg_is_stopping_code(u32 code) {
    switch (code) {
    case 0x80000002: case 0xC0000005: case 0xC0000006: case 0xC000001D:
    case 0xC00000FD: case 0xC0000409:
        return true;
    default:
        return (code >= 0xC000008C && code <= 0xC000008F) || (code >= 0xC0000090 && code <= 0xC0000096);
    }
}

// A stop ends any step or run-to, and its one-shot breakpoint with it.
static void dbg_clear_step_state(EngineState* state) {
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    bp_clear_temp_breakpoint(state);
}

static void dbg_exception_stop(DebugLoop* loop) {
    EngineState* state = loop->state;
    const EXCEPTION_DEBUG_INFO& info = loop->event.u.Exception;
    const EXCEPTION_RECORD& record = info.ExceptionRecord;
    u8 first_chance = info.dwFirstChance != 0;
    u8 continuable = record.ExceptionFlags != EXCEPTION_NONCONTINUABLE;
    ThreadRecord* thread = state->current_thread;
    if (record.ExceptionCode == kExceptionStackOverflow && thread) thread->stack_overflow = 1;
    // First chance goes to the program's handlers; an unhandled one (second chance) is passed on
    // too, so that the program ends as it would without a debugger instead of faulting forever.
    loop->continue_status = kDbgExceptionNotHandled;

    u64 address = reinterpret_cast<u64>(record.ExceptionAddress);
    u64 location_address = address;
    if (record.ExceptionCode == kExceptionAccessViolation && record.NumberParameters >= 1 &&
        record.ExceptionInformation[0] == 8 && address == 0 && thread) {
        ContextSlot* slot = thread_get_context(thread);
        if (slot->context && slot->context->Rip == 0) {
            u64 return_address = 0;
            // One byte back: inside the call itself, whose line the return address may not share.
            if (memview_read(engine_current_view(state), slot->context->Rsp, &return_address, 8, nullptr) &&
                return_address)
                location_address = return_address - 1;
        }
    }
    EngineEvent event = {};
    event.kind = kEventException;
    event.argument = record.ExceptionCode;
    event.address = address;
    sym_source_location(&event.location, state, location_address);
    event.second_argument = static_cast<u64>(first_chance) | (static_cast<u64>(continuable) << 8);
    event.extra[0] = record.NumberParameters >= 1 ? record.ExceptionInformation[0] : 0;
    event.extra[1] = record.NumberParameters >= 2 ? record.ExceptionInformation[1] : 0;
    dbg_post_event(state, &event);
    dbg_clear_step_state(state);
    dbg_enter_stop(loop);
}

SanitizerShadow sanitizer_shadow_ranges(u64 s, u64 allocation_granularity, u64 highest_address) {
    SanitizerShadow shadow;
    shadow.low_start = s;
    shadow.low_end = ((s - 1) >> 3) + s;
    shadow.high_end = (((allocation_granularity * 8 - 1) | highest_address) >> 3) + s;
    shadow.high_start = ((shadow.high_end + 1) >> 3) + s;
    return shadow;
}

bool sanitizer_in_shadow(const SanitizerShadow& shadow, u64 a) {
    return (a >= shadow.low_start && a <= shadow.low_end) || (a >= shadow.high_start && a <= shadow.high_end);
}

bool sanitizer_runtime_module(const char* file_name) {
    return file_name && strncmp(file_name, "clang_rt.asan", 13) == 0;
}

// True when an access violation belongs to the address sanitizer and is passed on without a stop.
static bool dbg_sanitizer_owns_violation(DebugLoop* loop) {
    EngineState* state = loop->state;
    const EXCEPTION_RECORD& record = loop->event.u.Exception.ExceptionRecord;
    ModuleRecord* faulting = module_containing(state, reinterpret_cast<u64>(record.ExceptionAddress));
    if (faulting && sanitizer_runtime_module(faulting->file_name)) return true;
    if (!state->thread_head) return false;
    ModuleRecord* main_module = module_containing(state, state->thread_head->start_address);
    if (!main_module) return false;
    if (main_module->asan_probe_state == 0) {
        main_module->asan_probe_state = 1;
        const char* name = "__asan_shadow_memory_dynamic_address";
        GlobalDataMatch entry = {};
        if (module_find_global_data(main_module, name, strlen(name), &entry, 1) &&
            entry.section_index < static_cast<u32>(main_module->section_count)) {
            u64 at = main_module->base + main_module->sections[entry.section_index].VirtualAddress + entry.offset;
            u64 s = 0;
            if (memview_read(engine_current_view(state), at, &s, 8, nullptr)) {
                SYSTEM_INFO system = {};
                GetSystemInfo(&system);
                SanitizerShadow shadow = sanitizer_shadow_ranges(
                    s, system.dwAllocationGranularity, reinterpret_cast<u64>(system.lpMaximumApplicationAddress));
                main_module->asan_shadow_base = s;
                main_module->asan_low_shadow_start = shadow.low_start;
                main_module->asan_low_shadow_end = shadow.low_end;
                main_module->asan_high_shadow_start = shadow.high_start;
                main_module->asan_high_shadow_end = shadow.high_end;
                main_module->asan_probe_state = 2;
            }
        }
    }
    if (main_module->asan_probe_state != 2 || record.NumberParameters < 2) return false;
    SanitizerShadow shadow = {main_module->asan_low_shadow_start, main_module->asan_low_shadow_end,
                              main_module->asan_high_shadow_start, main_module->asan_high_shadow_end};
    return sanitizer_in_shadow(shadow, record.ExceptionInformation[1]);
}

static void dbg_on_thread_name(DebugLoop* loop) {
    EngineState* state = loop->state;
    const EXCEPTION_DEBUG_INFO& info = loop->event.u.Exception;
    const EXCEPTION_RECORD& record = info.ExceptionRecord;
    loop->continue_status = kDbgContinue;
    if (!info.dwFirstChance || record.NumberParameters != 3) return;
    if ((record.ExceptionInformation[0] & 0xFFFFFFFF) != 0x1000 || (record.ExceptionInformation[2] >> 32) != 0) return;
    u32 id = static_cast<u32>(record.ExceptionInformation[2]);
    ThreadRecord* thread = id == 0xFFFFFFFF ? state->current_thread : thread_find_by_id(state, id);
    if (!thread) return;
    char name[kThreadNameSize] = {};
    // Byte by byte up to 255: a short name may end just before unreadable memory.
    MemoryView* view = engine_current_view(state);
    for (u32 i = 0; i < kThreadNameSize - 1; i++) {
        if (!memview_read(view, record.ExceptionInformation[1] + i, &name[i], 1, nullptr) || name[i] == 0) {
            name[i] = 0;
            break;
        }
    }
    if (name[0]) {
        memcpy(thread->name, name, kThreadNameSize);
        thread->named_by_program = 1;
    }
}

static void dbg_on_thrown_exception(DebugLoop* loop) {
    EngineState* state = loop->state;
    const EXCEPTION_DEBUG_INFO& info = loop->event.u.Exception;
    const EXCEPTION_RECORD& record = info.ExceptionRecord;
    if (!info.dwFirstChance) {
        // Unhandled: stop and let the program end, instead of dismissing the throw.
        dbg_exception_stop(loop);
        return;
    }
    loop->continue_status = kDbgExceptionNotHandled;
    if (record.NumberParameters != 4) return;
    u64 object = record.ExceptionInformation[1];
    u64 throw_info = record.ExceptionInformation[2];
    u64 base = record.ExceptionInformation[3];
    MemoryView* view = engine_current_view(state);
    u32 array_offset = 0, type_offset = 0, descriptor_offset = 0;
    if (!memview_read(view, throw_info + 12, &array_offset, 4, nullptr)) return;
    if (!memview_read(view, base + array_offset + 4, &type_offset, 4, nullptr)) return;
    if (!memview_read(view, base + type_offset + 4, &descriptor_offset, 4, nullptr)) return;
    char type_name[kThrowTypeNameSize];
    // The decorated name may end just before unreadable memory: take what can be read, up to its NUL.
    u64 name_at = base + descriptor_offset + 16;
    u64 got = 0;
    while (got < kThrowTypeNameSize - 1) {
        u64 chunk = kMemoryViewPageSize - ((name_at + got) & (kMemoryViewPageSize - 1));
        if (chunk > kThrowTypeNameSize - 1 - got) chunk = kThrowTypeNameSize - 1 - got;
        if (!memview_read(view, name_at + got, type_name + got, chunk, nullptr)) break;
        if (memchr(type_name + got, 0, chunk)) {
            got += chunk;
            break;
        }
        got += chunk;
    }
    if (got == 0) return;
    type_name[got < kThrowTypeNameSize ? got : kThrowTypeNameSize - 1] = 0;
    type_name[kThrowTypeNameSize - 1] = 0;
    char text[kThrowTextSize];
    ModuleRecord* module = module_containing(state, base);
    // Bounded: a long type name and module name are cut to the buffer.
    if (module)
        snprintf(text, kThrowTextSize, "Exception thrown at %p in %s: Microsoft C++ exception: %s at memory location %p\n",
                 record.ExceptionAddress, module->file_name, type_name, reinterpret_cast<void*>(object));
    else
        snprintf(text, kThrowTextSize, "Exception thrown at %p: Microsoft C++ exception: %s at memory location %p\n",
                 record.ExceptionAddress, type_name, reinterpret_cast<void*>(object));
    dbg_post_output_line(state, text);
}

// A break-in thread's breakpoint, or an event of the program's held while a break was owed: the stop
// for a break request (attach_stop: the attach's), else nothing, the request being answered by an
// earlier stop. The stop shows the given thread, else the one a break-in shows.
static void dbg_on_break_in(DebugLoop* loop, bool attach_stop, ThreadRecord* at) {
    EngineState* state = loop->state;
    bool requested = state->user_break || state->internal_break || attach_stop;
    bool internal = state->internal_break && !state->user_break && !attach_stop;
    state->user_break = state->internal_break = 0;
    if (!requested) return; // a request already answered by an earlier stop
    dbg_pause_point(state, kPauseBreakInEvent, loop->event.dwThreadId);
    ThreadRecord* thread = at ? at : thread_pick_current(state);
    ContextSlot* slot = thread ? thread_get_context(thread) : nullptr;
    // A program killed as the break came has no thread left to show (their registers cannot be read):
    // nothing stops, and its end follows.
    if (WaitForSingleObject(state->process, 0) == WAIT_OBJECT_0) {
        dbg_event_log_note(loop->event_log, state->process_id, "the program ended as the break came: no stop");
        return;
    }
    state->current_thread = thread;
    if (thread && !state->ending && !internal)
        dbg_post_stop(state, kStopBreakIn, slot->context ? slot->context->Rip : 0, 0);
    loop->silent_stop = internal ? 1 : 0;
    dbg_clear_step_state(state);
    dbg_enter_stop(loop);
}

// The loader's breakpoint is ntdll's DbgBreakPoint called from ntdll on the process's first thread; the
// program's DebugBreak and its own int3 come from its code. Threads never recorded count as break-ins.
static AttachBreakpointSource dbg_breakpoint_source(DebugLoop* loop, ThreadRecord* thread, u64 address) {
    u32 thread_id = loop->event.dwThreadId;
    if (!thread || dbg_is_break_in_thread(loop, thread_id)) return kBreakpointOfBreakInThread;
    if (!loop->attach.loader_pending || address != loop->debug_break_point || thread_id != loop->first_thread_id)
        return kBreakpointOfProgram;
    ContextSlot* slot = thread_get_context(thread);
    if (!slot->context) return kBreakpointOfProgram;
    // Read from the process itself: a page kept from an earlier stop may hold an older stack.
    u64 return_address = 0;
    SIZE_T got = 0;
    if (!ReadProcessMemory(loop->state->process, reinterpret_cast<void*>(slot->context->Rsp), &return_address,
                           sizeof(return_address), &got) ||
        got != sizeof(return_address))
        return kBreakpointOfProgram;
    bool from_system = return_address >= loop->system_code_start && return_address < loop->system_code_end;
    return from_system ? kBreakpointOfLoader : kBreakpointOfProgram;
}

static void dbg_on_breakpoint_exception(DebugLoop* loop) {
    EngineState* state = loop->state;
    if (loop->skip_first_breakpoint) {
        loop->skip_first_breakpoint = 0;
        // The loader's breakpoint: the program's first thread has started now, and debug registers
        // written before it ran may not have survived its start.
        hwbp_apply_all_slots(state);
        dbg_pause_point(state, kPauseLoaderBreakpoint, loop->event.dwThreadId);
        // A break asked for while the program started is this breakpoint's stop: the first thread
        // waits in it already, where a break-in thread made in the loader could end the program.
        break_in_loader_reached(loop);
        dbg_serve_owed_break(loop, thread_find_by_id(state, loop->event.dwThreadId));
        loop->read_start_tables = 1;
        return;
    }
    // A break-in comes from a thread started at DbgUiRemoteBreakin; the break flags only say that one
    // was asked for. A breakpoint of a recorded thread is handled as such even while one is pending.
    ThreadRecord* thread = thread_find_by_id(state, loop->event.dwThreadId);
    u64 address = reinterpret_cast<u64>(loop->event.u.Exception.ExceptionRecord.ExceptionAddress);
    AttachBreakpointSource source = dbg_breakpoint_source(loop, thread, address);
    AttachBreakIn before = loop->attach;
    AttachBreakpointAction action = attach_breakpoint_action(&loop->attach, source);
    dbg_event_log_note(loop->event_log, state->process_id,
                       "breakpoint from %u: attach stop pending %u loader pending %u user %u internal %u: action %u", source,
                       before.stop_pending, before.loader_pending, state->user_break, state->internal_break, action);
    if (action == kAttachBreakpointRunOn) return;
    if (source == kBreakpointOfBreakInThread) {
        dbg_on_break_in(loop, action == kAttachBreakpointStop, nullptr);
        return;
    }
    // The loader's breakpoint as the attach's stop shows where the program's first thread is.
    u32 foreign_reason = kStopProgramBreakpoint;
    if (action == kAttachBreakpointStop) {
        state->internal_break = 0;
        state->user_break = 1;
        foreign_reason = kStopBreakIn;
    }
    dbg_pause_point(state, kPauseBreakpointEvent, loop->event.dwThreadId);
    u8 stop = 0;
    if (!state->ending && !thread->suspended_by_engine) stop = dbg_on_breakpoint(state, thread, address, foreign_reason);
    else bp_pass_hit(state, thread, address);
    if (loop->event_log) {
        ContextSlot* slot = thread_get_context(thread);
        dbg_event_log_note(loop->event_log, state->process_id, "breakpoint at 0x%llx: stop %u, resumes at 0x%llx",
                           static_cast<unsigned long long>(address), stop,
                           static_cast<unsigned long long>(slot->context ? slot->context->Rip : 0));
    }
    if (stop) {
        // The stop answers a pending break request too.
        state->user_break = state->internal_break = 0;
        dbg_enter_stop(loop);
        return;
    }
    if (!thread->suspended_by_engine) dbg_serve_owed_break(loop, thread);
}

bool dbg_serve_owed_break(DebugLoop* loop, ThreadRecord* thread) {
    if (!thread || loop->state->ending || !break_in_owed(loop)) return false;
    dbg_event_log_note(loop->event_log, loop->state->process_id, "break owed served at the event");
    dbg_on_break_in(loop, false, thread);
    return true;
}

void dbg_on_exception(DebugLoop* loop) {
    EngineState* state = loop->state;
    const EXCEPTION_DEBUG_INFO& info = loop->event.u.Exception;
    u32 code = info.ExceptionRecord.ExceptionCode;
    switch (code) {
    case kExceptionBreakpoint: dbg_on_breakpoint_exception(loop); return;
    case kExceptionSingleStep: {
        dbg_pause_point(state, kPauseSingleStepEvent, loop->event.dwThreadId);
        u8 outcome = dbg_on_single_step(state, state->current_thread,
                                        reinterpret_cast<u64>(info.ExceptionRecord.ExceptionAddress));
        if (outcome == kSingleStepStop) dbg_enter_stop(loop);
        else if (outcome == kSingleStepForeign) loop->continue_status = kDbgExceptionNotHandled;
        return;
    }
    case kExceptionThreadName: dbg_on_thread_name(loop); return;
    case kExceptionCxxThrow: dbg_on_thrown_exception(loop); return;
    default: break;
    }
    if (dbg_is_stopping_code(code)) {
        if (code == kExceptionAccessViolation && dbg_sanitizer_owns_violation(loop)) {
            loop->continue_status = kDbgExceptionNotHandled;
            return;
        }
        dbg_exception_stop(loop);
        return;
    }
    if (info.dwFirstChance) {
        loop->continue_status = kDbgExceptionNotHandled;
        return;
    }
    // A second chance of any other code is the program's end: report it rather than dismiss it.
    dbg_exception_stop(loop);
}
