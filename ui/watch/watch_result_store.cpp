/*
 * Turns one watch's evaluation result into a stream of value records in g_ValueViewBuffer and
 * stores a copy on the watch's entry. WatchStoreSpecialViewResult finds the entry owning the
 * engine watch, dispatches on the result kind to one emitter, copies what was written into
 * result_stream, sets result_state from the first record's kind and keeps the result as
 * last_result. Immediate values and enumerators compare against last_result to set the changed
 * flag; memory ranges and registers compare against the previous stop. Column views evaluate cell
 * by cell, each cell as a nested stream.
 */
#include "ui/watch/watch_result_store.h"

#include <string.h>

#include "engine/disasm/disasm.h"
#include "engine/interface/disasm_interface.h"
#include "engine/interface/memory_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine/interface/watch_interface.h"
#include "expr/eval_types.h"
#include "symbols/cv_basic_types.h"
#include "symbols/module_record.h"
#include "ui/watch/value_text.h"
#include "ui/watch/watch_row_tree.h"

namespace {

// One buffer shared by every call; each call rewrites it from the start, and its contents are
// copied to the entry before the next call.
u8 g_ValueViewBuffer[kValueViewBufferSize];

constexpr u32 kNameBufferSize = 4096;
// Matrix elements are 4 bytes each, matching the 4 * rows * columns size in EmitMatrixRecord.
constexpr u32 kMatrixElementFloat = 0x40;

// The bytes of an immediate value as the target holds them; their count is the type's size.
u64 ImmediateBytes(const WatchResult* result, u8 out[16]) {
    memset(out, 0, 16);
    u32 type = result->immediate.type_index;
    u64 size = BasicTypeSize(type);
    // Type 0x40 is narrowed from the stored double to a 4-byte float, 0x41 copies the 8-byte
    // double, and every other type copies 8 bytes of bits.
    if (type == 0x40) {
        f32 narrow = static_cast<f32>(result->immediate.floating);
        memcpy(out, &narrow, 4);
    } else if (type == 0x41) {
        memcpy(out, &result->immediate.floating, 8);
    } else {
        memcpy(out, &result->immediate.bits, 8);
    }
    // Capped at 8 because at most 8 bytes come from the result, e.g. a 16-byte type returns 8; a
    // type of size 0 returns 0.
    return size > 8 ? 8 : size;
}

void PutTextReference(VrecWriter* writer, const char* text, u64 length) {
    // The stream holds the text's address and length, so the text must outlive the stream.
    vrec_put_u64(writer, reinterpret_cast<u64>(text));
    vrec_put_u64(writer, length);
}

// The underlying basic type of an enum, and its size; int when the type has none.
u32 EnumUnderlying(const WatchResult* result) {
    u32 underlying = 0;
    // Falls back to 0x74 when the lookup fails or gives zero, a value of 0x1000 or more, or a type
    // of size 0.
    if (!eval_enum_type(result->enumerator.module, result->enumerator.enum_type, &underlying) || underlying == 0 ||
        underlying >= 0x1000 || BasicTypeSize(underlying) == 0)
        return 0x74;
    return underlying;
}

// Reads a range of the current stop and the same range of the previous stop (a copy of the current
// bytes when that stop has none). False when the current bytes cannot be read.
bool ReadWithPrevious(EngineState* engine, u64 address, u8* current, u8* previous, u64 size) {
    u64 got = 0;
    // Any error or short read counts as unreadable.
    if (!engine || engine_read_memory(engine, address, current, size, &got) != 0 || got != size) return false;
    got = 0;
    if (engine_read_previous_memory(engine, address, previous, size, &got) != 0 || got != size)
        memcpy(previous, current, size);
    return true;
}

// The record's payload of a memory range: its bytes at this stop, then at the previous stop; the record
// is marked unreadable when this stop's bytes cannot be read.
void PutBytesWithPrevious(EngineState* engine, VrecWriter* writer, VrecRecord record, u64 address, u64 size) {
    u8* current = vrec_reserve(writer, size);
    u8* previous = vrec_reserve(writer, size);
    // If either reservation fails nothing is read and no flag is set.
    if (current && previous && !ReadWithPrevious(engine, address, current, previous, size))
        vrec_add_flags(record, kVrecFlagUnreadable);
}

u16 FirstRecordKind(const u8* stream, u64 length) {
    // A stream shorter than one header has no first record.
    if (length < kVrecHeaderSize) return kVrecNoType;
    // The kind is a little-endian u16 at kVrecOffsetKind.
    return static_cast<u16>(stream[kVrecOffsetKind] | (stream[kVrecOffsetKind + 1] << 8));
}

void EmitRegisterRecord(AppState* app, VrecWriter* writer, const WatchResult* result) {
    static const u16 kinds[] = {kSpecialVector128, kSpecialVector256, kSpecialVector512};
    static const char* const names[] = {"u128", "u256", "u512"};
    // Indexes the three tables by the kind's distance from kWatchResultXmm; parts is 1, 2 or 4.
    u32 which = result->kind - kWatchResultXmm;
    u32 parts = 1u << which;
    VrecRecord record = vrec_begin_record(writer, kinds[which], 0, 0, result->display_flags | kVrecFlagList, 16ull * parts);
    vrec_put_text(writer, names[which]);
    vrec_put_u32(writer, result->simd.lane);
    // Passes the last parts entries of the 4 offsets, e.g. parts 2 passes offsets 2 and 3; the
    // payload then matches what FormatVectorParts reads: text, u32 lane kind, 16 bytes per part.
    u32 flags = WatchReadVectorRegisters(app->engine, result->simd.thread, writer, result->simd.offsets + (4 - parts), parts);
    vrec_add_flags(record, flags);
    vrec_end_record(writer, record);
}

void EmitDumpRecord(AppState* app, VrecWriter* writer, const WatchResult* result) {
    // At most kDumpMaxBytes are read, and the count is stored as a u16.
    u64 count = result->dump.bytes < kDumpMaxBytes ? result->dump.bytes : kDumpMaxBytes;
    VrecRecord record =
        vrec_begin_record(writer, kSpecialMemoryDump, 0, 0, result->display_flags | kSpecialFlagPopOutView, count);
    vrec_put_u64(writer, result->dump.address);
    vrec_put_u32(writer, result->dump.dump_kind);
    vrec_put_u16(writer, result->dump.columns);
    vrec_put_u16(writer, static_cast<u16>(count));
    PutBytesWithPrevious(app->engine, writer, record, result->dump.address, count);
    vrec_end_record(writer, record);
}

void EmitMatrixRecord(AppState* app, VrecWriter* writer, const WatchResult* result) {
    // Rows and columns are stored as u8; the size counts 4 bytes per element.
    u64 bytes = 4ull * result->matrix.rows * result->matrix.columns;
    VrecRecord record = vrec_begin_record(writer, kSpecialMatrix, 0, 0, result->display_flags | kVrecFlagList, bytes);
    vrec_put_u32(writer, kMatrixElementFloat);
    vrec_put_u8(writer, result->matrix.rows);
    vrec_put_u8(writer, result->matrix.columns);
    vrec_put_u16(writer, static_cast<u16>(bytes));
    PutBytesWithPrevious(app->engine, writer, record, result->matrix.address, bytes);
    vrec_end_record(writer, record);
}

void EmitDisassemblyRecord(AppState* app, VrecWriter* writer, const WatchResult* result) {
    VrecRecord record = vrec_begin_record(writer, kSpecialDisassembly, 0, 0,
                                          result->display_flags | kSpecialFlagPopOutView | kSpecialFlagNarrowText, 0);
    // A 4-byte placeholder, filled at the end with the count of text bytes the callback wrote
    // after it.
    u8* count = vrec_reserve(writer, 4);
    u64 from = vrec_written(writer);
    DisasmViewWriter view{app, writer};
    u64 start = result->disassembly.address;
    if (!app->engine || engine_disassemble_range(app->engine, start, start + result->disassembly.bytes,
                                                 FormatDisasmViewLine, &view) != 0)
        vrec_add_flags(record, kVrecFlagUnreadable);
    if (count) {
        u32 written = static_cast<u32>(vrec_written(writer) - from);
        memcpy(count, &written, 4);
    }
    vrec_end_record(writer, record);
}

// A value in memory through the serializer; the user's expansions of another type are dropped first.
void EmitMemoryValue(AppState* app, WatchEntry* entry, VrecWriter* writer, const WatchResult* result) {
    WatchRowTree* tree = &entry->row_tree;
    u16 module = result->value.module_handle;
    u32 type = result->value.type_index;
    // The tree keeps the module and type seen last; expansions are cleared only when both were
    // set, either changed and the new value has children.
    if (tree->module_handle && tree->type_index && (tree->module_handle != module || tree->type_index != type)) {
        u64 children = 0;
        if (app->engine && engine_get_child_count(app->engine, entry->engine_watch, WatchResultDescriptor(result), &children) == 0 &&
            children > 0) {
            // The lock is let go before serializing: the serializer's expand hook takes it.
            TicketLockGuard guard(&tree->lock);
            tree->count = 0;
        }
    }
    tree->module_handle = module;
    tree->type_index = type;
    if (!app->engine) return;
    // The serializer writes straight into the remaining room and returns its byte count, by which
    // position is advanced.
    u64 room = static_cast<u64>(writer->end - writer->position);
    u64 written = vrec_emit_watch_item(app->engine, entry->engine_watch, result, writer->position, room);
    writer->position += written;
}

WatchEntry* EntryOfWatch(WatchWindow* window, WatchExpression* watch) {
    // Linear search for the entry whose engine watch is this pointer.
    if (!watch) return nullptr;
    for (i32 i = 0; i < window->entries.count; i++) {
        if (window->entries.data[i].engine_watch == watch) return &window->entries.data[i];
    }
    return nullptr;
}

}  // namespace

