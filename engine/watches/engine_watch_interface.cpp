/*
 * Serves the UI thread's watch requests. It adds, edits, removes, invalidates and freezes watches
 * in the state's doubly linked list, evaluates column expressions and one-off expressions, and
 * walks value descriptors for child counts, children, enumerator names and type names. Every
 * change to a watch is made under watch_lock and sets needs_evaluation. It then calls
 * request_evaluation, which asks the debug thread to re-evaluate only while the target is stopped.
 * Evaluations build an EvalContext on the current thread and current memory view. Parsed trees are
 * taken from, and given back to, the state's expr_nodes pool.
 */
#include "engine/interface/run_interface.h"
#include "engine/interface/watch_interface.h"

#include <string.h>

#include "engine/modules/module_lookup.h"
#include "engine/watches/evaluation_target.h"
#include "expr/eval.h"
#include "expr/eval_types.h"
#include "expr/expr_parser.h"
#include "expr/named_values.h"
#include "expr/type_name_format.h"
#include "expr/value_ops.h"
#include "expr/value_serializer.h"
#include "foundation/text_helpers.h"
#include "symbols/cv_basic_types.h"

namespace {

const char kNotSuspended[] = "Target not suspended";

// Posts the re-evaluation command only when engine_stopped_state reports 1; what
// watch_evaluate_dirty acts on is each watch's needs_evaluation flag, which every caller sets
// before this.
void request_evaluation(EngineState* state) {
    if (engine_stopped_state(state) == 1) engine_post_command(state, kHandshakeReevaluateWatches);
}

// All three pointers are nulled after freeing, so a later free_trees or parse_text on the same
// watch starts from no trees.
void free_trees(EngineState* state, WatchExpression* watch) {
    expr_free_tree(&state->expr_nodes, watch->tree);
    expr_free_tree(&state->expr_nodes, watch->format);
    expr_free_tree(&state->expr_nodes, watch->columns);
    watch->tree = watch->format = watch->columns = nullptr;
}

// The trees' identifiers point into the watch's own copy of the text.
void parse_text(EngineState* state, WatchExpression* watch, const char* text) {
    // Callers reject text for which expr_text_too_long holds before this copy. The terminator is
    // copied too. parsed is 1 only when expr_parse succeeds, so a watch with bad text still exists
    // and is reported as a parse error.
    u64 n = strlen(text);
    memcpy(watch->text, text, n + 1);
    watch->parsed = expr_parse(&state->expr_nodes, watch->text, &watch->tree, &watch->format, &watch->columns) ? 1 : 0;
}

// Nothing is written without a buffer or with size 0. Otherwise the message is cut to size - 1
// bytes and always terminated, e.g. size 8 with "Parse error" gives "Parse e".
void copy_message(char* buffer, u64 size, const char* message) {
    if (!buffer || size == 0) return;
    u64 n = strlen(message);
    if (n > size - 1) n = size - 1;
    memcpy(buffer, message, n);
    buffer[n] = 0;
}

// The evaluation context of the UI thread's requests: current view, thread and module list.
void begin_context(EvalContext* context, EngineState* state) {
    engine_eval_context(context, state, state->current_thread);
}

// Shared start of the two evaluation requests: 0 with a parsed tree, else the result code.
u32 parse_request(EngineState* state, const char* text, ExprNode** tree, ExprNode** format, char* error, u64 size) {
    // On kResultOk the caller owns tree and format and must free both; every failure leaves
    // nothing to free. The length check comes before the stopped check, and no columns tree is
    // asked for.
    if (!state || !text) return kResultBadArgument;
    if (expr_text_too_long(text)) return kResultExpressionTooLong;
    if (engine_stopped_state(state) != 1) return copy_message(error, size, kNotSuspended), 27;
    if (!expr_parse(&state->expr_nodes, text, tree, format, nullptr))
        return copy_message(error, size, "Parse error"), kResultParseError;
    // The trees parsed just above are given back here, and the same message and code 27 as for a
    // running target are returned.
    if (!state->current_thread) {
        expr_free_tree(&state->expr_nodes, *tree);
        expr_free_tree(&state->expr_nodes, *format);
        return copy_message(error, size, kNotSuspended), 27;
    }
    return kResultOk;
}

// Handle 0 means the descriptor names no module and gives null. A nonzero handle that no longer
// resolves also gives null; callers tell the two apart by testing descriptor_module again.
ModuleRecord* descriptor_module_record(EngineState* state, ValueDescriptor d) {
    u16 handle = descriptor_module(d);
    return handle ? module_from_handle(state, handle) : nullptr;
}


} // namespace

