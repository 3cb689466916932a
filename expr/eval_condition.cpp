/*
 * Runs a parsed expression tree for two callers outside the evaluator: breakpoint conditions, and
 * conversion of a value to a basic type's raw bytes. Each call builds a fresh, zeroed EvalContext
 * over the given memory, target, thread and modules, evaluates with eval_tree, and releases named
 * values straight after, before the result is loaded. Errors reach the caller only as text copied
 * into its buffer, and the two callers give an error opposite answers.
 */
#include <string.h>

#include "expr/eval.h"
#include "expr/named_values.h"
#include "expr/value_ops.h"
#include "symbols/cv_basic_types.h"

namespace {

const char kConvertMessage[] = "Unable to evaluate and/or convert expression to the appropriate type";
const char kReadMessage[] = "Error reading memory";

// Copies at most size-1 bytes and always terminates: with size 4, "Error" becomes "Err"; a null
// buffer or size 0 copies nothing.
void copy_message(char* buffer, u64 size, const char* text) {
    if (!buffer || !size) return;
    u64 n = strlen(text);
    if (n > size - 1) n = size - 1;
    memcpy(buffer, text, n);
    buffer[n] = 0;
}

void begin(EvalContext* context, MemoryView* memory, const EvalTarget* target, ThreadRecord* thread, ModuleRecord* modules) {
    // Zeroing clears the error, message and flags, so nothing carries over from an earlier run.
    memset(context, 0, sizeof(*context));
    context->target = target;
    context->memory = memory;
    context->thread = thread;
    context->modules = modules;
}

// Evaluates the tree for a caller that wants a message on failure; named values go back at once.
bool evaluate(EvalContext* context, ExprValue* value, MemoryView* memory, const EvalTarget* target, ThreadRecord* thread,
              ModuleRecord* modules, const ExprNode* tree, EvalMessageBuffer message) {
    begin(context, memory, target, thread, modules);
    eval_tree(value, context, tree);
    eval_release_named_values(context, nullptr);
    if (!context->error) return true;
    copy_message(message.text, message.size, context->message);
    return false;
}

// Only these kinds are handed to value_load; any other kind leaves loaded zero-initialized, which
// the checks below answer with false.
bool loads(const ExprValue* value) {
    switch (value->kind) {
    case kValueLvalue:
    case kValueAddress:
    case kValueInteger:
    case kValueCharacter:
    case kValueEnumerator:
    case kValueFloating:
        return true;
    default:
        return false;
    }
}

} // namespace

bool eval_condition(MemoryView* memory, const EvalTarget* target, ThreadRecord* thread, ModuleRecord* modules,
                    const ExprNode* tree, char* message, u64 buffer_size) {
    EvalContext context;
    begin(&context, memory, target, thread, modules);
    ExprValue value;
    eval_tree(&value, &context, tree);
    eval_release_named_values(&context, nullptr);
    // A value marked not_current makes the condition false, with no message and no load.
    if (!context.error && value.not_current) return false;
    LoadedValue loaded = {};
    if (!context.error && loads(&value)) value_load(&loaded, &context, &value);
    // A read that failed anywhere in the condition is no answer: stop and say so, never read it as false.
    if (!context.error && (context.flags & kEvalFlagReadFailed)) eval_set_error(&context, "%s", kReadMessage);
    if (context.error) {
        copy_message(message, buffer_size, context.message);
        return true;
    }
    // Pointers are true when non-null, and integral scalars when any bit is set; any other load
    // class is false.
    if (loaded.load_class == kLoadPointer) return loaded.address != 0;
    if (loaded.load_class != kLoadScalar) return false;
    if (!loaded.floating) return loaded.bits != 0;
    // A NaN is neither zero nor true.
    f64 v = loaded.basic_type == kCvReal32 ? static_cast<f64>(loaded.f32_value) : loaded.f64_value;
    return v == v && v != 0.0;
}

bool eval_to_basic_bytes(MemoryView* memory, const EvalTarget* target, ThreadRecord* thread, ModuleRecord* modules,
                         const ExprNode* tree, u32 basic_type, void* out_bytes, u32* out_size,
                         EvalMessageBuffer message) {
    EvalContext context;
    ExprValue value;
    // Unlike a condition, an evaluation error here returns false with the message.
    if (!evaluate(&context, &value, memory, target, thread, modules, tree, message)) return false;
    LoadedValue loaded;
    value_load(&loaded, &context, &value);
    // Zeros from a failed read are not the expression's value.
    if (context.flags & kEvalFlagReadFailed) {
        copy_message(message.text, message.size, kReadMessage);
        return false;
    }
    bool converted = false;
    u64 bits = 0;
    if (loaded.load_class == kLoadScalar) {
        converted = value_convert_to_basic(&loaded, basic_type);
        bits = loaded.bits;
    } else if (loaded.load_class == kLoadPointer) {
        IntegralValue integral = {kCvUInt8, loaded.address};
        converted = value_convert_integral(&integral, basic_type);
        bits = integral.bits;
    }
    u64 size = cv_basic_size(basic_type);
    // Bits hold at most 8 bytes, so a wider type, like one of size 0, fails with the conversion
    // message.
    if (!converted || size == 0 || size > 8) {
        copy_message(message.text, message.size, kConvertMessage);
        return false;
    }
    // The first size bytes of bits in memory order are copied, which is the low-order part on a
    // little-endian machine such as x64: a 4-byte type gets the low 4 bytes.
    memcpy(out_bytes, &bits, size);
    *out_size = static_cast<u32>(size);
    return true;
}

