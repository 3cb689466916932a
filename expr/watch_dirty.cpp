// Re-evaluation of the marked watches at a stop, on the debug thread, and the named values that
// watch results own.
#include <string.h>

#include "engine/engine_state.h"
#include "expr/eval.h"
#include "expr/named_values.h"
#include "expr/watch_expression.h"

namespace {

// A frozen watch's kept outcome owns its list; it goes back only when the freeze ends.
bool keeps_list(const WatchExpression* watch) { return watch->frozen && watch->kept_valid; }

// Hands the watch's list back at once, then clears all three list fields so the watch keeps no
// pointer into values that were returned.
void return_list_now(EngineState* state, WatchExpression* watch) {
    named_values_return(state, watch->named_first, watch->named_count);
    watch->named_first = nullptr;
    watch->named_count = 0;
    watch->named_description = nullptr;
}

} // namespace

// Unlike return_list_now, this splices the list onto the state's released chain, and
// watch_return_released_named_values hands it back later under watch_lock. The walk stops at
// named_count nodes or at a null next, so n is the number of nodes actually spliced, and the last
// one is relinked ahead of the old released head.
void watch_release_named_values(EngineState* state, WatchExpression* watch) {
    NamedValue* first = watch->named_first;
    if (first) {
        NamedValue* last = first;
        u32 n = 1;
        while (n < watch->named_count && last->next) last = last->next, ++n;
        last->next = state->named_value_released;
        state->named_value_released = first;
        state->named_value_released_count += n;
    }
    watch->named_first = nullptr;
    watch->named_count = 0;
    watch->named_description = nullptr;
}

// Returns the whole released chain in one call and then empties it, so a second call returns
// nothing.
void watch_return_released_named_values(EngineState* state) {
    named_values_return(state, state->named_value_released, state->named_value_released_count);
    state->named_value_released = nullptr;
    state->named_value_released_count = 0;
}

// Under watch_lock it first returns the released chain. It then drops each watch's list unless a
// frozen, kept outcome owns it, and marks every watch for evaluation.
void watch_mark_all_dirty(EngineState* state) {
    TicketLockGuard guard(&state->watch_lock);
    watch_return_released_named_values(state);
    for (WatchExpression* w = state->watches; w; w = w->next) {
        if (!keeps_list(w)) return_list_now(state, w);
        w->needs_evaluation = 1;
    }
}

// Only watches marked dirty are evaluated, each one with a fresh zeroed context. A watch that
// failed to parse gets a "Parse error" result. Each evaluated watch posts one event, and its flag
// is cleared only after that event is posted.
void watch_evaluate_dirty(EngineState* state) {
    ThreadRecord* thread = state->current_thread;
    // The current thread's context is fetched before watch_lock is taken.
    if (thread) thread_get_context(thread);
    TicketLockGuard guard(&state->watch_lock);
    watch_return_released_named_values(state);
    for (WatchExpression* w = state->watches; w; w = w->next) {
        if (!w->needs_evaluation) continue;
        WatchResult result;
        if (w->parsed) {
            if (!keeps_list(w)) return_list_now(state, w);
            EvalContext context;
            memset(&context, 0, sizeof(context));
            context.engine = state;
            context.memory = engine_current_view(state);
            context.thread = thread;
            context.modules = state->module_head;
            const ExprNode* expression = w->tree;
            if (expression && expression->kind == kExprFramePrefix) {
                // A number beyond any stack stays beyond it, without becoming "*".
                u64 frame = expression->frame.frame;
                // For example, a frame prefix of 3 evaluates in frame 3, while a prefix above
                // kEvalEveryFrame is clamped to kEvalEveryFrame - 1. The prefix node is then
                // stripped, so the evaluator sees only the inner expression.
                context.frame = frame > kEvalEveryFrame ? kEvalEveryFrame - 1 : static_cast<u32>(frame);
                expression = expression->frame.expression;
            }
            watch_evaluate(&context, w, expression, w->format, &result);
        } else {
            watch_result_error_text(&state->text_ring, "Parse error", &result);
        }
        EngineEvent event;
        memset(&event, 0, sizeof(event));
        event.kind = kEventWatchEvaluated;
        event.argument = reinterpret_cast<u64>(w);
        event.address = w->user_value;
        // The result is copied by value into the event's location field, so the event carries it
        // after this loop's local result is gone.
        memcpy(&event.location, &result, sizeof(result));
        dbg_post_event(state, &event);
        w->needs_evaluation = 0;
    }
}
