#pragma once
// The watch text around an expression: frame prefix, format specifier with options and count, columns.
#include "expr/expr_parser.h"

// Format flags kept in format nodes.
enum ExprFormatFlag : u32 {
    kFormatWideString = 0x20,
    kFormatMatrix = 0x40,
    kFormatString = 0x80,
    kFormatHex = 0x400,
    kFormatHexUpper = 0x800,
    kFormatMemoryDump = 0x1000,
    kFormatSimdLanes = 0x2000,
    kFormatBinary = 0x10000,
    kFormatDecimal = 0x40000,
    kFormatHresult = 0x80000,
    kFormatDisassembly = 0x200000,
};

// One row of the format table.
struct FormatSpecifier {
    const char* name;
    u32 flags;
    u32 dump_kind; // 1 to 10 for memory dumps
    u32 lane;      // 1 to 10 for SIMD lane views
};

constexpr u32 kFormatSpecifierCount = 37;
extern const FormatSpecifier kFormatSpecifiers[kFormatSpecifierCount];

// The row whose name equals the text exactly, or null.
const FormatSpecifier* expr_find_format_specifier(const char* text, u64 length);

// What a memory dump shows when its format node leaves columns or count at 0.
struct MemoryDumpDefaults {
    u32 columns;
    u32 count;
    u32 element_size; // bytes
};
// The defaults of dump kinds 1 to 10; all zero for any other kind.
MemoryDumpDefaults expr_memory_dump_defaults(u32 dump_kind);

// Matrix specifiers: "mtx" (4 x 4) or "mtx" R "x" C with R and C in 1 to 32.
constexpr u32 kMatrixDefaultSize = 4;
constexpr u32 kMatrixMaxSize = 32;
// The identifier is a matrix specifier; its rows and columns go to the outs.
bool expr_parse_matrix_specifier(const char* text, u64 length, u32* out_rows, u32* out_columns);

// Parses a watch text from the current token: frame prefix, the expression, the format part when a ","
// follows, and the column list only when `out_columns` is given. Leaves the parser on the first token
// after the watch text. Null on failure, with every node back in the pool.
ExprNode* expr_parse_watch(ExprParser* parser, ExprNode** out_format, ExprNode** out_columns);
