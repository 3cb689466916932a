#pragma once
// The engine's side of the evaluator's target: its threads, their registers and call stacks, the
// process and the named-value pool, for evaluations of conditions, watches and UI requests.
#include "engine/state/engine_state.h"

// Fills the hooks over the run's records; user is the state (null: no process, threads still served).
void engine_fill_eval_target(EvalTarget* out, EngineState* state);
// A fresh evaluation context at the stop on the thread: the current memory view and the module list.
void engine_eval_context(EvalContext* out, EngineState* state, ThreadRecord* thread);
// The expression below a leading frame prefix ("{frame} expr"), with the context's frame set to it (a
// number beyond any stack stays beyond it, without becoming "every frame"); the tree itself otherwise.
const ExprNode* engine_skip_frame_prefix(EvalContext* context, const ExprNode* tree);
