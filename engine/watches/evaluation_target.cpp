/*
 * Connects the evaluator to the engine. engine_fill_eval_target installs hooks that read
 * registers, thread facts, stack frames and process facts from the run's records, with the state
 * as their user pointer. engine_eval_context builds a zeroed context over the current memory view
 * and module list. engine_skip_frame_prefix strips a leading frame prefix and puts its frame
 * number into the context.
 */
#include "engine/watches/evaluation_target.h"

#include <string.h>

namespace {

// The register areas are filled even when the slot has no context, and the result is false then.
// The thread hooks do not use user.
bool thread_registers(void* user, ThreadRecord* thread, RegisterAreas* out) {
    ContextSlot* slot = thread_get_context(thread);
    *out = RegisterAreas{slot->context, slot->sse, slot->avx, slot->avx512_upper_zmm, slot->avx512_zmm16_31,
                         slot->opmask};
    return slot->context != nullptr;
}

void thread_facts(void* user, ThreadRecord* thread, EvalThreadFacts* out) {
    out->id = thread->id;
    out->teb_address = thread->teb_address;
    out->selected_frame = thread->selected_frame;
    // Clamped so that frame_count agrees with thread_frame, which refuses indexes at or past
    // either bound.
    out->frame_count = thread->frame_count < kMaxStackFrames ? thread->frame_count : kMaxStackFrames;
}

bool thread_frame(void* user, ThreadRecord* thread, u32 index, EvalStackFrame* out) {
    if (index >= thread->frame_count || index >= kMaxStackFrames) return false;
    const StackFrame& f = thread->frames[index];
    *out = EvalStackFrame{f.instruction_pointer, f.stack_pointer, f.frame_pointer, f.r13, f.module, f.procedure,
                          f.scope, f.preserved};
    return true;
}

bool process_id(void* user, u32* out) {
    const EngineState* state = static_cast<const EngineState*>(user);
    if (!state) return false;
    *out = state->process_id;
    return true;
}

// Fails with a null state or when GetProcessHandleCount fails on the state's process handle.
bool process_handle_count(void* user, u32* out) {
    const EngineState* state = static_cast<const EngineState*>(user);
    DWORD count = 0;
    if (!state || !GetProcessHandleCount(state->process, &count)) return false;
    *out = count;
    return true;
}

} // namespace

// Zeroed first, so any hook not set here stays null.
void engine_fill_eval_target(EvalTarget* out, EngineState* state) {
    *out = EvalTarget{};
    out->user = state;
    out->thread_registers = thread_registers;
    out->thread_facts = thread_facts;
    out->thread_frame = thread_frame;
    out->process_id = process_id;
    out->process_handle_count = process_handle_count;
    out->named_values = state ? &state->named_values : nullptr;
}

void engine_eval_context(EvalContext* out, EngineState* state, ThreadRecord* thread) {
    // Zeroing leaves error, flags and frame at 0, so each request starts without an error and at
    // frame 0.
    memset(out, 0, sizeof(*out));
    out->target = &state->eval_target;
    out->memory = engine_current_view(state);
    out->thread = thread;
    out->modules = state->module_head;
}

const ExprNode* engine_skip_frame_prefix(EvalContext* context, const ExprNode* tree) {
    if (!tree || tree->kind != kExprFramePrefix) return tree;
    u64 frame = tree->frame.frame;
    // A frame equal to kEvalEveryFrame passes through unchanged, and any larger one becomes
    // kEvalEveryFrame - 1.
    context->frame = frame > kEvalEveryFrame ? kEvalEveryFrame - 1 : static_cast<u32>(frame);
    return tree->frame.expression;
}
