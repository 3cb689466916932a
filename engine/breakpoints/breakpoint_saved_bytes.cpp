// The program's own bytes under the breakpoint bytes the engine has written into the target.
#include "engine/breakpoints/breakpoints.h"
#include "engine/breakpoints/line_run.h"

SavedByteRef bp_saved_byte_at(EngineState* state, u64 address) {
    SavedByteRef ref = {nullptr, 0};
    BreakpointLocation* location = nullptr;
    {
        TicketLockGuard guard(&state->lock);
        for (BreakpointLocation* l = state->breakpoints; l; l = l->next) {
            if (!l->pending && l->address && l->address == address) {
                location = l;
                break;
            }
        }
    }
    // A thread about to execute the real instruction has it put back for its step.
    bool put_back = false;
    for (ThreadRecord* t = state->thread_head; t; t = t->next) put_back = put_back || t->rearm_address == address;
    if (location) {
        ref.saved = &location->saved_byte;
        ref.int3_in_target = put_back ? 0 : 1;
        return ref;
    }
    if (state->one_shot_address && state->one_shot_address == address) {
        ref.saved = &state->one_shot_saved_byte;
        ref.int3_in_target = state->rearm_one_shot || put_back ? 0 : 1;
        return ref;
    }
    LineRunPoint* step_point = line_run_point_at(state, address);
    if (step_point) {
        ref.saved = &step_point->saved_byte;
        ref.int3_in_target = put_back ? 0 : 1;
        return ref;
    }
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        if (t->rearm_resume_address && t->rearm_resume_address == address) {
            ref.saved = &t->rearm_resume_byte;
            ref.int3_in_target = 1;
            return ref;
        }
    }
    return ref;
}
