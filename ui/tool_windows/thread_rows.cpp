// The thread-list snapshot's rows, the priority names and the two windows' copy texts.
#include <string.h>

#include "ui/tool_windows/list_copy_text.h"
#include "ui/tool_windows/threads_modules_window.h"

namespace {

// Reads the engine's thread-list snapshot, a 4-byte row count followed by fixed 51-byte rows. The
// rows hold their texts as offsets to NUL-ended strings elsewhere in the same buffer.
// ThreadSnapshotRowCount bounds the count by the bytes present, and ThreadSnapshotRow decodes one
// row, turning each offset into a pointer, or null when it cannot be read. The copy texts write
// one comma-separated line per selected row with Field, and EndLine turns a line's last comma into
// a line feed. The two *WindowCopySelection wrappers frame this between ListCopyTextBegin and
// ListCopyTextFinish.
u64 ReadU64(const u8* at) {
    u64 value;
    // memcpy reads the value whatever its alignment, since 51-byte rows leave fields at odd
    // addresses.
    memcpy(&value, at, 8);
    return value;
}

const char* TextOrEmpty(const char* text) { return text ? text : ""; }

// Ends a line: its last comma becomes a line feed.
void EndLine(TextBuilder* builder, u64 line_start) {
    // A line that already ends in a comma has it replaced; a line with nothing after line_start
    // gets a line feed appended.
    if (builder->length > line_start && builder->buffer[builder->length - 1] == ',') builder->buffer[builder->length - 1] = '\n';
    else TextBuilderAppendChar(builder, '\n');
}

void Field(TextBuilder* builder, const char* text) {
    TextBuilderAppend(builder, text);
    TextBuilderAppendChar(builder, ',');
}

}  // namespace

i32 ThreadSnapshotRowCount(const u8* data, u64 size) {
    if (!data || size < 4) return 0;
    u32 count;
    memcpy(&count, data, 4);
    if (count < 1) return 0;
    // For example, a size of 106 holds (106 - 4) / 51 = 2 whole rows, so a stored count of 5 is
    // cut to 2.
    u64 present = (size - 4) / kThreadSnapshotRowSize;
    if (count > present) count = static_cast<u32>(present);
    return static_cast<i32>(count);
}

// The text at an offset of the snapshot: null for 0, an offset past the end or a text without its NUL.
static const char* SnapshotText(const u8* data, u64 size, u64 offset) {
    // The memchr search is bounded by size - offset, so a returned text always ends inside the
    // buffer; offset 0 marks no text.
    if (offset == 0 || offset >= size || !memchr(data + offset, 0, size - offset)) return nullptr;
    return reinterpret_cast<const char*>(data + offset);
}

ThreadRow ThreadSnapshotRow(const u8* data, u64 size, i32 index) {
    // Row i starts after the 4-byte count, e.g. row 2 at 4 + 102 = 106. The index is not checked
    // here, so it must be below the row count.
    const u8* at = data + 4 + kThreadSnapshotRowSize * static_cast<u64>(index);
    ThreadRow row;
    // Row layout: id at 0, four text offsets at 4, 12, 20 and 28, address at 36, priority at 44,
    // then the current, frozen and solo bytes at 48, 49 and 50, 51 bytes in all.
    memcpy(&row.id, at, 4);
    row.name = SnapshotText(data, size, ReadU64(at + 4));
    row.module = SnapshotText(data, size, ReadU64(at + 12));
    row.function = SnapshotText(data, size, ReadU64(at + 20));
    row.last_caller = SnapshotText(data, size, ReadU64(at + 28));
    row.address = ReadU64(at + 36);
    memcpy(&row.priority, at + 44, 4);
    row.current = at[48];
    row.frozen = at[49];
    row.solo = at[50];
    return row;
}

