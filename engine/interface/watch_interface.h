#pragma once
// The engine interface for the UI thread's watch, memory and value windows: watch expressions
// (evaluated by the debug thread at each stop), the value-record stream of a watch result, column
// evaluation, evaluation to an address or to bytes, and the lazy expansion of values by descriptor.
#include "engine/state/engine_state.h"
#include "expr/watch_expression.h"
#include "symbols/cv_types.h"

// Descriptor fields: module handle, field (count or depth), kind, type index.
enum ValueDescriptorKind : u32 {
    kDescriptorType = 0,
    kDescriptorCount = 1,
    kDescriptorPointerChain = 2,
    kDescriptorNamedList = 3,
};
inline u16 descriptor_module(ValueDescriptor d) { return static_cast<u16>(d & 0xFFFF); }
inline u32 descriptor_field(ValueDescriptor d) { return static_cast<u32>((d >> 16) & 0x3FFF); }
inline u32 descriptor_kind(ValueDescriptor d) { return static_cast<u32>((d >> 30) & 3); }
inline u32 descriptor_type(ValueDescriptor d) { return static_cast<u32>(d >> 32); }
inline ValueDescriptor descriptor_make(u16 module, u32 field, u32 kind, u32 type) {
    return static_cast<u64>(module) | (static_cast<u64>(field & 0x3FFF) << 16) | (static_cast<u64>(kind & 3) << 30) |
           (static_cast<u64>(type) << 32);
}

// Each change marks the watch and, while the target is stopped, asks the debug thread to evaluate it.
// Adds a watch of the text; returns 0 with the watch, 33 for a text of 512 bytes or more, 36 when the
// pool is used up, 1 for a null argument. The user value comes back in every watch-evaluated event.
u32 engine_add_watch(EngineState* state, const char* text, u64 user_value, WatchExpression** out_watch);
// Replaces the watch's text (its frozen outcome dropped); returns 0, 33, 1.
u32 engine_update_watch_expression(EngineState* state, WatchExpression* watch, const char* text);
// Removes the watch and gives its record back; returns 0, or 1 for a null argument.
u32 engine_remove_watch(EngineState* state, WatchExpression* watch);
// Marks every watch for evaluation; returns 0, or 1 for a null state.
u32 engine_invalidate_watches(EngineState* state);
// Marks one watch for evaluation; returns 0, or 1 for a null argument.
u32 engine_invalidate_watch(EngineState* state, WatchExpression* watch);
// Freezes or thaws the watch (a frozen watch keeps its first outcome); returns 0, or 1 for a null argument.
u32 engine_toggle_watch_frozen(EngineState* state, WatchExpression* watch);

// Serializes a watch result of kind 7 into output (UI thread, target stopped); returns the bytes
// written, a cut stream being a prefix, and 0 for any other result.
u64 vrec_emit_watch_item(EngineState* state, WatchExpression* watch, const WatchResult* result, u8* output,
                         u64 capacity);

struct WatchColumnText {
    const char* text;
    u64 length;
};
// Outputs the index-th column of the watch, or {null, 0}; returns 0, or 1 for a null output.
u32 engine_get_watch_column(WatchExpression* watch, i32 index, WatchColumnText* out);
// Evaluates one column for one element of the watched array (out_constant stays 1 unless the column
// used "$" or "__index", so one result may serve every element); returns 0, 27 with "Target not
// suspended" while running, 1 for a null argument or a column that is not there.
u32 engine_evaluate_watch_column(EngineState* state, WatchExpression* watch, i32 element_index, i32 column_index,
                                 ValueDescriptor element, u64 stride, u64 base_address, u8 not_current,
                                 WatchResult* out, u8* out_constant);

// Evaluates a text to an address (messages are cut to the buffer); returns 0, 33 too long, 24 parse
// error, 27 "Target not suspended", 25 with the evaluator's message, 1 for a null argument.
u32 engine_evaluate_address(EngineState* state, const char* text, u64* out_address, char* error, u64 error_size);
// Evaluates a text to the bytes of a CodeView basic type; returns as engine_evaluate_address.
u32 engine_evaluate_as_type(EngineState* state, const char* text, u32 basic_type, void* out_bytes, u32* out_size,
                            char* error, u64 error_size);

// Returns 0 with the number of children of the value the descriptor names, 28 when its module is
// gone, 1 for a null argument.
u32 engine_get_child_count(EngineState* state, WatchExpression* watch, ValueDescriptor descriptor, u64* out_count);
// Returns 0 with the descriptor of child index, 28 when the module is gone, 1 for a null argument or a
// named-value child that is not there.
u32 engine_get_child(EngineState* state, WatchExpression* watch, ValueDescriptor descriptor, u64 index,
                     ValueDescriptor* out_child);
// Copies the name of the enumerator with that value; returns 0, 34 when there is none, 28 when the
// module is gone, 1 for a null argument.
u32 engine_get_enum_value_name(EngineState* state, ValueDescriptor descriptor, i64 value, char* buffer, u64 size);
// Copies the C declaration of the descriptor's type; returns 0, 28 when the module is gone, 1 for a
// null argument.
u32 engine_get_type_name(EngineState* state, ValueDescriptor descriptor, char* buffer, u64 size);
