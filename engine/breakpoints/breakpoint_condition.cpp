// Breakpoint conditions at a hit: the thread's innermost frame alone, live memory, the evaluator's verdict.
#include "engine/breakpoints/breakpoints.h"
#include "engine/stack/callstack.h"
#include "expr/eval.h"

// The condition sees the thread as it stands at the hit: one frame, from its context, in the
// breakpoint's cached scope. The full stack is rebuilt at the next stop. Without frame storage the
// condition sees no frame.
static void bp_condition_frame(EngineState* state, ThreadRecord* thread, const CONTEXT* context,
                               const ConditionScope* scope) {
    thread->frame_count = 0;
    thread->selected_frame = 0;
    if (!thread_take_frames(state, thread)) return;
    StackFrame& frame = thread->frames[0];
    frame = StackFrame{};
    frame.instruction_pointer = context->Rip;
    frame.stack_pointer = context->Rsp;
    frame.frame_pointer = context->Rbp;
    frame.r13 = context->R13;
    frame.module = scope->module;
    frame.procedure = scope->procedure;
    frame.scope = scope->block;
    thread->frames[1] = StackFrame{};
    thread->frame_count = 1;
    thread->selected_frame = 0;
}

bool bp_condition_says_stop(EngineState* state, ThreadRecord* thread, ExprNode* const* condition_slot,
                            ConditionScope* scope, u32* hit_count, char* error_text) {
    error_text[0] = 0;
    // The UI thread replaces a condition (tree and cached scope) under the same lock, never
    // under an evaluation.
    TicketLockGuard guard(&state->watch_lock);
    const ExprNode* condition = *condition_slot;
    // Every arrival counts, with a condition or without: the Breakpoints window shows it.
    *hit_count += 1;
    if (!condition) return true;
    ContextSlot* slot = thread ? thread_get_context(thread) : nullptr;
    CONTEXT* context = slot ? slot->context : nullptr;
    u64 reported_ip = context ? context->Rip : 0;
    if (context) {
        // A code breakpoint's 0xCC has executed: the condition belongs to the instruction under it
        // (a parameter at a function's first instruction is found only there).
        BreakpointLocation* location = bp_find_at_address(state, reported_ip - 1);
        if (location && location->condition == condition) context->Rip = reported_ip - 1;
        if (!scope->module) sym_scope_at_ip(state, thread, &scope->module, &scope->procedure, &scope->block);
        bp_condition_frame(state, thread, context, scope);
    }
    // The cache holds the last stop's pages; a condition must see the memory of this moment.
    MemoryView* view = engine_current_view(state);
    view->cache_enabled = 0;
    bool stop = eval_condition(view, &state->eval_target, thread, state->module_head, condition, error_text,
                               kEvalMessageSize);
    view->cache_enabled = 1;
    if (context) context->Rip = reported_ip;
    return stop;
}