void EmitErrorRecord(VrecWriter* writer, const char* text, u32 flags) { vrec_emit_error_text(writer, 0, flags, text); }

// A null entry, as for column cells, never sets the changed flag.
void EmitValueRecord(const WatchEntry* entry, VrecWriter* writer, const WatchResult* result) {
    u32 type = result->immediate.type_index;
    u8 bytes[16];
    u64 size = ImmediateBytes(result, bytes);
    u32 flags = result->display_flags | kVrecFlagList;
    // Compares only against a previous immediate of the same type, over the size bytes actually
    // stored.
    if (entry && entry->last_result.kind == kWatchResultImmediate && entry->last_result.immediate.type_index == type) {
        u8 before[16];
        ImmediateBytes(&entry->last_result, before);
        if (memcmp(before, bytes, size) != 0) flags |= kVrecFlagChanged;
    }
    // The record's size field is the full type size while the payload holds at most 8 bytes.
    VrecRecord record = vrec_begin_record(writer, kSpecialScalar, 0, 0, flags, BasicTypeSize(type));
    CvBasicDisplayName name = cv_basic_type_display_name(type);
    PutTextReference(writer, name.text, name.length);
    vrec_put_u16(writer, static_cast<u16>(type));
    vrec_put_u16(writer, static_cast<u16>(size));
    vrec_put_bytes(writer, bytes, size);
    vrec_end_record(writer, record);
}

