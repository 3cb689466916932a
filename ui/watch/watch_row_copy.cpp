// The copy texts of watch rows: "name;value;type;comment" lines for Copy, the values alone for Copy Value.
#include <stdarg.h>
#include <string.h>

#include "ui/watch/watch_rows_internal.h"

namespace {

// Four spaces per nesting level, so copied children line up under their parents.
void CopyIndent(WatchDrawContext* context, u8 selected) {
    for (u32 i = 0; i < context->depth; i++) CopyTextPrintf(context, selected, "    ");
}

// Copy writes one line per row: the line breaks of a value (a string view, a disassembly) are written
// as the two characters \n and \r, as the value texts write other control characters.
void AppendEscaped(WatchDrawContext* context, u8 selected, TextSpan text) {
    u64 run = 0;
    for (u64 i = 0; i <= text.length; i++) {
        char c = i < text.length ? text.text[i] : 0;
        const char* escape = c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
        if (!escape && i < text.length) continue;
        CopyTextPrintf(context, selected, "%.*s", static_cast<int>(i - run), text.text + run);
        if (escape) CopyTextPrintf(context, selected, "%s", escape);
        run = i + 1;
    }
}

// Copy Value gives the value as it is shown, its line breaks kept, and ends it with one line feed.
void AppendValueLine(WatchDrawContext* context, u8 selected, TextSpan text) {
    // An empty value gives just the line feed.
    CopyTextPrintf(context, selected, "%.*s", static_cast<int>(text.length), text.text);
    if (text.length == 0 || text.text[text.length - 1] != '\n') CopyTextPrintf(context, selected, "\n");
}

// Reads the element kind, the row and column counts and a skipped 16-bit field, then rows*columns
// 4-byte floats. Any element kind but 0x40, or a payload too short for the floats, writes nothing.
// Rows print as "[a b],[c d]"; with column-major storage, element r=1, c=0 of a 2x2 matrix is read
// from index 1 rather than 2.
void CopyMatrix(WatchDrawContext* context, u8 selected, ValueRecordReader payload) {
    u32 element_kind = ValueRecordReadU32(&payload);
    u8 rows = ValueRecordReadU8(&payload);
    u8 columns = ValueRecordReadU8(&payload);
    ValueRecordReadU16(&payload);
    const u8* floats = ValueRecordReadBytes(&payload, 4ull * rows * columns);
    if (element_kind != 0x40 || !floats) return;
    for (u32 r = 0; r < rows; r++) {
        CopyTextPrintf(context, selected, r ? ",[" : "[");
        for (u32 c = 0; c < columns; c++) {
            u32 index = context->column_major ? r + c * rows : r * columns + c;
            f32 f;
            memcpy(&f, floats + 4 * index, 4);
            CopyTextPrintf(context, selected, c ? " %f" : "%f", static_cast<double>(f));
        }
        CopyTextPrintf(context, selected, "]");
    }
}

}  // namespace

// Writes the start of the row's line for Copy; WatchRowEnd must follow to add the comment and the
// line feed. Copy Value is written independently, a void row giving "N/A".
void CopyRow(WatchDrawContext* context, const WatchRowOutput* row, CopyForm form) {
    u8 selected = row->selected;
    if (context->copy) {
        CopyIndent(context, selected);
        switch (form) {
        case kCopyPlain:
            CopyTextPrintf(context, selected, "%s;%.*s;%.*s", row->name, static_cast<int>(row->value.length), row->value.text,
                           static_cast<int>(row->type.length), row->type.text);
            break;
        case kCopyVoid: CopyTextPrintf(context, selected, "%s;<N/A>;void", row->name); break;
        case kCopyError:
            CopyTextPrintf(context, selected, "%s;%.*s;", row->name, static_cast<int>(row->value.length), row->value.text);
            break;
        case kCopyDump:
            CopyTextPrintf(context, selected, "%s;;%.*s", row->name, static_cast<int>(row->type.length), row->type.text);
            break;
        case kCopyMatrix: {
            // A matrix row's name is cut at its first comma.
            const char* comma = strchr(row->name, ',');
            int n = static_cast<int>(comma ? comma - row->name : static_cast<i64>(strlen(row->name)));
            CopyTextPrintf(context, selected, "%.*s;", n, row->name);
            CopyMatrix(context, selected, row->payload);
            CopyTextPrintf(context, selected, ";%.*s", static_cast<int>(row->type.length), row->type.text);
            break;
        }
        case kCopyText:
            CopyTextPrintf(context, selected, "%s;", row->name);
            AppendEscaped(context, selected, row->value);
            CopyTextPrintf(context, selected, ";%.*s", static_cast<int>(row->type.length), row->type.text);
            break;
        }
    }
    if (context->copy_value) AppendValueLine(context, selected, form == kCopyVoid ? TextSpan{"N/A", 3} : row->value);
}

// Every copy text goes through here, so rows that are not selected, and frames with neither copy
// mode on, add nothing.
void CopyTextPrintf(WatchDrawContext* context, u8 selected, const char* format, ...) {
    if (!selected || !(context->copy || context->copy_value)) return;
    va_list args;
    va_start(args, format);
    TextBuilderVPrintf(&context->copy_text, format, args);
    va_end(args);
}

void WatchRowEnd(WatchDrawContext* context, const WatchRowOutput* row) {
    if (!context->copy) return;
    CopyTextPrintf(context, row->selected, ";");
    // Only the watch's own row carries its entry's comment.
    if (row->is_root && context->entry) CopyTextPrintf(context, row->selected, "%s", context->entry->comment);
    CopyTextPrintf(context, row->selected, "\n");
}
