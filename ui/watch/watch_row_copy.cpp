// The copy texts of watch rows: "name;value;type;comment" lines for Copy, the values alone for Copy Value.
#include <stdarg.h>
#include <string.h>

#include "ui/watch/watch_rows_internal.h"

namespace {

void CopyIndent(WatchDrawContext* context, u8 selected) {
    for (u32 i = 0; i < context->depth; i++) CopyTextPrintf(context, selected, "    ");
}

// Line feeds become ',' so that a value stays on its copied line.
void AppendFlattened(WatchDrawContext* context, u8 selected, TextSpan text) {
    for (u64 i = 0; i < text.length; i++) {
        char c = text.text[i] == '\n' ? ',' : text.text[i];
        CopyTextPrintf(context, selected, "%c", c);
    }
}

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
            const char* comma = strchr(row->name, ',');
            int n = static_cast<int>(comma ? comma - row->name : static_cast<i64>(strlen(row->name)));
            CopyTextPrintf(context, selected, "%.*s;", n, row->name);
            CopyMatrix(context, selected, row->payload);
            CopyTextPrintf(context, selected, ";%.*s", static_cast<int>(row->type.length), row->type.text);
            break;
        }
        case kCopyText:
        case kCopyLines:
            CopyTextPrintf(context, selected, "%s;", row->name);
            if (form == kCopyLines) AppendFlattened(context, selected, row->value);
            else CopyTextPrintf(context, selected, "%.*s", static_cast<int>(row->value.length), row->value.text);
            CopyTextPrintf(context, selected, ";%.*s", static_cast<int>(row->type.length), row->type.text);
            break;
        }
    }
    if (context->copy_value) {
        if (form == kCopyLines || form == kCopyText) AppendFlattened(context, selected, row->value);
        else if (form == kCopyVoid) CopyTextPrintf(context, selected, "N/A");
        else CopyTextPrintf(context, selected, "%.*s", static_cast<int>(row->value.length), row->value.text);
        CopyTextPrintf(context, selected, "\n");
    }
}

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
    if (row->is_root && context->entry) CopyTextPrintf(context, row->selected, "%s", context->entry->comment);
    CopyTextPrintf(context, row->selected, "\n");
}
