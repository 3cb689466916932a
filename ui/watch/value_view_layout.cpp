// The texts and orders of the value views: dump lines, matrix elements, the table of column
// expressions, and the pop-out windows' ids.
#include <stdio.h>
#include <string.h>

#include "foundation/fnv1a.h"
#include "ui/watch/value_views.h"

namespace {

// Dump kinds 1, 2 and 8 end their lines with an ASCII column; every other kind stops after its
// elements.
bool HasAscii(u32 kind) { return kind == 1 || kind == 2 || kind == 8; }

// With no previous bytes nothing counts as changed, so the first stop shows every element in the
// normal colour.
bool Differs(const u8* current, const u8* previous, u64 offset, u64 size) {
    return previous && memcmp(current + offset, previous + offset, size) != 0;
}

// Bit 0 goes first, so the leftmost character is the least significant bit: 0x05 gives "10100000".
void Binary(char out[9], u8 byte) {
    for (u32 bit = 0; bit < 8; bit++) out[bit] = (byte >> bit) & 1 ? '1' : '0';
    out[8] = 0;
}

// The text of the element at offset.
u64 ElementText(u32 kind, const u8* bytes, char* out, u64 capacity) {
    // The returned length is what FormatBounded reports; a kind with no format gives 0, an empty
    // element. Wider kinds copy their bytes into the zeroed v before printing.
    u64 v = 0;
    switch (kind) {
    case 1: return static_cast<u64>(FormatBounded(out, capacity, "%02x", bytes[0]));
    case 2:
    case 3: memcpy(&v, bytes, 4); return static_cast<u64>(FormatBounded(out, capacity, "%08x", static_cast<unsigned>(v)));
    case 4: {
        f64 d;
        memcpy(&d, bytes, 8);
        return static_cast<u64>(FormatBounded(out, capacity, "%19.11e", d));
    }
    case 5: {
        f32 f;
        memcpy(&f, bytes, 4);
        return static_cast<u64>(FormatBounded(out, capacity, "%19.11e", static_cast<double>(f)));
    }
    case 6: memcpy(&v, bytes, 8); return static_cast<u64>(FormatBounded(out, capacity, "%016llx", static_cast<unsigned long long>(v)));
    case 7:
    case 8: memcpy(&v, bytes, 2); return static_cast<u64>(FormatBounded(out, capacity, "%04hx", static_cast<unsigned short>(v)));
    default: return 0;
    }
}

}  // namespace

u32 WatchValueViewId(const char* expression, u32 watch_index) {
    // The watch's index is mixed in so that two watches of the same expression get different
    // windows.
    return (fnv1a_str(expression) ^ watch_index) * kFnv1aPrime;
}

void WatchValueViewTitle(char* out, u64 capacity, const char* expression, u32 id) {
    // Dear ImGui shows the text before "###" and builds the window's id only from what follows, so
    // the title is the expression while the id stays fixed.
    snprintf(out, capacity, "%s###%08x", expression, id);
}

// Kinds 9 and 10 are the binary dumps of bytes and of 4-byte words; an unknown kind gives 0, so it
// has no lines and no pieces.
u32 DumpElementSize(u32 kind) {
    switch (kind) {
    case 1: case 9: return 1;
    case 7: case 8: return 2;
    case 2: case 3: case 5: case 10: return 4;
    case 4: case 6: return 8;
    default: return 0;
    }
}

u64 DumpLineCount(u32 kind, u64 byte_count, u32 columns) {
    u32 size = DumpElementSize(kind);
    if (!size || !columns) return 0;
    u64 elements = byte_count / size;
    // Bytes that do not fill a whole element are dropped. Example: 101 bytes of kind 2 (4 bytes)
    // in 8 columns give 25 elements and (25 + 7) / 8 = 4 lines.
    return (elements + columns - 1) / columns;
}

