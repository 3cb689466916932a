#pragma once
// Names in expressions: watch-column names, variables of frames, members of "this", pseudo-variables,
// registers, "__locals"/"__params", and the constants and thread-locals of every module.
#include <windows.h>

#include "expr/eval_value.h"
#include "symbols/section_offset.h"

struct ExprNode;
struct ProcedureEntry;

// One frame as name resolution sees it.
struct EvalFrame {
    u32 index;                  // 0 is the innermost frame
    u64 instruction_pointer;
    u64 stack_pointer;
    u64 frame_pointer;
    u64 r13;
    ModuleRecord* module;
    ProcedureEntry* procedure;
    const void* scope;          // innermost BlockEntry or the ProcedureEntry
    SectionOffset place;        // of the instruction in the module; section 0 when outside it
    const CONTEXT* registers;   // the innermost frame's context
    // A caller frame's registers that calls preserve, as unwinding restored them; the others it does not know.
    PreservedRegisters preserved;
};

// The evaluation thread's facts through the target's hook; false (all zero) without a thread.
bool eval_thread_facts(EvalContext* context, EvalThreadFacts* out);
// The evaluation thread's registers of the stop; false (all null) without a thread or a context.
bool eval_thread_registers(EvalContext* context, RegisterAreas* out);

// Frame `index` of the evaluation's thread: a call-stack frame when the thread has them, else (frame 0)
// the thread's current context placed in the modules. False beyond the stack.
bool eval_frame_at(EvalContext* context, u32 index, EvalFrame* out);

bool eval_resolve_identifier(EvalContext* context, ExprNode* identifier, ExprValue* out);

bool eval_lookup_variable(EvalContext* context, const EvalFrame* frame, ExprNode* identifier, ExprValue* out);
bool eval_lookup_this_member(EvalContext* context, const EvalFrame* frame, ExprNode* identifier, ExprValue* out);
// One parameter of a frame's procedure with its value at the frame's instruction.
struct FrameParameterValue {
    const char* name;
    // An lvalue, a value held in registers, kValueOptimizedOut or kValueNotAvailable where it has no
    // place at the instruction, kValueNotAtFrame where a caller frame's callee may have changed the
    // register that holds it, or kValueNone for one held in registers that cannot be shown.
    ExprValue value;
};
// The frame's procedure's own parameters in record order, at most `capacity`, each located as a name
// of the frame is (its valid ranges; at the first instruction, where the call put it). Returns how
// many were written.
u32 eval_frame_parameters(EvalContext* context, const EvalFrame* frame, FrameParameterValue* out, u32 capacity);
bool eval_lookup_locals_params(EvalContext* context, const EvalFrame* frame, ExprNode* identifier, ExprValue* out);
bool eval_lookup_pseudo_variable(EvalContext* context, const char* name, u64 length, ExprValue* out);
// The address of a thread-local variable at `offset` in the module's TLS block, for the thread whose
// TEB lies at teb_address (0: no thread).
bool eval_tls_address(MemoryView* memory, ModuleRecord* module, u64 teb_address, u64 offset, u64* out_address);