void EmitSymbolRecord(AppState* app, InternTable* intern, const WatchEntry* entry, VrecWriter* writer,
                      const WatchResult* result) {
    ValueDescriptor descriptor = descriptor_make(result->enumerator.module_handle, 0, kDescriptorType, result->enumerator.enum_type);
    u32 underlying = EnumUnderlying(result);
    u64 size = BasicTypeSize(underlying);
    if (size > 8) size = 8;
    // The enumerator's value in the underlying type's width.
    u64 value = result->enumerator.value;
    // For an 8-byte signed underlying type the low 32 bits are sign-extended, e.g. 0xFFFFFFFF
    // becomes 0xFFFFFFFFFFFFFFFF.
    if (size == 8 && cv_basic_is_signed(underlying)) value = static_cast<u64>(static_cast<i64>(static_cast<i32>(result->enumerator.value)));
    char text[kNameBufferSize];
    TextSpan type_name{"Unknown", 7}, enumerator{"???", 3};
    if (app->engine && engine_get_type_name(app->engine, descriptor, text, sizeof(text)) == 0 && text[0]) {
        // Interned, because the stream keeps only a pointer and text is a stack buffer; a failed
        // intern keeps the fallback.
        InternString(&type_name, intern, text, strlen(text));
        if (!type_name.text) type_name = TextSpan{"Unknown", 7};
    }
    if (app->engine && engine_get_enum_value_name(app->engine, descriptor, static_cast<i64>(value), text, sizeof(text)) == 0 &&
        text[0]) {
        InternString(&enumerator, intern, text, strlen(text));
        if (!enumerator.text) enumerator = TextSpan{"???", 3};
    }
    u32 flags = result->display_flags | kVrecFlagList;
    // Changed only against a previous enumerator with the same underlying type and a different
    // value.
    if (entry && entry->last_result.kind == kWatchResultEnumerator && EnumUnderlying(&entry->last_result) == underlying &&
        entry->last_result.enumerator.value != result->enumerator.value)
        flags |= kVrecFlagChanged;
    VrecRecord record = vrec_begin_record(writer, kSpecialEnumerator, 0, 0, flags, BasicTypeSize(underlying));
    PutTextReference(writer, type_name.text, type_name.length);
    PutTextReference(writer, enumerator.text, enumerator.length);
    vrec_put_u16(writer, static_cast<u16>(underlying));
    vrec_put_u16(writer, static_cast<u16>(size));
    vrec_put_bytes(writer, &value, size);
    vrec_end_record(writer, record);
}

