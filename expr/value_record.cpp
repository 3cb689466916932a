/*
 * Serializes value records into a caller-owned buffer of fixed size. Every write goes through
 * vrec_reserve, which zero-fills the bytes it hands out and sets the writer's full flag on the
 * first write that does not fit. After that every later write is skipped, and any header or length
 * pointer that was never reserved stays null and is not patched. Records reserve their header in
 * vrec_begin_record, and vrec_end_record fills in the end offset afterwards. Target memory is read
 * through the current and previous memory views, and whether a node is expanded comes from a
 * process-wide hook.
 */
#include "expr/value_record.h"

#include <string.h>

#include "foundation/memory_view.h"
#include "symbols/module_record.h"

namespace {

// Null until vrec_set_expand_hook; without it no node counts as expanded.
VrecExpandHook g_expand_hook;
i32 g_expand_nesting_limit = kVrecMaxNesting;

// Stores are little-endian byte by byte, whatever the host's byte order and the position's
// alignment.
void store_u16(u8* at, u16 value) {
    at[0] = static_cast<u8>(value);
    at[1] = static_cast<u8>(value >> 8);
}
void store_u32(u8* at, u32 value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<u8>(value >> (8 * i));
}
void store_u64(u8* at, u64 value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<u8>(value >> (8 * i));
}
u32 load_u32(const u8* at) { return u32(at[0]) | u32(at[1]) << 8 | u32(at[2]) << 16 | u32(at[3]) << 24; }

} // namespace

void vrec_writer_init(VrecWriter* writer, u8* output, u64 capacity, MemoryView* current, MemoryView* previous,
                      WatchExpression* watch, u32 base_flags) {
    *writer = {};
    writer->start = output;
    writer->end = output + capacity;
    writer->position = output;
    writer->current = current;
    writer->previous = previous;
    writer->watch = watch;
    writer->next_node_id = 1;
    writer->base_flags = base_flags;
}

u8* vrec_reserve(VrecWriter* writer, u64 n) {
    // Once full is set, even a write that would fit fails, so the stream never holds bytes written
    // after a skipped one.
    if (writer->full || n > static_cast<u64>(writer->end - writer->position)) {
        writer->full = 1;
        return nullptr;
    }
    u8* at = writer->position;
    memset(at, 0, n);
    writer->position += n;
    return at;
}

void vrec_put_bytes(VrecWriter* writer, const void* bytes, u64 n) {
    u8* at = vrec_reserve(writer, n);
    if (at && n) memcpy(at, bytes, n);
}

void vrec_put_u8(VrecWriter* writer, u8 value) {
    if (u8* at = vrec_reserve(writer, 1)) *at = value;
}
void vrec_put_u16(VrecWriter* writer, u16 value) {
    if (u8* at = vrec_reserve(writer, 2)) store_u16(at, value);
}
void vrec_put_u32(VrecWriter* writer, u32 value) {
    if (u8* at = vrec_reserve(writer, 4)) store_u32(at, value);
}
void vrec_put_u64(VrecWriter* writer, u64 value) {
    if (u8* at = vrec_reserve(writer, 8)) store_u64(at, value);
}

void vrec_put_text(VrecWriter* writer, const char* text) {
    u64 length = strlen(text);
    // The cap keeps length + 1 within a u16. A 70000-byte text writes 0xFFFF, then its first 65534
    // bytes and a NUL.
    if (length > 0xFFFE) length = 0xFFFE;
    vrec_put_u16(writer, static_cast<u16>(length + 1));
    if (u8* at = vrec_reserve(writer, length + 1)) memcpy(at, text, length); // the NUL is the zero fill
}

void vrec_patch_u16(u8* at, u16 value) {
    if (at) store_u16(at, value);
}

VrecRecord vrec_begin_record(VrecWriter* writer, u16 kind, u32 node_id, u64 address, u32 flags, u64 size) {
    VrecRecord record = {vrec_reserve(writer, kVrecHeaderSize)};
    if (record.header) {
        // The end field at offset 0 stays zero until vrec_end_record fills it.
        store_u16(record.header + kVrecOffsetKind, kind);
        store_u32(record.header + kVrecOffsetNodeId, node_id);
        store_u64(record.header + kVrecOffsetAddress, address);
        store_u32(record.header + kVrecOffsetFlags, flags);
        store_u64(record.header + kVrecOffsetSize, size);
    }
    return record;
}

void vrec_add_flags(VrecRecord record, u32 flags) {
    if (record.header)
        store_u32(record.header + kVrecOffsetFlags, load_u32(record.header + kVrecOffsetFlags) | flags);
}

void vrec_end_record(VrecWriter* writer, VrecRecord record) {
    // The end is an absolute offset in the stream. It is taken after the payload and any nested
    // child records, so a reader can skip the whole subtree.
    if (record.header) store_u64(record.header + kVrecOffsetEnd, vrec_written(writer));
}

void vrec_emit_empty(VrecWriter* writer, u16 kind, u32 node_id) {
    VrecRecord record = vrec_begin_record(writer, kind, node_id, 0, 0, 0);
    vrec_end_record(writer, record);
}

void vrec_emit_error_text(VrecWriter* writer, u32 node_id, u32 flags, const char* text) {
    VrecRecord record = vrec_begin_record(writer, kVrecErrorText, node_id, 0, flags, 0);
    vrec_put_text(writer, text ? text : "");
    vrec_end_record(writer, record);
}

VrecLength vrec_open_length(VrecWriter* writer) {
    VrecLength length = {vrec_reserve(writer, 8), 0};
    // from is taken after the 8 bytes are reserved, so the length excludes its own field.
    length.from = vrec_written(writer);
    return length;
}

void vrec_close_length(VrecWriter* writer, VrecLength length) {
    if (length.at) store_u64(length.at, vrec_written(writer) - length.from);
}

bool vrec_read(VrecWriter* writer, u64 address, void* out, u64 size) {
    u64 got = 0;
    // A size of 0 reads nothing and still counts as a success.
    if (size && writer->current && memview_read_program(writer->current, address, out, size, &got) && got == size)
        return true;
    // Zero-filling lets callers use the buffer even when the read fails.
    memset(out, 0, size);
    return size == 0;
}

bool vrec_read_previous(VrecWriter* writer, u64 address, void* out, u64 size) {
    MemoryView* view = writer->previous;
    if (!view || !size) return false;
    u64 got = 0;
    // A cached previous view holds the previous stop's pages; reading through would see today's bytes.
    if (!view->cache_enabled) return memview_read_program(view, address, out, size, &got) && got == size;
    return memview_read_program_cached_only(view, address, out, size, &got) == 0 && got == size;
}

void vrec_set_expand_hook(VrecExpandHook hook) { g_expand_hook = hook; }

void vrec_set_expand_nesting_limit(i32 limit) { g_expand_nesting_limit = limit; }

bool vrec_node_expanded(VrecWriter* writer, const u32* node_id, u64 extra) {
    if (!g_expand_hook || !writer->watch || !node_id) return false;
    // With a full writer no node reports expanded, so no more child records are attempted after an
    // overflow.
    if (writer->full || writer->nesting > g_expand_nesting_limit) return false;
    return g_expand_hook(writer->watch, *node_id, writer->watch_user_value, extra);
}

const TpiView* vrec_module_types(const ModuleRecord* module) { return module ? module_types(module) : nullptr; }
