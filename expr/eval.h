#pragma once
// The evaluator: expression trees computed against the stopped target.
#include "expr/eval_value.h"

struct ExprNode;

// Evaluates one node. Returns the zero value at once when the context already holds an error.
ExprValue eval_node(ExprValue* out, EvalContext* context, const ExprNode* node);
// Records the first error of an evaluation; later ones are dropped.
void eval_set_error(EvalContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Casts and sizeof (in eval_cast.cpp).
ExprValue eval_cast(ExprValue* out, EvalContext* context, const ExprNode* node);
ExprValue eval_sizeof_type(ExprValue* out, EvalContext* context, const ExprNode* node);
ExprValue eval_sizeof_expression(ExprValue* out, EvalContext* context, const ExprNode* node);

// Evaluates a whole tree: a frame prefix at the root sets the context's frame and its child is
// evaluated; otherwise the root.
ExprValue eval_tree(ExprValue* out, EvalContext* context, const ExprNode* tree);

// A breakpoint condition: true when it holds, and also when it cannot be evaluated (the message,
// cut to buffer_size, tells why; the caller clears the buffer's first byte).
bool eval_condition(MemoryView* memory, const EvalTarget* target, ThreadRecord* thread, ModuleRecord* modules,
                    const ExprNode* tree, char* message, u64 buffer_size);

struct EvalMessageBuffer {
    char* text;
    u64 size;
};
// The expression's value converted to a basic type, as its bytes; false with a message otherwise.
bool eval_to_basic_bytes(MemoryView* memory, const EvalTarget* target, ThreadRecord* thread, ModuleRecord* modules,
                         const ExprNode* tree, u32 basic_type, void* out_bytes, u32* out_size,
                         EvalMessageBuffer message);
