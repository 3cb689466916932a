/*
 * Turns one value result into the value-record stream. The record shape comes from the result's
 * lane and view bits: a SIMD lane record, an array, a pointer chain, a named list or a plain
 * value. It is written through a VrecWriter over the caller's buffer, which compares against the
 * previous memory view where it can. The watch lock is held for the whole write.
 */
#include "engine/interface/watch_interface.h"

#include <string.h>

#include "engine/modules/module_lookup.h"
#include "engine/state/engine_state.h"
#include "expr/type_name_format.h"
#include "expr/value_serializer.h"
#include "expr/watch_expression.h"
#include "symbols/cv_types.h"

namespace {

// Lane views cover a register-sized value at most.
constexpr u64 kMaxLaneBytes = 64;

void emit_lanes(VrecWriter* writer, ModuleRecord* module, const WatchResult* result) {
    const TpiView* types = vrec_module_types(module);
    u64 size = cv_type_size(types, result->value.type_index);
    // 16 and 32 bytes pick their own kinds; every other size is written as kVrecSimd64, with at
    // most 64 bytes of data.
    u16 kind = size == 16 ? kVrecSimd16 : size == 32 ? kVrecSimd32 : kVrecSimd64;
    if (size > kMaxLaneBytes) size = kMaxLaneBytes;
    u32 flags = writer->base_flags | (writer->frozen ? kVrecFlagFrozen : 0);
    VrecRecord record = vrec_begin_record(writer, kind, 0, 0, flags, size);
    vrec_put_text(writer, cv_type_name_text(types, result->value.type_index));
    vrec_put_u32(writer, result->value.lane);
    u8* bytes = vrec_reserve(writer, size);
    // With no room left in the output, the record is ended without data bytes.
    if (bytes) {
        u8 before[kMaxLaneBytes];
        // A failed read marks the record unreadable. A readable value is compared only if its
        // previous bytes can also be read, and any difference marks it changed.
        if (!vrec_read(writer, result->value.address, bytes, size)) vrec_add_flags(record, kVrecFlagUnreadable);
        else if (vrec_read_previous(writer, result->value.address, before, size) && memcmp(before, bytes, size) != 0)
            vrec_add_flags(record, kVrecFlagChanged);
    }
    vrec_end_record(writer, record);
}

} // namespace

u64 vrec_emit_watch_item(EngineState* state, WatchExpression* watch, const WatchResult* result, u8* output,
                         u64 capacity) {
    // Only kWatchResultValue results are written; anything else writes nothing and returns 0.
    if (!state || !result || !output || result->kind != kWatchResultValue) return 0;
    // The debug thread may be re-evaluating this watch (its named values change hands then).
    TicketLockGuard guard(&state->watch_lock);
    VrecWriter writer;
    vrec_writer_init(&writer, output, capacity, engine_current_view(state), engine_previous_view(state), watch,
                     result->display_flags);
    writer.next_node_id = 1;
    if (watch) {
        writer.watch_user_value = watch->user_value;
        writer.frozen = watch->frozen;
    }
    u16 handle = result->value.module_handle;
    ModuleRecord* module = handle ? module_from_handle(state, handle) : nullptr;
    u8 not_current = (result->display_flags & kWatchDisplayNotCurrent) ? 1 : 0;
    // The kWatchViewMask bits of the view word give the view kind. The rest of its low 16 bits
    // give a count, which is passed as n to the array and pointer-chain writers.
    u32 view = result->value.view & kWatchViewMask;
    u32 n = result->value.view & ~u32(kWatchViewMask) & 0xFFFF;
    u32 node = 0;
    // A lane result is written as lanes, whatever the view bits say.
    if (result->value.lane) {
        emit_lanes(&writer, module, result);
    } else if (view == kWatchViewArray) {
        bool expanded = vrec_node_expanded(&writer, &node, 0);
        vrec_emit_array_of(&writer, result->value.type_index, result->value.address, n, module, not_current, &node,
                           expanded);
    } else if (view == kWatchViewPointerChain) {
        vrec_emit_pointer_chain(&writer, result->value.type_index, result->value.address, n, module, not_current,
                                &node);
    } else if (view == kWatchViewNamedList) {
        // The count the watch keeps is the list's own (the view bits hold at most 14 bits of it).
        NamedValue* list = watch ? watch->named_first : nullptr;
        u32 count = watch ? watch->named_count : 0;
        vrec_emit_synthetic_list(&writer, watch ? watch->named_description : nullptr, count, list, &node);
    } else {
        vrec_emit_value(&writer, &node, result->value.type_index, result->value.address, module, not_current, 0);
    }
    return vrec_written(&writer);
}
