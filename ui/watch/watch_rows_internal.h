#pragma once
// What the files of the watch-row walk share: how a row is copied, the row's value read from its record,
// and the bookkeeping of selected rows. Not for use outside the walk.
#include "expr/value_record.h"
#include "ui/watch/watch_rows.h"

enum CopyForm {
    kCopyPlain,      // name;value;type
    kCopyVoid,       // name;<N/A>;void
    kCopyError,      // name;value;
    kCopyDump,       // name;;type
    kCopyMatrix,     // name up to ',';[rows];type
    kCopyText,       // name;text;type, the text's line breaks written as \n and \r
};

// What a record's payload gave besides the row's texts: how the row is copied, whether it has a value
// the row actions can use, and what the walk needs for the children (pointer value, array address and
// element count).
struct WatchRowValue {
    CopyForm form;
    bool has_value;
    u64 array_address;
    u64 array_count;
};

// True when the table row is selected.
bool RowSelected(const WatchDrawContext* context, i32 table_row);
// Reads the payload of the record (the reader stands after its header) into the row's value, type,
// colour and flags and the context's edit information. Returns the row's copy form and children data.
WatchRowValue WatchRowReadValue(WatchDrawContext* context, const ValueRecordHeader& header, u32 flags, u32 int_flags,
                                WatchRowOutput* row);
// Appends a selected row's text to the copy text in its form.
void CopyRow(WatchDrawContext* context, const WatchRowOutput* row, CopyForm form);
// Takes the one-frame actions (Add Watch, Send to Memory Window, Break When Value Changes) of a selected row.
void RowActions(WatchDrawContext* context, const WatchRowOutput* row, u64 record_size, bool has_value);
// Adds a path to the walk's deferred Add Watch texts.
void AddWatchPath(WatchDrawContext* context, const char* text);