void EmitStringRecord(AppState* app, const WatchEntry* entry, VrecWriter* writer, const WatchResult* result) {
    u8 narrow = result->string.narrow;
    VrecRecord record = vrec_begin_record(
        writer, kSpecialString, 0, 0,
        result->display_flags | kSpecialFlagPopOutView | (narrow ? kSpecialFlagNarrowText : kSpecialFlagWideText), 0);
    u8* count_field = vrec_reserve(writer, 4);
    // The length is taken as a signed 32-bit value: -1 asks for kStringDefaultCharacters and any
    // other negative for none.
    i32 length = static_cast<i32>(static_cast<u32>(result->string.length));
    u64 characters = length == -1 ? kStringDefaultCharacters : (length < 0 ? 0 : static_cast<u64>(length));
    // Wide text needs 2 bytes per character; the total is capped at kStringMaxBytes.
    u64 wanted = narrow ? characters : 2 * characters;
    if (wanted > kStringMaxBytes) wanted = kStringMaxBytes;
    // Two spare bytes hold the terminating NULs written below.
    u8* text = wanted ? vrec_reserve(writer, wanted + 2) : nullptr;
    u64 got = 0;
    u64 address = result->string.address;
    // The first read ends at the page's end, so that a text near unmapped memory is still read.
    while (text && app->engine && got < wanted) {
        // Example: address 0x1FF0 first asks for 16 bytes, then whole 4096-byte pages; a failed or
        // short read ends the loop.
        u64 ask = got == 0 ? 4096 - (address & 4095) : 4096;
        if (ask > wanted - got) ask = wanted - got;
        u64 read = 0;
        if (engine_read_memory(app->engine, address + got, text + got, ask, &read) != 0) break;
        got += read < ask ? read : ask;
        if (read < ask) break;
    }
    i32 count = 0;
    if (text && got) {
        if (narrow) {
            // With length -1 the count stops at the first NUL; otherwise all bytes count and each
            // NUL shows as '.'.
            if (length == -1) {
                const void* nul = memchr(text, 0, got);
                count = static_cast<i32>(nul ? static_cast<const u8*>(nul) - text : static_cast<i64>(got));
            } else {
                count = static_cast<i32>(got);
                for (u64 i = 0; i < got; i++)
                    if (text[i] == 0) text[i] = '.';
            }
        } else {
            u64 units = got / 2;
            if (length == -1) {
                u64 i = 0;
                while (i < units && (text[2 * i] | text[2 * i + 1])) i++;
                count = static_cast<i32>(2 * i);
            } else {
                count = static_cast<i32>(got);
                for (u64 i = 0; i < units; i++)
                    if ((text[2 * i] | text[2 * i + 1]) == 0) text[2 * i] = '.';
            }
        }
        // The text ends in NUL bytes right after what is counted.
        text[count] = 0;
        // count never exceeds got, and got never exceeds wanted, so both NULs fall inside the
        // wanted + 2 reservation.
        text[count + 1] = 0;
        // Hands back the reserved bytes past one NUL for narrow text or two for wide text.
        writer->position = text + count + (narrow ? 1 : 2);
    } else if (text) {
        // Nothing read: the whole text reservation is given back.
        writer->position = text;
    }
    if (count_field) memcpy(count_field, &count, 4);
    vrec_end_record(writer, record);
}

u32 WatchReadVectorRegisters(EngineState* engine, ThreadRecord* thread, VrecWriter* writer, const u16 offsets[],
                             u32 count) {
    u32 flags = 0;
    // Reserves parts from count - 1 down, so offsets[count - 1] lands first; a failed reservation
    // is skipped without a flag.
    for (u32 part = count; part-- > 0;) {
        u8* at = vrec_reserve(writer, 16);
        if (!at) continue;
        if (!engine || engine_read_register_bytes(engine, thread, offsets[part], 16, at) != 0) {
            flags |= kVrecFlagUnreadable;
            continue;
        }
        u8 before[16];
        // A failed read of the previous stop never marks the register changed.
        if (engine_read_previous_register_bytes(engine, thread, offsets[part], 16, before) == 0 && memcmp(before, at, 16) != 0)
            flags |= kVrecFlagChanged;
    }
    return flags;
}

