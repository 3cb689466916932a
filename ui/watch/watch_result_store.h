#pragma once
// Watch results become value-record streams: values in memory through the value serializer, and the
// special results (values not in memory, enumerators, vector registers, memory dumps, strings,
// matrices, disassembly, tables of column expressions, errors) through the writers here. UI thread,
// while the target is stopped.
#include "expr/value_record.h"
#include "session/model/app_state.h"
#include "ui/common/text_builder.h"

struct ThreadRecord;

// A result's stream is built in one static buffer of this size before it is copied into its watch.
constexpr u64 kValueViewBufferSize = 4ull * 1024 * 1024;
// At most this many bytes of a memory dump, and of a string, are read.
constexpr u64 kDumpMaxBytes = 32767;
constexpr u64 kStringMaxBytes = 131072;
constexpr u32 kStringDefaultCharacters = 8192;
// The user-interface library's tables hold at most this many columns.
constexpr u32 kColumnViewMaxColumns = 64;

// Flags of special records beside the value-record flags.
enum SpecialRecordFlag : u32 {
    kSpecialFlagWideText = 0x20,
    kSpecialFlagNarrowText = 0x80,
    kSpecialFlagPopOutView = 0x100000,
};

// Kinds of the columns of a table of column expressions.
enum ColumnViewKind : u32 {
    kColumnPerRow = 0,     // one record per row
    kColumnFirstRow = 1,   // one record, shown in the first row only
    kColumnRepeated = 2,   // one record, shown in every row
};

// Handles one watch event: the window's entry whose engine watch it is gets the result's stream, its
// result state (1 when the stream holds no value, else 3) and the result itself. Nothing when no
// entry of the window has the watch.
void WatchStoreSpecialViewResult(AppState* app, WatchExpression* watch, const WatchResult* result, WatchWindow* window);

// The writers. The entry (null for a cell of a column table) is the watch whose last result decides
// the changed flag.
void EmitValueRecord(const WatchEntry* entry, VrecWriter* writer, const WatchResult* result);
void EmitSymbolRecord(AppState* app, InternTable* intern, const WatchEntry* entry, VrecWriter* writer,
                      const WatchResult* result);
void EmitStringRecord(AppState* app, const WatchEntry* entry, VrecWriter* writer, const WatchResult* result);
void EmitExpressionResult(AppState* app, WatchEntry* entry, VrecWriter* writer, const WatchResult* result);
// A 0x1008 record with the text (an empty one for a null text).
void EmitErrorRecord(VrecWriter* writer, const char* text, u32 flags);
// Reads the 128-bit parts of a vector register (offsets given highest part first, read lowest part
// first) into the record; returns the flags to add: 4 when a part is unreadable, 0x4000 when a part
// differs from the previous stop's.
u32 WatchReadVectorRegisters(EngineState* engine, ThreadRecord* thread, VrecWriter* writer, const u16 offsets[],
                             u32 count);

// One line of a disassembly view: the address and the code bytes when the disassembly window shows
// them, the mnemonic padded to 16 characters, the operands, a line feed.
void FormatDisassemblyLine(TextBuilder* out, u64 address, const u8* bytes, u32 length, const char* text,
                           u8 show_address, u8 show_code_bytes);
// The engine's callback for a disassembly view; user is a DisasmViewWriter.
struct DisasmViewWriter {
    AppState* app;
    VrecWriter* writer;
};
// Appends one line of the disassembly view to the DisasmViewWriter's stream.
void FormatDisasmViewLine(u64 address, const u8* bytes, u32 length, const char* text, void* user);
