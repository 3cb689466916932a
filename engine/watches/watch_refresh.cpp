// Re-evaluation of the marked watches at a stop, on the debug thread.
#include <string.h>

#include "engine/run/stop_hooks.h"
#include "engine/watches/evaluation_target.h"
#include "expr/eval.h"
#include "expr/named_values.h"
#include "expr/watch_expression.h"

namespace {

// A frozen watch's kept outcome owns its list; it goes back only when the freeze ends.
bool keeps_list(const WatchExpression* watch) { return watch->frozen && watch->kept_valid; }

} // namespace

void watch_mark_all_dirty(EngineState* state) {
    TicketLockGuard guard(&state->watch_lock);
    watch_return_released_named_values(&state->named_values);
    for (WatchExpression* w = state->watches; w; w = w->next) {
        if (!keeps_list(w)) watch_return_named_values(&state->named_values, w);
        w->needs_evaluation = 1;
    }
}

void watch_evaluate_dirty(EngineState* state) {
    ThreadRecord* thread = state->current_thread;
    if (thread) thread_get_context(thread);
    TicketLockGuard guard(&state->watch_lock);
    // A resume asked for since this command was taken: the target is about to run, and a watch added
    // meanwhile waits for the next stop (which evaluates every watch) instead of reporting a value
    // of a target the caller already let go.
    const u32 resume = (1u << kHandshakeContinue) | (1u << kHandshakeEndRun);
    if (state->commands.load() & resume) return;
    watch_return_released_named_values(&state->named_values);
    for (WatchExpression* w = state->watches; w; w = w->next) {
        if (!w->needs_evaluation) continue;
        WatchResult result;
        if (w->parsed) {
            if (!keeps_list(w)) watch_return_named_values(&state->named_values, w);
            EvalContext context;
            engine_eval_context(&context, state, thread);
            const ExprNode* expression = engine_skip_frame_prefix(&context, w->tree);
            watch_evaluate(&context, &state->text_ring, w, expression, w->format, &result);
        } else {
            watch_result_error_text(&state->text_ring, "Parse error", &result);
        }
        EngineEvent event;
        memset(&event, 0, sizeof(event));
        event.kind = kEventWatchEvaluated;
        event.argument = reinterpret_cast<u64>(w);
        event.address = w->user_value;
        memcpy(&event.location, &result, sizeof(result));
        dbg_post_event(state, &event);
        w->needs_evaluation = 0;
    }
}