void FormatDisassemblyLine(TextBuilder* out, u64 address, const u8* bytes, u32 length, const char* text,
                           u8 show_address, u8 show_code_bytes) {
    // Full 64-bit address in 16 hex digits.
    if (show_address) TextBuilderPrintf(out, "%016llX  ", static_cast<unsigned long long>(address));
    if (show_code_bytes) {
        // Up to 15 code bytes, padded to 15 three-character columns so the text lines up.
        u32 shown = length < 15 ? length : 15;
        for (u32 i = 0; i < shown; i++) TextBuilderPrintf(out, "%02x ", bytes[i]);
        for (u32 i = shown; i < 15; i++) TextBuilderAppend(out, "   ");
    }
    const char* space = strchr(text, ' ');
    // The mnemonic runs to the first space and is padded to 16 columns; the operands follow.
    u64 mnemonic = space ? static_cast<u64>(space - text) : strlen(text);
    TextBuilderAppendBytes(out, text, mnemonic);
    for (u64 i = mnemonic; i < 16; i++) TextBuilderAppendChar(out, ' ');
    if (space) TextBuilderAppend(out, space + 1);
    TextBuilderAppendChar(out, '\n');
}

void FormatDisasmViewLine(u64 address, const u8* bytes, u32 length, const char* text, void* user) {
    DisasmViewWriter* view = static_cast<DisasmViewWriter*>(user);
    char line[512];
    TextBuilder out = TextBuilderOn(line, sizeof(line));
    FormatDisassemblyLine(&out, address, bytes, length, text, view->app->disassembly.ShowAddress,
                          view->app->disassembly.ShowCodeBytes);
    // Appends the line without a NUL; the disassembly record's count covers these bytes.
    vrec_put_bytes(view->writer, line, out.length);
}

void EmitExpressionResult(AppState* app, WatchEntry* entry, VrecWriter* writer, const WatchResult* result) {
    if (!app->engine || !entry) return;
    EngineState* engine = app->engine;
    WatchExpression* watch = entry->engine_watch;
    // Splits result->columns.view into the bits outside kWatchViewMask and the bits from 14 up.
    ValueDescriptor array = descriptor_make(result->columns.module_handle, result->columns.view & ~kWatchViewMask,
                                            result->columns.view >> 14, result->columns.type_index);
    ValueDescriptor element =
        descriptor_make(result->columns.element_module_handle, 0, kDescriptorType, result->columns.element_type);
    u64 rows64 = 0;
    // Without a row count no record is written.
    if (engine_get_child_count(engine, watch, array, &rows64) != 0) return;
    // Clamped to the largest i32.
    i32 rows = rows64 > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<i32>(rows64);
    // The library's tables hold 64 columns; the count travels in a byte.
    u32 columns = result->column_count < kColumnViewMaxColumns ? result->column_count : kColumnViewMaxColumns;
    if (columns == 0) return EmitErrorRecord(writer, "Column expressions can only be specified for an array type.", 0);

    VrecRecord record = vrec_begin_record(writer, kSpecialColumns, 0, 0,
                                          result->display_flags | kVrecFlagList | kSpecialFlagPopOutView, 0);
    vrec_put_u8(writer, static_cast<u8>(columns));
    // Placeholder for the count of complete rows, written after the row loop.
    u8* row_count = vrec_reserve(writer, 4);
    u8* kind_fields[kColumnViewMaxColumns] = {};
    u32 kinds[kColumnViewMaxColumns] = {};
    // Each column header holds a u16 label length capped at 0xFFFF, the label and a NUL when
    // non-empty, and a 4-byte kind field filled at the end.
    for (u32 c = 0; c < columns; c++) {
        WatchColumnText label{nullptr, 0};
        engine_get_watch_column(watch, static_cast<i32>(c), &label);
        u64 length = label.text ? (label.length < 0xFFFF ? label.length : 0xFFFF) : 0;
        vrec_put_u16(writer, static_cast<u16>(length));
        if (length) {
            vrec_put_bytes(writer, label.text, length);
            vrec_put_u8(writer, 0);
        }
        kind_fields[c] = vrec_reserve(writer, 4);
    }
    u8 not_current = (result->display_flags & kVrecFlagNotCurrent) ? 1 : 0;
    i32 complete_rows = 0;
    for (i32 r = 0; r < rows && !writer->full; r++) {
        u8* row_start = writer->position;
        for (u32 c = 0; c < columns && !writer->full; c++) {
            // Only columns still of kind kColumnPerRow are evaluated.
            if (kinds[c] != kColumnPerRow) continue;
            WatchResult cell{};
            u8 constant = 0;
            engine_evaluate_watch_column(engine, watch, r, static_cast<i32>(c), element, result->columns.element_size,
                                         result->columns.address, not_current, &cell, &constant);
            // Each cell is a stream of its own: its end fields count from its first byte.
            VrecWriter sub;
            // The cell's writer starts at the current position with the rest of the buffer as its
            // room.
            vrec_writer_init(&sub, writer->position, static_cast<u64>(writer->end - writer->position), nullptr, nullptr,
                             nullptr, 0);
            bool failed = false;
            switch (cell.kind) {
            case kWatchResultImmediate: EmitValueRecord(nullptr, &sub, &cell); break;
            case kWatchResultEnumerator: EmitSymbolRecord(app, &app->intern_table, nullptr, &sub, &cell); break;
            case kWatchResultValue:
                sub.position += vrec_emit_watch_item(engine, nullptr, &cell, sub.position, static_cast<u64>(sub.end - sub.position));
                break;
            case kWatchResultError:
                EmitErrorRecord(&sub, cell.error.text, 0);
                failed = true;
                break;
            default:
                EmitErrorRecord(&sub, "unexpected expression kind", 0);
                failed = true;
                break;
            }
            // An overflow or a cell that wrote nothing ends the row and marks the table full.
            if (sub.full || sub.position == writer->position) {
                writer->full = 1;
                break;
            }
            writer->position = sub.position;
            // A column settles its kind at the first row only, so that every later row of a column
            // still has its record where a reader looks for it.
            if (r == 0 && failed) kinds[c] = kColumnFirstRow;
            else if (r == 0 && constant) kinds[c] = kColumnRepeated;
        }
        if (writer->full) {
            // A table too large for the buffer keeps its complete rows.
            writer->position = row_start;
            writer->full = 0;
            break;
        }
        complete_rows = r + 1;
    }
    // Kinds are written after the loop because they settle only during row 0.
    if (row_count) memcpy(row_count, &complete_rows, 4);
    for (u32 c = 0; c < columns; c++)
        if (kind_fields[c]) memcpy(kind_fields[c], &kinds[c], 4);
    vrec_end_record(writer, record);
}

