#include "expr/eval_value.h"
#include "expr/value_serializer.h"

void vrec_emit_synthetic_list(VrecWriter* writer, const char* name, u32 count, NamedValue* list, u32* node_id) {
    bool expanded = vrec_node_expanded(writer, node_id, reinterpret_cast<u64>(list));
    u32 flags = writer->base_flags | kVrecFlagList | (writer->frozen ? kVrecFlagFrozen : 0);
    VrecRecord record = vrec_begin_record(writer, kVrecClass, node_id ? *node_id : 0, 0, flags, 0);
    if (name && *name) vrec_put_text(writer, name);
    else vrec_put_u16(writer, 0);
    vrec_put_u64(writer, 0);
    if (node_id) vrec_put_u64(writer, 0); // an empty preview block
    vrec_add_flags(record, kVrecFlagExpandable);
    if (expanded) {
        vrec_add_flags(record, kVrecFlagChildren);
        u8* count_at = vrec_reserve(writer, 2);
        VrecLength length = vrec_open_length(writer);
        // The count written is the entries that are there: a shorter list than its count must not
        // leave the reader looking for children that were never written.
        u32 written = 0;
        for (NamedValue* entry = list; entry && written < count && written < kVrecMaxChildCount;
             entry = entry->next, ++written) {
            u32 child = writer->next_node_id++;
            vrec_put_text(writer, entry->name ? entry->name : "");
            const ExprValue& value = entry->value;
            if (value.kind == kValueLvalue)
                vrec_emit_child_value(writer, &child, value.object.type_index, value.object.address,
                                      value.object.module, value.not_current, 0);
            else
                vrec_emit_empty(writer, kVrecNoType, child); // nothing in memory to show
        }
        vrec_patch_u16(count_at, static_cast<u16>(written));
        vrec_close_length(writer, length);
    }
    vrec_end_record(writer, record);
}
