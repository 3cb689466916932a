// The least a stop needs of the call stacks until they are built in full: the innermost frame of
// each thread, and no snapshot. Replaced whole by the call-stack builder.
#include "engine/stop_hooks.h"
#include "symbols/module_lookup.h"

void callstack_build(EngineState* state, ThreadRecord* thread) {
    thread->frame_count = 0;
    thread->top_function_name[0] = 0;
    ContextSlot* slot = thread_get_context(thread);
    if (!slot->context) return;
    const CONTEXT* c = slot->context;
    StackFrame* frame = &thread->frames[0];
    *frame = StackFrame{};
    frame->instruction_pointer = c->Rip;
    frame->stack_pointer = c->Rsp;
    frame->frame_pointer = c->Rbp;
    frame->r13 = c->R13;
    frame->module = module_containing(state, c->Rip);
    frame->procedure = sym_proc_at_address(state, c->Rip);
    SourceLocation location;
    sym_source_location(&location, state, c->Rip);
    frame->line = location.line;
    thread->frames[1] = StackFrame{};
    thread->frame_count = 1;
}

void callstack_publish(EngineState* state) { (void)state; }
