// The memory grid's layout, cell texts, row addresses and typed previews: plain logic.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "ui/common/text_builder.h"
#include "ui/memory/memory_editor.h"

// The drag in the options menu uses the same bounds, so a stored count is clamped both when it is
// read and when it is written.
i32 MemoryWindowClampColumns(i32 columns) {
    if (columns < kMemoryMinColumns) return kMemoryMinColumns;
    if (columns > kMemoryMaxColumns) return kMemoryMaxColumns;
    return columns;
}

i32 MemoryWindowColumns(const MemoryWindow* window) { return MemoryWindowClampColumns(window->NumColumns); }

// Counts hex digits with a minimum of 1: 0 gives 1, 0x1FFF gives 4, 0x7FFFFFFF gives 8.
static i32 HexDigitsOf(u64 value) {
    i32 digits = 1;
    while (value >>= 4) digits++;
    return digits;
}

void MemoryEditorCalcSizes(MemoryEditorSizes* out, const MemoryWindow* window, const MemoryEditorMetrics* metrics,
                           u64 bytes, u64 base_address) {
    i32 columns = MemoryWindowColumns(window);
    i32 digits = window->address_digits;
    // Without a valid fixed width, the digits are those of the last shown address. For example,
    // base 0x1000 with 4096 bytes ends at 0x1FFF, which gives 4 digits; zero bytes fall back to
    // the base itself.
    if (digits <= 0 || digits > kMemoryMaxAddressDigits) digits = HexDigitsOf(base_address + (bytes ? bytes - 1 : 0));
    out->address_digits = digits;
    out->line_height = metrics->font_size;
    out->glyph_width = metrics->f_width + 1.0f;
    // Each cell is two digits and half a glyph of gap. With an "F" width of 7, the glyph is 8, the
    // cell is floor(20) = 20 and the group gap is floor(5) = 5.
    out->hex_cell_width = floorf(out->glyph_width * 2.5f);
    out->spacing_between_groups = floorf(out->hex_cell_width * 0.25f);
    // Room for the address digits plus ": ". With 4 digits and glyph 8, hex_start is 48, and 16
    // columns put hex_end at 368.
    out->hex_start = static_cast<f32>(digits + 2) * out->glyph_width;
    out->hex_end = out->hex_start + out->hex_cell_width * static_cast<f32>(columns);
    out->ascii_start = out->hex_end;
    out->ascii_end = out->hex_end;
    if (window->ShowAscii) {
        out->ascii_start = out->hex_end + out->glyph_width;
        i32 group = window->columns_per_group;
        // One group gap for each group, rounded up: 16 columns in groups of 4 add 4 × 5 = 20, so
        // the ASCII column starts at 368 + 8 + 20 = 396 and ends at 396 + 16 × 8 = 524.
        if (group > 0) out->ascii_start += static_cast<f32>((columns + group - 1) / group) * out->spacing_between_groups;
        out->ascii_end = out->ascii_start + static_cast<f32>(columns) * out->glyph_width;
    }
    // The widest useful window: the ASCII end plus a scroll bar, padding on both sides and one
    // glyph. DrawMemoryWindow uses it as the maximum window width.
    out->window_width = out->ascii_end + metrics->scrollbar_size + metrics->window_padding_x * 2.0f + out->glyph_width;
}

f32 MemoryEditorCellX(const MemoryEditorSizes* sizes, const MemoryWindow* window, i32 column) {
    f32 x = sizes->hex_start + sizes->hex_cell_width * static_cast<f32>(column);
    i32 group = window->columns_per_group;
    // Each group boundary passed adds one gap. Column 5 in groups of 4 sits at 48 + 5 × 20 + 1 × 5
    // = 153.
    if (group > 0) x += sizes->spacing_between_groups * static_cast<f32>(column / group);
    return x;
}

