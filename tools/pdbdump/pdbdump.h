#pragma once
// pdbdump's command table. A command is a function that gets the loaded PDB and its arguments
// (after the command name) and appends its output lines; main sorts and prints them.
// Another file of this folder adds a command with one line at file scope:
//     PDBDUMP_COMMAND("types", run_types);
#include <string>
#include <vector>

#include "foundation/arena.h"
#include "symbols/pdb.h"
#include "symbols/pdb_lazy.h"

struct PdbDumpContext {
    const char* pdb_path;
    Arena arena;
    // The PDB opened lazily: `at` asks it for one module at a time; every other command gets the
    // full tables in `tables` and `types` before it runs.
    LazyPdb pdb;
    SymbolTables tables;
    TpiView types;
};

// Returns the process exit code (0 success). Lines are printed sorted; `unsorted` keeps their order.
typedef int (*PdbDumpCommandFn)(PdbDumpContext& context, int argc, char** argv, std::vector<std::string>& lines,
                                bool& unsorted);

struct PdbDumpCommand {
    const char* name;
    PdbDumpCommandFn run;
    PdbDumpCommand* next;
    PdbDumpCommand(const char* command_name, PdbDumpCommandFn fn);
};

#define PDBDUMP_CONCAT2(a, b) a##b
#define PDBDUMP_CONCAT(a, b) PDBDUMP_CONCAT2(a, b)
#define PDBDUMP_COMMAND(name, fn) static PdbDumpCommand PDBDUMP_CONCAT(pdbdump_command_, __LINE__)(name, fn)

// printf into a std::string.
std::string pdbdump_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