// Appends the new watch at the tail, so the list keeps the order in which watches were added; on
// success *out_watch is the handle every other watch call takes.
u32 engine_add_watch(EngineState* state, const char* text, u64 user_value, WatchExpression** out_watch) {
    if (!state || !text || !out_watch) return kResultBadArgument;
    if (expr_text_too_long(text)) return kResultExpressionTooLong;
    {
        TicketLockGuard guard(&state->watch_lock);
        WatchExpression* watch = record_pool_take_as<WatchExpression>(&state->watch_records);
        // A pool with no free record gives kResultOutOfMemory and leaves the list unchanged.
        if (!watch) return kResultOutOfMemory;
        memset(watch, 0, sizeof(*watch));
        // link walks the next fields. With A then B in the list it goes from &state->watches to
        // &A->next to &B->next, leaving previous at B and *link as the empty tail slot.
        WatchExpression** link = &state->watches;
        WatchExpression* previous = nullptr;
        while (*link) previous = *link, link = &(*link)->next;
        watch->previous = previous;
        *link = watch;
        parse_text(state, watch, text);
        watch->user_value = user_value;
        watch->needs_evaluation = 1;
        *out_watch = watch;
    }
    // Posted after the guard's scope has ended, so watch_lock is no longer held while the command
    // is posted.
    request_evaluation(state);
    return kResultOk;
}

// Editing the text clears any freeze and its kept outcome, so the new expression starts as an
// ordinary watch.
u32 engine_update_watch_expression(EngineState* state, WatchExpression* watch, const char* text) {
    if (!state || !watch || !text) return kResultBadArgument;
    if (expr_text_too_long(text)) return kResultExpressionTooLong;
    {
        TicketLockGuard guard(&state->watch_lock);
        watch->frozen = 0;
        watch->kept_valid = 0;
        // The old trees go first: parse_text overwrites watch->text, which their identifiers point
        // into.
        free_trees(state, watch);
        parse_text(state, watch, text);
        watch_release_named_values(&state->named_values, watch);
        watch->needs_evaluation = 1;
    }
    request_evaluation(state);
    return kResultOk;
}

// The caller's pointer is invalid once this returns, since the record is zeroed and back in the
// pool.
u32 engine_remove_watch(EngineState* state, WatchExpression* watch) {
    if (!state || !watch) return kResultBadArgument;
    {
        TicketLockGuard guard(&state->watch_lock);
        free_trees(state, watch);
        watch_release_named_values(&state->named_values, watch);
        // A watch without a previous link is the head only if state->watches points at it; the
        // head then moves to its successor.
        if (watch->previous) watch->previous->next = watch->next;
        else if (state->watches == watch) state->watches = watch->next;
        if (watch->next) watch->next->previous = watch->previous;
        memset(watch, 0, sizeof(*watch));
        record_pool_give(&state->watch_records, watch);
    }
    request_evaluation(state);
    return kResultOk;
}

// Marks every watch for re-evaluation. Named-value lists go back except where a frozen watch holds
// a kept outcome.
u32 engine_invalidate_watches(EngineState* state) {
    if (!state) return kResultBadArgument;
    {
        TicketLockGuard guard(&state->watch_lock);
        for (WatchExpression* w = state->watches; w; w = w->next) {
            // A frozen outcome keeps its own list until the freeze ends.
            if (!(w->frozen && w->kept_valid)) watch_release_named_values(&state->named_values, w);
            w->needs_evaluation = 1;
        }
    }
    request_evaluation(state);
    return kResultOk;
}

