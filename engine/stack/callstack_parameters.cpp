// A frame's parameters through the evaluator's own resolution of places, valid ranges included.
#include "engine/stack/callstack_parameters.h"

#include "engine/watches/evaluation_target.h"
#include "expr/value_serializer.h"

u32 callstack_frame_parameters(EngineState* state, ThreadRecord* thread, u32 frame_index, FrameParameterValue* out,
                               u32 count) {
    EvalContext context;
    engine_eval_context(&context, state, thread);
    EvalFrame frame;
    if (!thread || !eval_frame_at(&context, frame_index, &frame)) return 0;
    return eval_frame_parameters(&context, &frame, out, count);
}

u64 callstack_write_parameter_value(EngineState* state, const ExprValue* value, u8* out, u64 capacity, bool* out_full) {
    VrecWriter writer;
    // Call stacks have no watch, so no node is expanded, and no previous stop to compare with.
    vrec_writer_init(&writer, out, capacity, engine_current_view(state), nullptr, nullptr, 0);
    if (value) vrec_emit_named_value(&writer, nullptr, value);
    if (vrec_written(&writer) == 0 && !writer.full) vrec_emit_empty(&writer, kVrecNoType, 0);
    *out_full = writer.full != 0;
    return vrec_written(&writer);
}