const char* ThreadPriorityName(i32 priority) {
    switch (priority) {
    // These are the Windows thread priority levels, from -15 to 15; any other value gives null.
    case -15: return "Idle";
    case -2: return "Lowest";
    case -1: return "Below Normal";
    case 0: return "Normal";
    case 1: return "Above Normal";
    case 2: return "Highest";
    case 15: return "Time Critical";
    default: return nullptr;
    }
}

// A solo thread never looks frozen; while any thread is solo, every other thread looks frozen.
bool ThreadShowsFrozen(const ThreadRow* row, bool any_solo) { return !row->solo && (any_solo || row->frozen); }

const char* ModuleStatusText(u32 status) {
    switch (status) {
    case 0: return "Symbols loaded";
    case 1: return "Symbols out of sync";
    case 2:
    // Statuses 2 and 3 share one display text, but the copy text keeps them apart as NoPdb and
    // PdbFail.
    case 3: return "Cannot find or open PDB file";
    default: return "";
    }
}

static const char* ModuleStatusWord(u32 status) {
    switch (status) {
    case 0: return "PdbLoaded";
    case 1: return "PdbOutOfSync";
    case 2: return "NoPdb";
    case 3: return "PdbFail";
    default: return "";
    }
}

void ThreadsCopyText(TextBuilder* builder, const u8* snapshot, u64 snapshot_size, i32 row_count, const u8* selected,
                     const ThreadsWindowState* columns) {
    for (i32 i = 0; i < row_count; i++) {
        // A null selection copies nothing.
        if (!selected || !selected[i]) continue;
        ThreadRow row = ThreadSnapshotRow(snapshot, snapshot_size, i);
        u64 start = builder->length;
        // The id is always written first, so every line ends in a comma for EndLine to replace.
        TextBuilderPrintf(builder, "%u,", row.id);
        if (columns->ShowName) Field(builder, TextOrEmpty(row.name));
        if (columns->ShowModule) Field(builder, TextOrEmpty(row.module));
        if (columns->ShowFunctionName) Field(builder, TextOrEmpty(row.function));
        if (columns->ShowCallingFunctionName) Field(builder, TextOrEmpty(row.last_caller));
        if (columns->ShowAddress) TextBuilderPrintf(builder, "%llX,", static_cast<unsigned long long>(row.address));
        // An unknown priority copies as an empty field, whereas the window shows its number.
        if (columns->ShowPriority) Field(builder, TextOrEmpty(ThreadPriorityName(row.priority)));
        EndLine(builder, start);
    }
}

void ModulesCopyText(TextBuilder* builder, const ModuleEntry* rows, i32 row_count, const ModulesWindowState* columns) {
    for (i32 i = 0; i < row_count; i++) {
        const ModuleEntry& m = rows[i];
        if (!m.selected) continue;
        u64 start = builder->length;
        Field(builder, TextOrEmpty(m.file_name));
        if (columns->ShowPath) Field(builder, TextOrEmpty(m.path));
        if (columns->ShowAddress)
            TextBuilderPrintf(builder, "%llX,%llX,", static_cast<unsigned long long>(m.base), static_cast<unsigned long long>(m.end));
        if (columns->ShowSymbolFile) Field(builder, TextOrEmpty(m.symbol_path));
        if (columns->ShowStatus) Field(builder, ModuleStatusWord(m.symbol_status));
        EndLine(builder, start);
    }
}

void ThreadsWindowCopySelection(const u8* snapshot, u64 snapshot_size, i32 row_count, const u8* selected,
                                const ThreadsWindowState* columns) {
    TextBuilder builder = ListCopyTextBegin();
    ThreadsCopyText(&builder, snapshot, snapshot_size, row_count, selected, columns);
    ListCopyTextFinish(&builder);
}

void ModulesWindowCopySelection(i32 row_count, const ModuleEntry* rows, const ModulesWindowState* columns) {
    TextBuilder builder = ListCopyTextBegin();
    ModulesCopyText(&builder, rows, row_count, columns);
    ListCopyTextFinish(&builder);
}
