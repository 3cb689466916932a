// The public-symbol commands: publics (the address map's records in table order), pubat (the
// nearest public of section:offset queries), and exports (an image file's export table).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iostream>
#include <string>

#include "foundation/utf8.h"
#include "pdbdump.h"
#include "symbols/pe_exports.h"
#include "symbols/public_symbols.h"

namespace {

// The PDB is read again for its publics, as the debugger reads them when first needed. False (with
// the error as the output's line) when they cannot be read.
bool load_publics(PdbDumpContext& c, PublicSymbolTable* out, std::vector<std::string>& lines) {
    MsfFile msf = {};
    u32 result = msf_open(&c.arena, c.pdb_path, &msf);
    if (result == 0) {
        result = pdb_read_public_symbols(&c.arena, &msf, c.tables.public_symbol_stream, c.tables.symbol_record_stream, out);
        msf_close(&msf);
    }
    if (result) lines.push_back(pdbdump_format("ERROR %u", result));
    return result == 0;
}

int run_publics(PdbDumpContext& c, int, char**, std::vector<std::string>& out, bool& unsorted) {
    PublicSymbolTable table = {};
    if (!load_publics(c, &table, out)) return 1;
    unsorted = true;
    for (u32 i = 0; i < table.count; i++) {
        const PublicSymbol& p = table.entries[i];
        out.push_back(pdbdump_format("PUB %u %u:%u %x %s", p.record_offset, p.section, p.offset, p.flags, p.name));
    }
    return 0;
}

void answer_pubat(const PublicSymbolTable& table, const char* query, std::vector<std::string>& out) {
    char* end = nullptr;
    SectionOffset place = {};
    place.section = static_cast<u32>(strtoul(query, &end, 10));
    if (end && *end == ':') place.offset = static_cast<u32>(strtoul(end + 1, nullptr, 16));
    const PublicSymbol* p = publics_find_nearest(&table, place);
    std::string answer = pdbdump_format("PUBAT %u:%x -> ", place.section, place.offset);
    answer += p ? pdbdump_format("%u %u:%u %s", p->record_offset, p->section, p->offset, p->name) : "none";
    out.push_back(answer);
}

// `pubat -` reads section:offset queries (offset in hex) from standard input, one a line.
int run_pubat(PdbDumpContext& c, int argc, char** argv, std::vector<std::string>& out, bool& unsorted) {
    if (argc < 1) return 2;
    PublicSymbolTable table = {};
    if (!load_publics(c, &table, out)) return 1;
    unsorted = true;
    if (strcmp(argv[0], "-") != 0) {
        answer_pubat(table, argv[0], out);
        return 0;
    }
    std::string text;
    while (std::getline(std::cin, text)) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (!text.empty()) answer_pubat(table, text.c_str(), out);
    }
    return 0;
}

// pdbdump IMAGE exports: the image file, not a PDB, is read.
int run_exports(PdbDumpContext& c, int, char**, std::vector<std::string>& out, bool& unsorted) {
    HANDLE file = utf8_create_file(c.pdb_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        out.push_back("ERROR 2");
        return 1;
    }
    ExportTable table = {};
    u32 result = pe_read_exports_from_file(&c.arena, file, &table);
    CloseHandle(file);
    if (result) {
        out.push_back(pdbdump_format("ERROR %u", result));
        return 1;
    }
    unsorted = true;
    for (u32 i = 0; i < table.count; i++) {
        const ExportSymbol& e = table.entries[i];
        out.push_back(pdbdump_format("EXPORT %x %u %s", e.rva, e.ordinal, e.name ? e.name : "-"));
    }
    return 0;
}

} // namespace

PDBDUMP_COMMAND("publics", run_publics);
PDBDUMP_COMMAND("pubat", run_pubat);
PDBDUMP_COMMAND("exports", run_exports);