// The single-watch form of engine_invalidate_watches, with the same rule for a frozen kept
// outcome.
u32 engine_invalidate_watch(EngineState* state, WatchExpression* watch) {
    if (!state || !watch) return kResultBadArgument;
    {
        TicketLockGuard guard(&state->watch_lock);
        if (!(watch->frozen && watch->kept_valid)) watch_release_named_values(&state->named_values, watch);
        watch->needs_evaluation = 1;
    }
    request_evaluation(state);
    return kResultOk;
}

// Either direction clears kept_valid and releases the watch's named values, so the watch is
// evaluated afresh after the toggle.
u32 engine_toggle_watch_frozen(EngineState* state, WatchExpression* watch) {
    if (!state || !watch) return kResultBadArgument;
    {
        TicketLockGuard guard(&state->watch_lock);
        watch->frozen = watch->frozen ? 0 : 1;
        watch->kept_valid = 0;
        watch_release_named_values(&state->named_values, watch);
        watch->needs_evaluation = 1;
    }
    request_evaluation(state);
    return kResultOk;
}

// Gives the label of column number index of the watch's columns tree, e.g. index 2 follows next
// twice to the third column. A null watch, a negative index or one past the last column gives
// empty text with kResultOk, not an error.
u32 engine_get_watch_column(WatchExpression* watch, i32 index, WatchColumnText* out) {
    if (!out) return kResultBadArgument;
    out->text = nullptr;
    out->length = 0;
    if (!watch || index < 0) return kResultOk;
    const ExprNode* column = watch->columns;
    for (i32 i = 0; column && i < index; ++i) column = column->column.next;
    if (column) {
        out->text = column->column.label;
        out->length = column->column.label_length;
    }
    return kResultOk;
}

// Evaluates one column expression for one element of a listed value. The element's address is
// base_address + element_index * stride, and the column expression sees that element as the
// current element and element_index as the current index.
u32 engine_evaluate_watch_column(EngineState* state, WatchExpression* watch, i32 element_index, i32 column_index,
                                 ValueDescriptor element, u64 stride, u64 base_address, u8 not_current,
                                 WatchResult* out, u8* out_constant) {
    if (!state || !watch || !out || column_index < 0) return kResultBadArgument;
    memset(out, 0, sizeof(*out));
    if (out_constant) *out_constant = 1;
    // A running target gives the error text in out, taken from column_text_ring under the lock,
    // together with kResultTargetNotSuspended.
    if (engine_stopped_state(state) != 1) {
        TicketLockGuard guard(&state->watch_lock);
        watch_result_error_text(&state->column_text_ring, kNotSuspended, out);
        return kResultTargetNotSuspended;
    }
    TicketLockGuard guard(&state->watch_lock);
    const ExprNode* column = watch->columns;
    for (i32 i = 0; column && i < column_index; ++i) column = column->column.next;
    // A column index past the list, or a column without an expression, returns kResultBadArgument
    // with out still zeroed.
    if (!column || !column->column.expression) return kResultBadArgument;
    EvalContext context;
    begin_context(&context, state);
    // Only the frame set by the watch's own frame prefix is kept, so columns evaluate in the
    // watch's frame; the expression returned is not needed.
    engine_skip_frame_prefix(&context, watch->tree);
    context.column_present = 1;
    context.current_element.type_index = descriptor_type(element);
    context.current_element.module = descriptor_module_record(state, element);
    // The index is sign-extended before the multiply, so element_index -1 with stride 8 and
    // base_address 0x1000 gives 0xFF8.
    context.current_element.address = base_address + static_cast<u64>(static_cast<i64>(element_index)) * stride;
    context.current_element.not_current = not_current;
    context.current_index = static_cast<u64>(static_cast<i64>(element_index));
    // Starts at 1. The evaluation may clear it, and the final value is what out_constant reports.
    context.constant = 1;
    watch_evaluate(&context, &state->column_text_ring, nullptr, column->column.expression, column->column.format, out);
    // Error results are not marked kWatchDisplayListed.
    if (out->kind != kWatchResultError) out->display_flags |= kWatchDisplayListed;
    if (out_constant) *out_constant = context.constant;
    return kResultOk;
}