void DumpLinePieces(u32 kind, u64 address, u32 columns, const u8* current, const u8* previous, u64 byte_count,
                    u64 line, DumpPieceFn piece, void* user) {
    u32 size = DumpElementSize(kind);
    if (!size || !columns) return;
    u64 elements = byte_count / size;
    u64 first = line * columns;
    if (first >= elements) return;
    u64 shown = elements - first < columns ? elements - first : columns;
    u64 missing = columns - shown;
    u64 start = first * size;
    char text[64];
    // The address ends with three spaces, so the first element needs no further gap.
    u64 n = static_cast<u64>(FormatBounded(text, sizeof(text), "%016llX   ", static_cast<unsigned long long>(address + start)));
    piece(user, kDumpPieceAddress, text, n, 0);

    if (kind == 9 || kind == 10) {
        // The bits of every byte (bit 0 first), then the bytes or words in hexadecimal.
        for (u64 i = 0; i < shown * size; i++) {
            Binary(text, current[start + i]);
            piece(user, kDumpPieceElement, text, 8, Differs(current, previous, start + i, 1));
        }
        if (missing) {
            // Each missing element stands for 8 blank characters per byte of its bits; the
            // hexadecimal part that follows gets no padding.
            u64 pad = 8 * missing * size;
            for (u64 i = 0; i < pad; i++) piece(user, kDumpPiecePadding, " ", 1, 0);
        }
        for (u64 e = 0; e < shown; e++) {
            u64 offset = start + e * size;
            u64 v = 0;
            memcpy(&v, current + offset, size);
            n = static_cast<u64>(kind == 9 ? FormatBounded(text, sizeof(text), "%02x", static_cast<unsigned>(v))
                                           : FormatBounded(text, sizeof(text), "%08x", static_cast<unsigned>(v)));
            piece(user, kDumpPieceElement, text, n, Differs(current, previous, offset, size));
        }
        return;
    }
    for (u64 e = 0; e < shown; e++) {
        u64 offset = start + e * size;
        n = ElementText(kind, current + offset, text, sizeof(text));
        piece(user, kDumpPieceElement, text, n, Differs(current, previous, offset, size));
    }
    // The padding is as wide as the missing elements' hexadecimal digits (2, 8 or 4 per element),
    // so a short last line keeps its ASCII part in line with the lines above.
    if (missing && (kind == 1 || kind == 2 || kind == 7 || kind == 8)) {
        u64 per = kind == 1 ? 2 : kind == 2 ? 8 : 4;
        for (u64 i = 0; i < per * missing; i++) piece(user, kDumpPiecePadding, " ", 1, 0);
    }
    if (!HasAscii(kind)) return;
    piece(user, kDumpPieceAscii, "   ", 3, 0);
    for (u64 i = 0; i < shown * size; i++) {
        u8 b = current[start + i];
        // Bytes below 32 and from 0x80 up show as '.'; the ASCII part covers only the shown bytes.
        char c = b < 32 || b >= 0x80 ? '.' : static_cast<char>(b);
        piece(user, kDumpPieceAscii, &c, 1, Differs(current, previous, start + i, 1));
    }
}

u32 MatrixElementIndex(u32 r, u32 c, u32 rows, u32 columns, u8 column_major) {
    // Example for a 3 x 2 matrix at r = 1, c = 1: column-major gives 1 + 1 x 3 = 4, row-major
    // gives 1 x 2 + 1 = 3.
    return column_major ? r + c * rows : r * columns + c;
}

bool ColumnTableReadHeader(ValueRecordReader* payload, ColumnTableHeader* out) {
    // Layout: u8 columns, u32 rows, then for each column a u16 label length, that many bytes plus
    // a NUL, and a u32 kind. Zeroing first leaves unread labels and kinds empty on a false return.
    memset(out, 0, sizeof(*out));
    if (ValueRecordRemaining(payload) < 5) return false;
    out->columns = ValueRecordReadU8(payload);
    out->rows = static_cast<i32>(ValueRecordReadU32(payload));
    // rows is read as i32, so a stored count above the i32 range turns negative and is refused.
    if (out->columns > kColumnViewMaxColumns || out->rows < 0) return false;
    for (u32 c = 0; c < out->columns; c++) {
        if (ValueRecordRemaining(payload) < 2) return false;
        u16 length = ValueRecordReadU16(payload);
        if (length) {
            // The span leaves out the stored NUL and points into the payload, so it stays valid
            // only as long as the payload's bytes do. An empty label stores no bytes at all.
            const u8* label = ValueRecordReadBytes(payload, length + 1u);
            if (!label) return false;
            out->labels[c] = TextSpan{reinterpret_cast<const char*>(label), length};
        } else {
            out->labels[c] = TextSpan{"", 0};
        }
        if (ValueRecordRemaining(payload) < 4) return false;
        out->kinds[c] = ValueRecordReadU32(payload);
    }
    return true;
}

void ColumnTableWalkCells(ValueRecordReader* payload, const ColumnTableHeader* header, ColumnCellFn cell, void* user) {
    // A cell is a stream of its own: its end field counts from its first byte.
    const u8* kept[kColumnViewMaxColumns] = {};
    u64 kept_size[kColumnViewMaxColumns] = {};
    auto next_cell = [&](ValueRecordReader* out) -> bool {
        if (ValueRecordRemaining(payload) < 8) return false;
        u64 end = 0;
        // The end field is peeked without moving the cursor. It must cover at least the 34-byte
        // header and lie within what remains; the cursor then skips the whole record with its
        // children.
        memcpy(&end, payload->cursor, 8);
        if (end < 34 || end > ValueRecordRemaining(payload)) return false;
        *out = ValueRecordReaderOn(payload->cursor, end);
        payload->cursor += end;
        return true;
    };
    for (i32 r = 0; r < header->rows; r++) {
        for (u32 c = 0; c < header->columns; c++) {
            ValueRecordReader reader;
            // Row 0 reads a record for every column whatever its kind; later rows consume records
            // only for per-row columns.
            if (r == 0 || header->kinds[c] == kColumnPerRow) {
                // A record that does not fit ends the whole walk, and the cells already delivered
                // stay as they were.
                if (!next_cell(&reader)) return;
                if (r == 0) {
                    kept[c] = reader.begin;
                    kept_size[c] = static_cast<u64>(reader.end - reader.begin);
                }
                cell(user, r, c, &reader);
            } else if (header->kinds[c] == kColumnRepeated) {
                reader = ValueRecordReaderOn(kept[c], kept_size[c]);
                cell(user, r, c, &reader);
            } else {
                cell(user, r, c, nullptr);
            }
        }
    }
}