MemoryCellText MemoryEditorCellText(const MemoryWindow* window, bool page_readable, u8 byte) {
    // Every result is three characters plus a NUL, so it fits text[4] on every path.
    MemoryCellText cell = {{0, 0, 0, 0}, 0};
    if (!page_readable) {
        memcpy(cell.text, "?? ", 4);
        cell.greyed = 1;
        return cell;
    }
    const char* hex = window->UpperCaseHex ? "%02X " : "%02x ";
    // HexII shows printable bytes as ".c", 0x00 as blanks and 0xFF as "##". Only 0x00 and 0xFF
    // follow the grey-zeroes setting, and every other byte stays in hex.
    if (window->ShowHexII) {
        if (byte >= 32 && byte < 128) {
            snprintf(cell.text, sizeof(cell.text), ".%c ", static_cast<char>(byte));
        } else if (byte == 0 || byte == 0xFF) {
            memcpy(cell.text, byte == 0 ? "   " : "## ", 4);
            cell.greyed = window->GreyOutZeros;
        } else {
            snprintf(cell.text, sizeof(cell.text), hex, byte);
        }
        return cell;
    }
    // A greyed zero is always "00", whatever the hex case.
    if (byte == 0 && window->GreyOutZeros) {
        memcpy(cell.text, "00 ", 4);
        cell.greyed = 1;
        return cell;
    }
    snprintf(cell.text, sizeof(cell.text), hex, byte);
    return cell;
}

char MemoryEditorAsciiChar(bool page_readable, u8 byte, bool* out_greyed) {
    // 127 counts as printable here, and every byte of an unreadable page shows '.', greyed.
    bool printable = page_readable && byte >= 32 && byte < 128;
    if (out_greyed) *out_greyed = !printable;
    return printable ? static_cast<char>(byte) : '.';
}

void MemoryEditorRowAddress(char* out, u64 capacity, const MemoryWindow* window, i32 digits, u64 address) {
    // The * width pads to the digit count: 4 digits and address 0x1A0 give "01A0: ".
    FormatBounded(out, capacity, window->UpperCaseHex ? "%0*llX: " : "%0*llx: ", digits,
                  static_cast<unsigned long long>(address));
}

u64 MemoryPreviewTypeSize(i32 type) {
    // Indexed by preview type in the order Int8, Uint8, Int16, Uint16, Int32, Uint32, Int64,
    // Uint64, Float, Double, which is the same order as the preview combo's names.
    static const u64 kSizes[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8};
    return type >= 0 && type < 10 ? kSizes[type] : 0;
}

void MemoryEditorEndianCopy(void* destination, const void* source, u64 size, bool big_endian) {
    u8* out = static_cast<u8*>(destination);
    const u8* in = static_cast<const u8*>(source);
    // Reverses when big_endian: the bytes 12 34 become 34 12, ready to be read by the
    // little-endian host as 0x1234.
    for (u64 i = 0; i < size; i++) out[i] = big_endian ? in[size - 1 - i] : in[i];
}