// Evaluates text once on the current thread as a 64-bit address. Evaluation failures return code
// 25 with a message in error.
u32 engine_evaluate_address(EngineState* state, const char* text, u64* out_address, char* error, u64 error_size) {
    ExprNode *tree = nullptr, *format = nullptr;
    u32 code = parse_request(state, text, &tree, &format, error, error_size);
    if (code) return code;
    TicketLockGuard guard(&state->watch_lock);
    EvalContext context;
    begin_context(&context, state);
    ExprValue value;
    eval_node(&value, &context, engine_skip_frame_prefix(&context, tree));
    u64 address = 0;
    // The conversion is skipped after an evaluation error.
    bool converted = !context.error && value_to_u64(&context, &value, &address);
    // Named values taken by the evaluation are released and both trees freed before any result is
    // reported, so no return path after parsing leaves anything behind.
    eval_release_named_values(&context, nullptr);
    expr_free_tree(&state->expr_nodes, tree);
    expr_free_tree(&state->expr_nodes, format);
    // The evaluator's own message is preferred over the generic one below.
    if (context.error) return copy_message(error, error_size, context.message), 25;
    // An address made of a failed read's zeros is no address.
    if (!converted || (context.flags & kEvalFlagReadFailed))
        return copy_message(error, error_size, "Unable to evaluate expression as an address"), 25;
    if (out_address) *out_address = address;
    return kResultOk;
}

// Converts the value of text to the bytes of basic_type through eval_to_basic_bytes, which writes
// its own failure message into error; any failure there returns kResultEvaluationFailed. The
// format tree is parsed but only freed.
u32 engine_evaluate_as_type(EngineState* state, const char* text, u32 basic_type, void* out_bytes, u32* out_size,
                            char* error, u64 error_size) {
    ExprNode *tree = nullptr, *format = nullptr;
    u32 code = parse_request(state, text, &tree, &format, error, error_size);
    if (code) return code;
    TicketLockGuard guard(&state->watch_lock);
    bool ok = eval_to_basic_bytes(engine_current_view(state), &state->eval_target, state->current_thread,
                                  state->module_head, tree, basic_type, out_bytes, out_size,
                                  EvalMessageBuffer{error, error_size});
    expr_free_tree(&state->expr_nodes, tree);
    expr_free_tree(&state->expr_nodes, format);
    return ok ? kResultOk : kResultEvaluationFailed;
}

// *out_count is cleared before any check that can fail, so it reads 0 on every error return.
u32 engine_get_child_count(EngineState* state, WatchExpression* watch, ValueDescriptor descriptor, u64* out_count) {
    if (!state || !out_count) return kResultBadArgument;
    *out_count = 0;
    u32 kind = descriptor_kind(descriptor);
    u32 field = descriptor_field(descriptor);
    u32 type = descriptor_type(descriptor);
    // A named list's size is the watch's named_count, read under the lock; without a watch it is
    // 0.
    if (kind == kDescriptorNamedList) {
        TicketLockGuard guard(&state->watch_lock);
        *out_count = watch ? watch->named_count : 0;
        return kResultOk;
    }
    // A count descriptor keeps the element count in its field, and the count reported is capped at
    // kVrecMaxArrayChildren.
    if (kind == kDescriptorCount) {
        // The stream shows at most this many elements; the count must agree with it.
        *out_count = field < kVrecMaxArrayChildren ? field : kVrecMaxArrayChildren;
        return kResultOk;
    }
    ModuleRecord* module = descriptor_module_record(state, descriptor);
    // A nonzero handle that does not resolve is an error; handle 0 passes a null module on.
    if (descriptor_module(descriptor) && !module) return kResultModuleNotFound;
    if (kind == kDescriptorType) {
        *out_count = vrec_child_count(module, type);
        return kResultOk;
    }
    // A pointer chain: deeper links have their next link as the one child; the last link has its
    // pointee, whose members stand directly under it when it is an aggregate.
    if (field > 1) {
        *out_count = 1;
    } else {
        bool is_union = false;
        // Field 0 is no pointer link, and type 0 or 0x0003 (kCvVoid in the basic type table) has
        // nothing to show, so these have no children. A non-aggregate pointee is the one child.
        if (field == 0 || type == 0 || type == 0x0003) *out_count = 0;
        else if (eval_aggregate_record(module, type, &is_union)) *out_count = vrec_child_count(module, type);
        else *out_count = 1;
    }
    return kResultOk;
}

