// Unwinding a thread's stack into its frames: a plain walk, or, after a stack overflow, a counting
// walk and a listing walk that folds an endless recursion into one placeholder frame.
#include <string.h>

#include "engine/modules/module_lookup.h"
#include "engine/stack/callstack.h"
#include "engine/stack/unwind.h"
#include "foundation/text_helpers.h"
#include "symbols/frame_symbols.h"
#include "symbols/line_queries.h"

namespace {

struct FrameWalk {
    EngineState* state;
    ThreadRecord* thread;
    MemoryView* view;
    UnwindCodeReader reader;
    CONTEXT context;
    u8 starts_at_return_address; // the innermost frame is the caller of a call through null
};

// Whether the frame's address is a return address rather than the instruction to run next.
bool is_return_address(const FrameWalk* walk, u32 index) { return index != 0 || walk->starts_at_return_address; }

void walk_start(FrameWalk* walk, EngineState* state, ThreadRecord* thread, const CONTEXT* context) {
    walk->state = state;
    walk->thread = thread;
    walk->view = engine_current_view(state);
    walk->reader.view = walk->view;
    walk->reader.address = 0;
    walk->context = *context;
    walk->starts_at_return_address = 0;
    // A call through a null pointer stops at address 0 with the return address on top of the stack.
    if (walk->context.Rip == 0) {
        walk->starts_at_return_address = 1;
        walk->context.Rip = unwind_read_u64(walk->view, walk->context.Rsp);
        walk->context.Rsp += 8;
    }
}

// Moves the walk from frame `index` to its caller's frame. False when the unwind failed: its
// context is then the frame just written, and repeating it would only fill the array with copies.
bool walk_to_caller(FrameWalk* walk, u32 index, ModuleRecord* module, const RUNTIME_FUNCTION* entry) {
    CONTEXT* c = &walk->context;
    if (!entry) {
        // A leaf without unwind information: the return address is on top of the stack.
        c->Rip = unwind_read_u64(walk->view, c->Rsp);
        c->Rsp += 8;
        return true;
    }
    UnwindContextPointers pointers;
    memset(&pointers, 0, sizeof(pointers));
    u64 establisher = 0;
    void* handler = nullptr;
    walk->reader.at_return_address = is_return_address(walk, index);
    u32 result = unwind_virtual_unwind(walk->state, module->base, c->Rip, entry, c, nullptr, &establisher, &pointers,
                                       &handler, &walk->reader);
    if (result != kUnwindOk) return false;
    // Locals are addressed from RBP or R13: take them from where the callee saved them.
    if (pointers.integer[5]) c->Rbp = unwind_read_u64(walk->view, pointers.integer[5]);
    if (pointers.integer[13]) c->R13 = unwind_read_u64(walk->view, pointers.integer[13]);
    return true;
}

// The registers that calls preserve, as the walk's unwinding has restored them so far: each callee
// that changed one saved it first, and the unwind of that callee took it back from where it was saved.
void frame_preserved_registers(const CONTEXT* c, PreservedRegisters* out) {
    out->rbx = c->Rbx;
    out->rsi = c->Rsi;
    out->rdi = c->Rdi;
    out->r12 = c->R12;
    out->r14 = c->R14;
    out->r15 = c->R15;
    for (u32 i = 0; i < 10; ++i) out->xmm_low[i] = c->FltSave.XmmRegisters[6 + i].Low;
}

void write_frame(FrameWalk* walk, u32 index, ModuleRecord* module) {
    StackFrame* frame = &walk->thread->frames[index];
    memset(frame, 0, sizeof(*frame));
    frame->instruction_pointer = walk->context.Rip;
    frame->stack_pointer = walk->context.Rsp;
    frame->frame_pointer = walk->context.Rbp;
    frame->r13 = walk->context.R13;
    frame_preserved_registers(&walk->context, &frame->preserved);
    frame->module = module;
    sym_symbolize_frame(module, walk->context.Rip, index, &frame->procedure, &frame->scope, &frame->line);
    callstack_name_top_function(walk->thread, index, frame->procedure);
    // A call that ends its line returns to the first instruction of the next one: a caller's line
    // is the line of its call.
    SectionOffset place;
    if (is_return_address(walk, index) && image_address_to_section(module, walk->context.Rip - 1, &place) == 0) {
        const LineRecord* line = module_line_at(module, place);
        if (line) frame->line = line->line;
    }
}

void write_placeholder(ThreadRecord* thread, u32 index, u32 hidden) {
    StackFrame* frame = &thread->frames[index];
    memset(frame, 0, sizeof(*frame));
    frame->line = hidden;
    frame->collapsed = 1;
}

// The function entry of a frame. The table lookup also takes an address equal to a function's end,
// which suits return addresses (a call can be a function's last instruction) but not the innermost
// frame: there the address is the next function's first instruction, whose entry is the next one
// when it has any.
const RUNTIME_FUNCTION* frame_function_entry(FrameWalk* walk, ModuleRecord* module, u32 index) {
    u64 ip = walk->context.Rip;
    const RUNTIME_FUNCTION* entry = unwind_find_runtime_function(walk->view, module, ip);
    if (!entry || is_return_address(walk, index) || ip - module->base < entry->EndAddress) return entry;
    const RUNTIME_FUNCTION* table = static_cast<const RUNTIME_FUNCTION*>(module->unwind_entries);
    u64 next = static_cast<u64>(entry - table) + 1;
    if (next < module->unwind_entry_count && table[next].BeginAddress == ip - module->base &&
        table[next].BeginAddress < table[next].EndAddress)
        return &table[next];
    return nullptr;
}

u32 walk_plain(FrameWalk* walk) {
    u32 count = 0;
    while (walk->context.Rip != 0 && count < kCallStackFrameLimit) {
        ModuleRecord* module = module_containing(walk->state, walk->context.Rip);
        if (!module) break; // outside every module there is nothing to unwind by
        const RUNTIME_FUNCTION* entry = frame_function_entry(walk, module, count);
        write_frame(walk, count, module);
        if (!walk_to_caller(walk, count++, module, entry)) break;
    }
    return count;
}

u32 module_pool_index(EngineState* state, ModuleRecord* module) {
    if (!module || !state->module_pool) return kRecursionNoModule;
    return static_cast<u32>(module - state->module_pool);
}

// The module and function entry of the walk's address: as the counting walk recorded them, or
// looked up. False outside every module.
bool locate_frame(FrameWalk* walk, const RecursionEntry* known, u32 step, ModuleRecord** out_module,
                  const RUNTIME_FUNCTION** out_entry) {
    if (known && known->module_index != kRecursionNoModule) {
        *out_module = &walk->state->module_pool[known->module_index];
        *out_entry = reinterpret_cast<const RUNTIME_FUNCTION*>(known->function_entry);
        return true;
    }
    *out_module = module_containing(walk->state, walk->context.Rip);
    if (!*out_module) return false;
    *out_entry = frame_function_entry(walk, *out_module, step);
    return true;
}

// Counts every address of the stack. Ends where a plain walk would end, when the table is full,
// or after kCallStackMaxWalkSteps frames of a stack that never unwinds to its end.
void walk_count(FrameWalk* walk, RecursionTable* table) {
    for (u32 step = 0; walk->context.Rip != 0 && step < kCallStackMaxWalkSteps; step++) {
        u64 ip = walk->context.Rip;
        RecursionEntry* known = recursion_table_find(table, ip);
        ModuleRecord* module = nullptr;
        const RUNTIME_FUNCTION* entry = nullptr;
        if (!locate_frame(walk, known, step, &module, &entry)) break;
        if (known) {
            known->count += known->count != 0xFFFFFFFFu;
        } else if (!recursion_table_count(table, ip, module_pool_index(walk->state, module),
                                          reinterpret_cast<u64>(entry))) {
            break; // the table is full
        }
        if (!walk_to_caller(walk, step, module, entry)) break;
    }
}

// Lists the stack: the first frame of a run of repeated frames is written, the rest of the run
// becomes one placeholder. An address the counting walk did not reach counts as not repeated.
u32 walk_list(FrameWalk* walk, RecursionTable* table) {
    u32 count = 0;
    u32 run = 0; // frames of the current run of repeated frames, its written first one included
    for (u32 step = 0; walk->context.Rip != 0 && count < kCallStackFrameLimit && step < kCallStackMaxWalkSteps;
         step++) {
        u64 ip = walk->context.Rip;
        const RecursionEntry* known = recursion_table_find(table, ip);
        ModuleRecord* module = nullptr;
        const RUNTIME_FUNCTION* entry = nullptr;
        if (!locate_frame(walk, known, step, &module, &entry)) break;
        bool repeated = known && known->count >= kRepeatedFrameCount;
        if (repeated && run > 0) {
            run++;
        } else {
            if (run > 1) {
                write_placeholder(walk->thread, count++, run - 1);
                if (count >= kCallStackFrameLimit) {
                    run = 0;
                    break;
                }
            }
            run = repeated ? 1 : 0;
            write_frame(walk, count++, module);
        }
        if (!walk_to_caller(walk, step, module, entry)) break;
    }
    // A run that reaches the end of the walk still shows what it hides.
    if (run > 1 && count < kCallStackFrameLimit) write_placeholder(walk->thread, count++, run - 1);
    return count;
}

}  // namespace

