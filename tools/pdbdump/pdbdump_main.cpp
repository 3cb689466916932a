// pdbdump FILE.pdb COMMAND [ARGS]: opens the PDB with Kestrune's reader and runs one command.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "pdbdump.h"

// Head of a singly linked list that every PdbDumpCommand constructor pushes onto; PDBDUMP_COMMAND
// objects are static, so the list is built before main.
static PdbDumpCommand* g_commands = nullptr;

// Each new command goes in front, so the list runs from the last registered to the first.
PdbDumpCommand::PdbDumpCommand(const char* command_name, PdbDumpCommandFn fn) : name(command_name), run(fn) {
    next = g_commands;
    g_commands = this;
}

std::string pdbdump_format(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    // n is the full length without the NUL, even when the 512-byte buffer was too small.
    int n = vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    if (n < 0) return std::string();
    // When n is 600, the buffer is too small: 601 bytes are allocated, the list is started again
    // since the first pass used it up, and the resize drops the terminator.
    if (static_cast<size_t>(n) < sizeof(small)) return std::string(small, n);
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    vsnprintf(&big[0], big.size(), format, args);
    va_end(args);
    big.resize(n);
    return big;
}

static void usage() {
    fprintf(stderr, "usage: pdbdump FILE.pdb COMMAND [ARGS] (pdbdump IMAGE exports)\ncommands:");
    for (PdbDumpCommand* c = g_commands; c; c = c->next) fprintf(stderr, " %s", c->name);
    fprintf(stderr, "\n");
}

int main(int argc, char** argv) {
    if (argc < 3) {
        usage();
        return 2;
    }
    PdbDumpCommand* command = nullptr;
    // The search does not stop at a match, so if two commands share a name the last in the list,
    // the first registered, wins.
    for (PdbDumpCommand* c = g_commands; c; c = c->next)
        if (strcmp(c->name, argv[2]) == 0) command = c;
    if (!command) {
        fprintf(stderr, "pdbdump: unknown command %s\n", argv[2]);
        usage();
        return 2;
    }
    PdbDumpContext context = {};
    context.pdb_path = argv[1];
    arena_init(&context.arena);
    // `exports` reads an image file; every other command a PDB. `at` answers from the modules
    // that hold its addresses; the others need the full tables.
    bool image = strcmp(command->name, "exports") == 0;
    // exports reads an image file, so no PDB is opened and result stays 0.
    u32 result = image ? 0 : pdb_lazy_open(&context.arena, nullptr, argv[1], &context.pdb);
    if (result == 0 && !image && strcmp(command->name, "at") != 0) {
        SymbolTables* tables = nullptr;
        TpiView* types = nullptr;
        result = pdb_lazy_full_tables(&context.pdb, &tables, &types);
        context.tables = *tables;
        context.types = *types;
    }
    if (result != 0) {
        // Open and table errors go to standard output with exit code 1, apart from the 2 used for
        // usage errors.
        printf("ERROR %u %s\n", result, result_code_meaning(result));
        return 1;
    }
    std::vector<std::string> lines;
    bool unsorted = false;
    int status = command->run(context, argc - 3, argv + 3, lines, unsorted);
    // Output is sorted unless the command asked to keep its order.
    if (!unsorted) std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    fwrite(out.data(), 1, out.size(), stdout);
    fflush(stdout);
    // exports never opened a PDB, so there is nothing to close.
    if (!image) pdb_lazy_close(&context.pdb);
    arena_release(&context.arena);
    return status;
}
