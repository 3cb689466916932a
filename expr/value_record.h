#pragma once
// The value-record stream: one record per node of a value's tree, with a fixed header, the type's
// text, a payload by kind, a one-line preview for aggregates and pointers, and the records of
// expanded children nested inside. All integers little-endian, no alignment.
#include "foundation/types.h"

struct MemoryView;
struct ModuleRecord;
struct WatchExpression;

enum ValueRecordKind : u16 {
    kVrecNoType = 0x0000,
    kVrecVoid = 0x0003,
    kVrecEnum = 0x1001,
    kVrecPointer = 0x1002,
    kVrecClass = 0x1003,
    kVrecUnion = 0x1004,
    kVrecFunctionPointer = 0x1005,
    kVrecArray = 0x1006,
    kVrecBitfield = 0x1007,
    kVrecErrorText = 0x1008,
    kVrecSimd16 = 0x1009,
    kVrecSimd32 = 0x100A,
    kVrecSimd64 = 0x100B,
};

enum ValueRecordFlag : u32 {
    kVrecFlagChildren = 0x1,
    kVrecFlagExpandable = 0x2,
    kVrecFlagUnreadable = 0x4,
    kVrecFlagCapped = 0x8,
    kVrecFlagNotCurrent = 0x10,
    kVrecFlagFrozen = 0x100,
    kVrecFlagList = 0x200,
    kVrecFlagChanged = 0x4000,
    kVrecFlagPointerToAggregate = 0x20000,
};

enum PreviewToken : u8 {
    kPreviewMemberSeparator = 0,
    kPreviewOpenParen = 1,
    kPreviewCloseParen = 2,
    kPreviewOpenBrace = 3,
    kPreviewCloseBrace = 4,
    kPreviewElementSeparator = 5,
    kPreviewMore = 6,
    kPreviewMember = 7,     // u16 length, name with NUL
    kPreviewString = 8,     // u16 length, UTF-8 text with NUL
    kPreviewEnumerator = 9, // u16 length, name with NUL
    kPreviewPointer = 10,   // u64 value
    kPreviewBasic = 11,     // u16 basic type, u8 size, size bytes
    kPreviewUnreadable = 12,
    kPreviewEnd = 13,
};

// Header fields: offsets from the record's first byte.
constexpr u64 kVrecOffsetEnd = 0;
constexpr u64 kVrecOffsetKind = 8;
constexpr u64 kVrecOffsetNodeId = 10;
constexpr u64 kVrecOffsetAddress = 14;
constexpr u64 kVrecOffsetFlags = 22;
constexpr u64 kVrecOffsetSize = 26;
constexpr u64 kVrecHeaderSize = 34; // the type text's u16 length follows, except in kinds 0 and 3

constexpr u64 kVrecMaxArrayChildren = 2048;
constexpr u32 kVrecMaxChildCount = 0xFFFF; // a u16 counts an aggregate's children
constexpr u32 kVrecPreviewMaxValues = 6;
constexpr u64 kVrecPreviewMaxElements = 4;
constexpr i32 kVrecPreviewMaxDepth = 4;
constexpr u32 kVrecStringMaxTop = 64;
constexpr u32 kVrecStringMaxNested = 32;
constexpr u64 kVrecPageSize = 4096; // target memory is readable or not page by page
// Nesting of records followed when writing a value's tree; damaged types can be cyclic.
constexpr i32 kVrecMaxNesting = 64;

// The serializer's state for one stream.
struct VrecWriter {
    u8* start;
    u8* end;
    u8* position;
    MemoryView* current;
    MemoryView* previous; // null when there is no previous stop
    WatchExpression* watch; // null for call stacks
    u32 next_node_id;
    u32 base_flags;
    // Set by the first write that does not fit: it and every later write are skipped.
    u8 full;
    // Copied from the watch by the caller: the expand hook's user value and the frozen state.
    u64 watch_user_value;
    u8 frozen;
    i32 nesting;
};

// Answers whether the user interface shows that node of that watch expanded.
typedef bool (*VrecExpandHook)(WatchExpression* watch, u32 node_id, u64 user_value, u64 extra);

void vrec_writer_init(VrecWriter* writer, u8* output, u64 capacity, MemoryView* current, MemoryView* previous,
                      WatchExpression* watch, u32 base_flags);
// Bytes written so far.
inline u64 vrec_written(const VrecWriter* writer) { return static_cast<u64>(writer->position - writer->start); }

// Bounded output: n bytes at the position, zero-filled, or null (and the output full) when they do
// not fit. Fields filled in later are patched through the returned pointer only when it is not null.
u8* vrec_reserve(VrecWriter* writer, u64 n);
void vrec_put_bytes(VrecWriter* writer, const void* bytes, u64 n);
void vrec_put_u8(VrecWriter* writer, u8 value);
void vrec_put_u16(VrecWriter* writer, u16 value);
void vrec_put_u32(VrecWriter* writer, u32 value);
void vrec_put_u64(VrecWriter* writer, u64 value);
// u16 length (with the NUL) and the text with its NUL; texts too long for the u16 are cut.
void vrec_put_text(VrecWriter* writer, const char* text);
void vrec_patch_u16(u8* at, u16 value);

// A record being written: its header (null when it did not fit).
struct VrecRecord {
    u8* header;
};
VrecRecord vrec_begin_record(VrecWriter* writer, u16 kind, u32 node_id, u64 address, u32 flags, u64 size);
void vrec_add_flags(VrecRecord record, u32 flags);
// The record's end field: the stream offset of the position.
void vrec_end_record(VrecWriter* writer, VrecRecord record);
// A header-only record of kind 0 or 3 (address, flags and size 0).
void vrec_emit_empty(VrecWriter* writer, u16 kind, u32 node_id);
// A record of kind kVrecErrorText: a row that shows the text instead of a value.
void vrec_emit_error_text(VrecWriter* writer, u32 node_id, u32 flags, const char* text);

// A u64 length before a run of bytes, filled in by vrec_close_length with the bytes written after it.
struct VrecLength {
    u8* at;
    u64 from;
};
VrecLength vrec_open_length(VrecWriter* writer);
void vrec_close_length(VrecWriter* writer, VrecLength length);

// Target memory: the current view's bytes (zero-filled when the read fails) and whether the previous
// stop's view holds the same range with other bytes.
bool vrec_read(VrecWriter* writer, u64 address, void* out, u64 size);
bool vrec_read_previous(VrecWriter* writer, u64 address, void* out, u64 size);

// Sign extension from the low bits of a value (bits 0 or 64 and more: unchanged).
inline u64 vrec_sign_extend(u64 value, u32 bits) {
    if (bits == 0 || bits >= 64) return value;
    u64 sign = u64(1) << (bits - 1);
    value &= (sign << 1) - 1;
    return (value ^ sign) - sign;
}

// The module's types, or null without a module.
struct TpiView;
const TpiView* vrec_module_types(const ModuleRecord* module);

// The process-wide expand hook.
void vrec_set_expand_hook(VrecExpandHook hook);
// Nodes nested deeper than limit are never expanded, whatever the hook answers (kVrecMaxNesting: no
// bound but the serializer's own). A caller that shows a fixed number of levels bounds the walk with it.
void vrec_set_expand_nesting_limit(i32 limit);
// The hook's answer for a node; false without a hook, a watch or a node id.
bool vrec_node_expanded(VrecWriter* writer, const u32* node_id, u64 extra);