// Each kind gives children in step with engine_get_child_count. A pointer chain of depth field
// gives a chain one link shorter, down to the pointee's type at depth 1: field 3 gives field 2,
// then field 1, then the type descriptor.
u32 engine_get_child(EngineState* state, WatchExpression* watch, ValueDescriptor descriptor, u64 index,
                     ValueDescriptor* out_child) {
    if (!state || !out_child) return kResultBadArgument;
    *out_child = 0;
    u32 kind = descriptor_kind(descriptor);
    u32 field = descriptor_field(descriptor);
    u32 type = descriptor_type(descriptor);
    u16 handle = descriptor_module(descriptor);
    if (kind == kDescriptorNamedList) {
        if (!watch) return kResultBadArgument;
        TicketLockGuard guard(&state->watch_lock);
        NamedValue* entry = watch->named_first;
        // The walk stops at index entries or at the list's end. An index at or past named_count
        // returns kResultBadArgument with *out_child still 0.
        for (u64 i = 0; entry && i < index && i < watch->named_count; ++i) entry = entry->next;
        if (!entry || index >= watch->named_count) return kResultBadArgument;
        const ExprValue& v = entry->value;
        // Only values that name an object in memory get a type descriptor; other entries give 0.
        bool object = v.kind == kValueLvalue || v.kind == kValueAddress || v.kind == kValueCountedView;
        *out_child = object ? descriptor_make(v.object.module ? v.object.module->handle : 0, 0, kDescriptorType,
                                              v.object.type_index)
                            : 0;
        return kResultOk;
    }
    // Every element of a count descriptor has the element type, with field 0.
    if (kind == kDescriptorCount) {
        *out_child = descriptor_make(handle, 0, kDescriptorType, type);
        return kResultOk;
    }
    ModuleRecord* module = descriptor_module_record(state, descriptor);
    if (handle && !module) return kResultModuleNotFound;
    if (kind == kDescriptorType) {
        *out_child = cv_child_at(module, type, index);
        return kResultOk;
    }
    *out_child = field <= 1 ? descriptor_make(handle, 0, kDescriptorType, type)
                            : descriptor_make(handle, field - 1, kDescriptorPointerChain, type);
    return kResultOk;
}

// Unlike engine_get_type_name, a descriptor without a module also returns kResultModuleNotFound. A
// value with no enumerator returns kResultNoEnumerator and leaves buffer as it was.
u32 engine_get_enum_value_name(EngineState* state, ValueDescriptor descriptor, i64 value, char* buffer, u64 size) {
    if (!state || !buffer || size == 0) return kResultBadArgument;
    ModuleRecord* module = descriptor_module_record(state, descriptor);
    if (!module) return kResultModuleNotFound;
    const char* name = cv_enum_value_name(vrec_module_types(module), descriptor_type(descriptor), value);
    if (!name) return kResultNoEnumerator;
    str_copy_ellipsis(buffer, size, name);
    return kResultOk;
}

// A descriptor with handle 0 is named with a null module, which is passed straight to
// vrec_module_types.
u32 engine_get_type_name(EngineState* state, ValueDescriptor descriptor, char* buffer, u64 size) {
    if (!state || !buffer || size == 0) return kResultBadArgument;
    ModuleRecord* module = descriptor_module_record(state, descriptor);
    if (descriptor_module(descriptor) && !module) return kResultModuleNotFound;
    str_copy_ellipsis(buffer, size, cv_type_name_text(vrec_module_types(module), descriptor_type(descriptor)));
    return kResultOk;
}