void WatchStoreSpecialViewResult(AppState* app, WatchExpression* watch, const WatchResult* result, WatchWindow* window) {
    // Missing arguments or a watch with no entry in this window store nothing.
    if (!app || !result || !window) return;
    WatchEntry* entry = EntryOfWatch(window, watch);
    if (!entry) return;
    VrecWriter writer;
    vrec_writer_init(&writer, g_ValueViewBuffer, sizeof(g_ValueViewBuffer), nullptr, nullptr, nullptr, 0);
    switch (result->kind) {
    case kWatchResultImmediate: EmitValueRecord(entry, &writer, result); break;
    case kWatchResultEnumerator: EmitSymbolRecord(app, &app->intern_table, entry, &writer, result); break;
    case kWatchResultXmm:
    case kWatchResultYmm:
    case kWatchResultZmm: EmitRegisterRecord(app, &writer, result); break;
    case kWatchResultMemoryDump: EmitDumpRecord(app, &writer, result); break;
    case kWatchResultValue: EmitMemoryValue(app, entry, &writer, result); break;
    case kWatchResultString: EmitStringRecord(app, entry, &writer, result); break;
    case kWatchResultMatrix: EmitMatrixRecord(app, &writer, result); break;
    case kWatchResultError: EmitErrorRecord(&writer, result->error.text, 0); break;
    case kWatchResultColumns: EmitExpressionResult(app, entry, &writer, result); break;
    case kWatchResultDisassembly: EmitDisassemblyRecord(app, &writer, result); break;
    default: break;
    }
    u64 length = vrec_written(&writer);
    snapshot_buffer_set(&entry->result_stream, g_ValueViewBuffer, length);
    entry->hover_state = 0;
    u16 first = FirstRecordKind(g_ValueViewBuffer, length);
    // An empty stream or one starting with an error text counts as no value.
    entry->result_state = first == kVrecNoType || first == kVrecErrorText ? kWatchStateNoValue : kWatchStateValue;
    // Kept for the changed-flag comparison of the next result.
    entry->last_result = *result;
}