void MemoryEditorFormatPreview(char* out, u64 capacity, const MemoryWindow* window, const u8* page,
                               bool page_readable, u64 page_size, MemoryPreviewLine line) {
    if (capacity == 0) return;
    // Left empty when the preview type is unknown and the function returns early below.
    out[0] = 0;
    u64 offset = window->preview_offset;
    if (offset == kMemoryNoOffset || offset >= page_size || !page) {
        FormatBounded(out, capacity, "N/A");
        return;
    }
    if (!page_readable) {
        FormatBounded(out, capacity, "??");
        return;
    }
    u64 size = MemoryPreviewTypeSize(window->preview_type);
    if (size == 0) return;
    // Near the end of the page the value is read from fewer bytes. An Int32 at offset 4094 of a
    // 4096-byte page uses 2 bytes.
    if (size > page_size - offset) size = page_size - offset;  // cut short at the page's end
    // One byte short of the buffer, which keeps the terminator inside out.
    TextBuilder builder = TextBuilderOn(out, capacity - 1);
    if (line == kPreviewLineBin) {
        // The bytes in memory order, whatever the byte order chosen.
        for (u64 i = 0; i < size; i++) {
            // Most significant bit first: the byte 0x05 gives "00000101 ".
            for (int bit = 7; bit >= 0; bit--) TextBuilderAppendChar(&builder, (page[offset + i] >> bit) & 1 ? '1' : '0');
            TextBuilderAppendChar(&builder, ' ');
        }
        TextBuilderTerminate(&builder);
        return;
    }
    // Zeroed so that a value cut short reads its missing high bytes as 0.
    u8 value[8] = {};
    // A value cut short keeps its bytes at the low end, as the full value would have them.
    MemoryEditorEndianCopy(value, page + offset, size, window->preview_byte_order == kPreviewBigEndian);
    i64 s64;
    u64 u64v;
    i32 s32;
    u32 u32v;
    i16 s16;
    u16 u16v;
    f32 f;
    f64 d;
    // All the views are read from one 8-byte buffer. Each case then uses only the view of its own
    // size, from the low bytes: FE FF little-endian reads as Int16 -2, shown in hex as 0xfffe.
    memcpy(&s64, value, 8);
    memcpy(&u64v, value, 8);
    memcpy(&s32, value, 4);
    memcpy(&u32v, value, 4);
    memcpy(&s16, value, 2);
    memcpy(&u16v, value, 2);
    memcpy(&f, value, 4);
    memcpy(&d, value, 8);
    bool dec = line == kPreviewLineDec;
    switch (window->preview_type) {
    case kPreviewInt8:
        if (dec) TextBuilderPrintf(&builder, "%hhd", static_cast<signed char>(value[0]));
        else TextBuilderPrintf(&builder, "0x%02x", value[0]);
        break;
    case kPreviewUint8:
        if (dec) TextBuilderPrintf(&builder, "%hhu", value[0]);
        else TextBuilderPrintf(&builder, "0x%02x", value[0]);
        break;
    case kPreviewInt16:
        if (dec) TextBuilderPrintf(&builder, "%hd", s16);
        else TextBuilderPrintf(&builder, "0x%04x", u16v);
        break;
    case kPreviewUint16:
        if (dec) TextBuilderPrintf(&builder, "%hu", u16v);
        else TextBuilderPrintf(&builder, "0x%04x", u16v);
        break;
    case kPreviewInt32:
        if (dec) TextBuilderPrintf(&builder, "%d", s32);
        else TextBuilderPrintf(&builder, "0x%08x", u32v);
        break;
    case kPreviewUint32:
        if (dec) TextBuilderPrintf(&builder, "%u", u32v);
        else TextBuilderPrintf(&builder, "0x%08x", u32v);
        break;
    case kPreviewInt64:
        if (dec) TextBuilderPrintf(&builder, "%lld", static_cast<long long>(s64));
        else TextBuilderPrintf(&builder, "0x%016llx", static_cast<unsigned long long>(u64v));
        break;
    case kPreviewUint64:
        if (dec) TextBuilderPrintf(&builder, "%llu", static_cast<unsigned long long>(u64v));
        else TextBuilderPrintf(&builder, "0x%016llx", static_cast<unsigned long long>(u64v));
        break;
    case kPreviewFloat:
        // The float is widened to double for printf; the hex line shows it as a hexadecimal
        // floating-point value.
        if (dec) TextBuilderPrintf(&builder, "%f", static_cast<f64>(f));
        else TextBuilderPrintf(&builder, "%a", static_cast<f64>(f));
        break;
    case kPreviewDouble:
        if (dec) TextBuilderPrintf(&builder, "%f", d);
        else TextBuilderPrintf(&builder, "%a", d);
        break;
    default: break;
    }
    TextBuilderTerminate(&builder);
}

MemoryAddressKeyAction MemoryAddressEditKey(int key) {
    // F2 edits the existing expression instead of starting an empty one.
    if (key == VK_F2) return kAddressKeyEditCurrent;
    // The virtual-key codes of the main-row digits and the letters equal their ASCII characters,
    // so this range test covers them.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return kAddressKeyEmptyEdit;
    switch (key) {
    // The keypad operators and the OEM punctuation keys, so expression characters can also start
    // an edit.
    case VK_ADD:
    case VK_MULTIPLY:
    case VK_SUBTRACT:
    case VK_DIVIDE:
    case VK_DECIMAL:
    case VK_OEM_1:
    case VK_OEM_PLUS:
    case VK_OEM_COMMA:
    case VK_OEM_MINUS:
    case VK_OEM_PERIOD:
    case VK_OEM_2:
    case VK_OEM_3:
    case VK_OEM_4:
    case VK_OEM_5:
    case VK_OEM_6:
    case VK_OEM_7:
    case VK_OEM_8:
    case VK_OEM_102: return kAddressKeyEmptyEdit;
    default: return kAddressKeyNone;
    }
}