void callstack_name_top_function(ThreadRecord* thread, u32 frame_index, const ProcedureEntry* procedure) {
    if (frame_index == 0 || !procedure || thread->top_function_name[0] != 0) return;
    str_copy_ellipsis(thread->top_function_name, sizeof(thread->top_function_name), sym_proc_name(procedure));
}

// The stack pages from the stack pointer up, read in one call before the walk reads them one by
// one: the frames of callers lie in the pages above. Bounded by the stack's upper end, so that
// the run never reaches memory that is not the stack's.
static void callstack_load_stack_pages(EngineState* state, ThreadRecord* thread, u64 rsp) {
    MemoryView* view = engine_current_view(state);
    if (thread->stack_base == 0) {
        u64 base = 0;
        // NT_TIB.StackBase; the thread keeps its stack for its life.
        bool read = thread->teb_address && memview_read(view, thread->teb_address + 8, &base, 8, nullptr);
        thread->stack_base = read && base ? base : ~0ull;
    }
    if (thread->stack_base == ~0ull || rsp >= thread->stack_base) return;
    u64 first = rsp & ~(kMemoryViewPageSize - 1);
    u64 size = thread->stack_base - first;
    u64 most = static_cast<u64>(kMemoryViewRunPages) * kMemoryViewPageSize;
    memview_load_pages(view, first, size < most ? size : most);
}

void callstack_build(EngineState* state, ThreadRecord* thread) {
    thread->stack_stop = state->stop_serial;
    thread->frame_count = 0;
    thread->top_function_name[0] = 0;
    if (!thread_take_frames(state, thread)) return;
    memset(&thread->frames[0], 0, sizeof(thread->frames[0]));
    ContextSlot* slot = thread_get_context(thread);
    if (!slot->context) return;
    callstack_load_stack_pages(state, thread, slot->context->Rsp);

    FrameWalk walk;
    u32 count = 0;
    if (thread->stack_overflow && state->collapse_repeated_frames && state->message_buffer) {
        RecursionTable table = recursion_table_reset(state->message_buffer);
        walk_start(&walk, state, thread, slot->context);
        walk_count(&walk, &table);
        walk_start(&walk, state, thread, slot->context);
        count = walk_list(&walk, &table);
    } else {
        walk_start(&walk, state, thread, slot->context);
        count = walk_plain(&walk);
    }
    memset(&thread->frames[count], 0, sizeof(thread->frames[count]));
    thread->frame_count = count;
}
