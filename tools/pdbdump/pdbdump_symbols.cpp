// The symbol and line commands: procs, lines, globals, files, at, find.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iostream>
#include <set>
#include <string>

#include "pdbdump.h"
#include "symbols/codeview.h"
#include "symbols/global_symbols.h"
#include "symbols/line_queries.h"
#include "symbols/module_symbols.h"
#include "symbols/source_files.h"

namespace {

// Gives "?" when the record has no file or its name offset lies outside the names table; otherwise
// points into that table.
const char* file_path(const SymbolTables& t, const LineRecord& r) {
    u32 name = line_file_name_offset(&r);
    if (!r.file || name >= t.names_size) return "?";
    return t.names + name;
}

// Shows section:start in hex, the length read from the procedure record's kProcLength field and
// the name stored at kProcName.
std::string proc_line(const ProcedureRange& r) {
    const u8* record = r.procedure->record;
    return pdbdump_format("PROC %u:%x %x %s", r.section, r.start, cv_read_u32(record + kProcLength),
                          reinterpret_cast<const char*>(record + kProcName));
}

std::string line_line(const SymbolTables& t, const LineRecord& r) {
    return pdbdump_format("LINE %u:%x %u %s", r.section, r.offset, r.line, file_path(t, r));
}

int run_procs(PdbDumpContext& c, int, char**, std::vector<std::string>& out, bool&) {
    // Ranges are pushed in table order; main sorts the lines afterwards, since unsorted is left
    // false.
    for (u32 i = 0; i < c.tables.procedure_range_count; i++) out.push_back(proc_line(c.tables.procedure_ranges[i]));
    return 0;
}

int run_lines(PdbDumpContext& c, int, char**, std::vector<std::string>& out, bool&) {
    for (u32 i = 0; i < c.tables.line_count; i++) out.push_back(line_line(c.tables, c.tables.lines_by_address[i]));
    return 0;
}

std::string data_line(const char* tag, const u8* record) {
    return pdbdump_format("%s %u:%x %x %s", tag, cv_read_u16(record + kDataSection), cv_read_u32(record + kDataOffset),
                          cv_read_u32(record + kDataType), reinterpret_cast<const char*>(record + kDataName));
}

int run_globals(PdbDumpContext& c, int, char**, std::vector<std::string>& out, bool&) {
    const SymbolTables& t = c.tables;
    // Each of the three tables is walked slot by slot up to its capacity, and empty slots are null
    // and skipped.
    for (u32 i = 0; i < t.global_data_capacity; i++)
        if (t.global_data_records[i]) out.push_back(data_line("DATA", t.global_data_records[i]));
    for (u32 i = 0; i < t.thread_local_capacity; i++)
        if (t.thread_local_records[i]) out.push_back(data_line("TLS", t.thread_local_records[i]));
    for (u32 i = 0; i < t.constant_capacity; i++) {
        const u8* record = t.constant_records[i];
        if (!record) continue;
        u32 type;
        u64 value;
        bool is_signed;
        const char* name;
        // A constant whose fields sym_constant_fields cannot read is left out.
        if (!sym_constant_fields(record, &type, &value, &is_signed, &name)) continue;
        // The signed flag chooses the format, so a stored 0xFFFFFFFFFFFFFFFF prints as -1 when
        // signed.
        if (is_signed)
            out.push_back(pdbdump_format("CONST %x %lld %s", type, static_cast<long long>(value), name));
        else
            out.push_back(pdbdump_format("CONST %x %llu %s", type, static_cast<unsigned long long>(value), name));
    }
    return 0;
}

int run_files(PdbDumpContext& c, int, char**, std::vector<std::string>& out, bool&) {
    // seen drops a checksum entry already printed; the set of lines also drops identical text and
    // orders what is left.
    std::set<const u8*> seen;
    std::set<std::string> lines;
    for (u32 i = 0; i < c.tables.line_count; i++) {
        // lines_by_file holds indexes into lines_by_address, so the walk goes in file order.
        const LineRecord& r = c.tables.lines_by_address[c.tables.lines_by_file[i]];
        if (!r.file || !seen.insert(r.file).second) continue;
        static const char* kKinds[] = {"None", "MD5", "SHA1", "SHA256"};
        // A checksum entry keeps its checksum size at byte 4, its kind at byte 5 and the checksum
        // bytes from byte 6, so a size of 16 gives 32 hex digits.
        u8 size = r.file[4], kind = r.file[5];
        std::string hex;
        for (u32 b = 0; b < size; b++) hex += pdbdump_format("%02x", r.file[6 + b]);
        // A kind above 3 prints "?", and an entry with no checksum bytes prints "-".
        std::string line = pdbdump_format("FILE %s %s %s", kind < 4 ? kKinds[kind] : "?", hex.empty() ? "-" : hex.c_str(),
                                          file_path(c.tables, r));
        lines.insert(line);
    }
    out.insert(out.end(), lines.begin(), lines.end());
    return 0;
}

// Section in decimal, a colon, then the offset in hex up to the end of the text: "1:1a2f" gives
// section 1 and offset 0x1a2f, while "1:" and "1:12z" are refused.
bool parse_place(const char* text, SectionOffset* out) {
    char* end = nullptr;
    unsigned long section = strtoul(text, &end, 10);
    if (!end || *end != ':') return false;
    const char* hex = end + 1;
    unsigned long offset = strtoul(hex, &end, 16);
    if (end == hex || *end) return false;
    out->section = static_cast<u32>(section);
    out->offset = static_cast<u32>(offset);
    return true;
}

// Answers through the lazy lookup: only the module that holds the address is read.
bool answer_at(PdbDumpContext& c, const char* text, std::vector<std::string>& out) {
    SectionOffset place;
    // A malformed query gets a BAD line but returns true, so it does not change the exit status;
    // only a failed lookup does.
    if (!parse_place(text, &place)) {
        out.push_back(pdbdump_format("BAD %s", text));
        return true;
    }
    std::string where = pdbdump_format("AT %u:%x", place.section, place.offset);
    PdbAddressAnswer answer;
    u32 result = pdb_lazy_lookup(&c.pdb, place, &answer);
    if (result != 0) {
        out.push_back(where + pdbdump_format(" ERROR %u %s", result, result_code_meaning(result)));
        return false;
    }
    if (const ProcedureEntry* proc = answer.procedure) {
        // The range is built from the record's own section and offset fields so proc_line can
        // print it; proc_line only reads the entry, so the const_cast changes nothing.
        ProcedureRange r = {cv_read_u16(proc->record + kProcSection), cv_read_u32(proc->record + kProcOffset), 0,
                            const_cast<ProcedureEntry*>(proc)};
        out.push_back(where + " " + proc_line(r));
    } else {
        out.push_back(where + " PROC none");
    }
    const LineRecord* line = answer.line;
    // The lazy lookup fills c.pdb.tables, not c.tables, which the at command leaves empty.
    out.push_back(where + " " + (line ? line_line(c.pdb.tables, *line) : std::string("LINE none")));
    return true;
}

void answer_find(PdbDumpContext& c, const char* path, const char* line_text, std::vector<std::string>& out) {
    // The line is read as decimal; text that is not a number gives 0.
    u32 line = static_cast<u32>(strtoul(line_text, nullptr, 10));
    std::string query = pdbdump_format("FIND %s %u", path, line);
    u32 name = source_files_find(&c.tables.source_files, path);
    // 0xFFFFFFFF from source_files_find is taken here as "path not found" and answered with none.
    LineRecord* r = name == 0xFFFFFFFFu ? nullptr : lines_find_by_file_line(&c.tables, name, line);
    out.push_back(query + " -> " + (r ? line_line(c.tables, *r) : std::string("none")));
}

// `at -` and `find -` read their queries from standard input, one a line.
int run_at(PdbDumpContext& c, int argc, char** argv, std::vector<std::string>& out, bool& unsorted) {
    if (argc < 1) return 2;
    unsorted = true;
    // One query from the command line: exit code 1 only when the lookup fails.
    if (strcmp(argv[0], "-") != 0) return answer_at(c, argv[0], out) ? 0 : 1;
    std::string text;
    int status = 0;
    while (std::getline(std::cin, text)) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // Carriage returns from CRLF input are dropped and blank lines skipped; a failed lookup
        // sets status 1, but later queries are still answered.
        if (!text.empty() && !answer_at(c, text.c_str(), out)) status = 1;
    }
    return status;
}

int run_find(PdbDumpContext& c, int argc, char** argv, std::vector<std::string>& out, bool& unsorted) {
    if (argc < 1) return 2;
    unsorted = true;
    if (strcmp(argv[0], "-") != 0) {
        if (argc < 2) return 2;
        answer_find(c, argv[0], argv[1], out);
        return 0;
    }
    std::string text;
    while (std::getline(std::cin, text)) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        size_t space = text.rfind(' ');
        if (space == std::string::npos) continue;
        std::string path = text.substr(0, space);
        answer_find(c, path.c_str(), text.c_str() + space + 1, out);
    }
    return 0;
}

}  // namespace

// Each registration runs at static initialization, before main searches the command list.
PDBDUMP_COMMAND("procs", run_procs);
PDBDUMP_COMMAND("lines", run_lines);
PDBDUMP_COMMAND("globals", run_globals);
PDBDUMP_COMMAND("files", run_files);
PDBDUMP_COMMAND("at", run_at);
PDBDUMP_COMMAND("find", run_find);
