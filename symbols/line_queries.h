#pragma once
// Address and file-and-line queries over a module's tables. The engine's entry points (which start
// from an address in the target and the module list) map the address to a section and offset
// first and then use these.
#include "foundation/types.h"
#include "symbols/section_offset.h"
#include "symbols/symbol_tables.h"

// Lines tried after the requested one when it has no code: line .. line + 9.
constexpr u32 kLineBindWindow = 10;

// The first record of the file at line .. line + kLineBindWindow - 1 (the first line that has one);
// among several records of that line, the first in file order (the order of the PDB's line data).
// Null when none.
LineRecord* lines_find_by_file_line(SymbolTables* tables, u32 file_name_offset, u32 line);
// The first record in file order of exactly that file and line, or null.
LineRecord* lines_find_first_of_line(SymbolTables* tables, u32 file_name_offset, u32 line);
LineRecord* lines_find_by_address(SymbolTables* tables, SectionOffset place);
// The start of the first procedure after the place in its section (0xFFFFFFFF when none).
u32 sym_next_procedure_start(const SymbolTables* tables, SectionOffset place);
// The procedure whose range holds the place, or null.
ProcedureEntry* sym_proc_at_section_offset(SymbolTables* tables, SectionOffset place);
// The innermost scope (BlockEntry or the ProcedureEntry itself) at an offset inside the procedure.
// Frame 0 takes start <= offset < end; caller frames (return addresses) take start < offset <= end.
const void* sym_scope_at(const ProcedureEntry* procedure, u32 offset, u32 frame_index);
// Fills out from the line record at the place (all zero when there is none with a file).
void sym_source_location_at(SourceLocation* out, SymbolTables* tables, SectionOffset place);
// Fills out from a line record (null: all zero) whose file path lies in the tables' "/names".
void sym_source_location_of(SourceLocation* out, const SymbolTables* tables, const LineRecord* record);
// The procedure's name (inside its record).
const char* sym_proc_name(const ProcedureEntry* procedure);
// The procedures with this name in the order they were added to the table (a PDB's: module order,
// then record order): up to max of them in out; returns how many there are.
u32 sym_procedures_named(SymbolTables* tables, const char* name, const ProcedureEntry** out, u32 max);
// The procedure with this name, or null (a hash probe; overloads follow in the probe sequence).
ProcedureEntry* sym_find_procedure(SymbolTables* tables, const char* name);
