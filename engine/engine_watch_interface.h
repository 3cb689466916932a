#pragma once
// The engine operations that serve the watch, memory and value windows on the UI thread: watch
// expressions (evaluated by the debug thread at each stop), evaluation to an address or to bytes,
// and the lazy expansion of values by descriptor.
#include "engine/engine_state.h"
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

// Each change marks the watch and, while the target is stopped, asks the debug thread to evaluate.
u32 engine_add_watch(EngineState* state, const char* text, u64 user_value, WatchExpression** out_watch);
u32 engine_update_watch_expression(EngineState* state, WatchExpression* watch, const char* text);
u32 engine_remove_watch(EngineState* state, WatchExpression* watch);
u32 engine_invalidate_watches(EngineState* state);
u32 engine_invalidate_watch(EngineState* state, WatchExpression* watch);
u32 engine_toggle_watch_frozen(EngineState* state, WatchExpression* watch);

struct WatchColumnText {
    const char* text;
    u64 length;
};
// The index-th column of the watch, or {null, 0}.
u32 engine_get_watch_column(WatchExpression* watch, i32 index, WatchColumnText* out);
// Evaluates one column for one element of the watched array; out_constant stays 1 unless the
// column used "$" or "__index", so one result may serve every element.
u32 engine_evaluate_watch_column(EngineState* state, WatchExpression* watch, i32 element_index, i32 column_index,
                                 ValueDescriptor element, u64 stride, u64 base_address, u8 not_current,
                                 WatchResult* out, u8* out_constant);

// Stopped target only (27 "Target not suspended" otherwise); messages are cut to the buffer.
u32 engine_evaluate_address(EngineState* state, const char* text, u64* out_address, char* error, u64 error_size);
u32 engine_evaluate_as_type(EngineState* state, const char* text, u32 basic_type, void* out_bytes, u32* out_size,
                            char* error, u64 error_size);

u32 engine_get_child_count(EngineState* state, WatchExpression* watch, ValueDescriptor descriptor, u64* out_count);
u32 engine_get_child(EngineState* state, WatchExpression* watch, ValueDescriptor descriptor, u64 index,
                     ValueDescriptor* out_child);
u32 engine_get_enum_value_name(EngineState* state, ValueDescriptor descriptor, i64 value, char* buffer, u64 size);
u32 engine_get_type_name(EngineState* state, ValueDescriptor descriptor, char* buffer, u64 size);
